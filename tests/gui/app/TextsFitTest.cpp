// Every window of both editions, in each language, with a radio's values
// shown: measured with the fonts the windows use, every caption, button,
// check box, radio button, group title, tab, list header, list value and
// combo box entry fits the place it is drawn in, every column of a list is
// within the list's visible width, the tab row needs no scrolling, and no
// control is cut by its window or covered by another.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QAbstractScrollArea>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>

#include "Application/mfc/core/AboutDlg.h"
#include "Application/mfc/core/UiHelpers.h"
#include "core/serial/IIOProxyService.h"
#include "core/serial/StoreFactory.h"
#include "gui/app/ProgramFolder.h"
#include "gui/mfc/WindowTestSupport.h"
#include "pages/CheckVersionDialog.h"
#include "pages/SerialDialog.h"

namespace {

// The width a text is drawn over: glyph advances are fractional, and the
// last one reaches into a pixel of its own.
int Width(const QFontMetrics& fm, const QString& text)
{
    // QFontMetricsF measures in fractional pixels and ceil rounds up, so an advance of 40.2 counts
    // as 41 and a text needing even part of an extra pixel is reported.
    return static_cast<int>(std::ceil(QFontMetricsF(fm).horizontalAdvance(text)));
}

// What a control that does not show its text whole looks like in a report.
std::string Name(const QWidget* w)
{
    // Starts from the Qt class name, adds the control id only when ControlIdOf returns nonzero,
    // then quotes the text of a button, label or group box, so a report line reads as class, id
    // and caption.
    std::string name = w->metaObject()->className();
    if (const int id = ControlIdOf(w)) name += " " + std::to_string(id);
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) name += " \"" + b->text().toStdString() + "\"";
    if (auto* l = qobject_cast<const QLabel*>(w)) name += " \"" + l->text().toStdString() + "\"";
    if (auto* g = qobject_cast<const QGroupBox*>(w)) name += " \"" + g->title().toStdString() + "\"";
    return name;
}

// Checks what one window shows, measured from the fonts of its controls.
class FitChecker {
public:
    // where_ names the window and case; every problem line starts with it so one test's failures
    // can be told apart.
    explicit FitChecker(std::string where) : where_(std::move(where)) {}

    void CheckWindow(QWidget* window)
    {
        // findChildren searches recursively, so controls inside group boxes, pages and frames are
        // measured as well as direct children; sizes are checked first, then placement once for
        // the whole window.
        for (QWidget* w : window->findChildren<QWidget*>()) {
            // isVisibleTo is false for a control hidden itself or under a hidden parent below
            // window, so only what is shown now is measured; the test therefore shows each tab
            // before checking.
            if (!w->isVisibleTo(window)) continue;
            Check(w);
        }
        CheckPlacement(window);
    }

    // One line per failed check, filled by Problem; empty means the window passed, and Expect
    // turns a non-empty list into one failure message.
    std::vector<std::string> problems;

private:
    void Problem(const QWidget* w, const std::string& what)
    {
        problems.push_back(where_ + ": " + Name(w) + ": " + what);
    }

    void Check(QWidget* w)
    {
        // The control's own resolved font, so a control with a font of its own is measured with
        // that font rather than the window's.
        const QFontMetrics fm = w->fontMetrics();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // Rich text and any text holding '<' are skipped because markup characters would be
            // measured as if drawn; a plain text with '<' is skipped too.
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText || label->text().contains(u'<')) return;
            const int m = label->margin();
            // The label's margin is taken off every side: a 100x20 contents rect with margin 2
            // leaves 96x16 of room.
            const QRect room = label->contentsRect().adjusted(m, m, -m, -m);
            // Laid out with the label's alignment and tabs expanded; explicit line breaks make the
            // bounding rect taller, so a multi-line label must fit in height as well.
            const QRect text = fm.boundingRect(room, static_cast<int>(label->alignment()) | Qt::TextExpandTabs, label->text());
            if (text.width() > room.width() || text.height() > room.height())
                Problem(w, "text " + Size(text.size()) + " in " + Size(room.size()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty() || qobject_cast<QToolButton*>(w)) return;
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            // The style's contents rect is the part beside the indicator for check boxes and radio
            // buttons and the padded inside for push buttons; the text must fit in that part, not
            // in the whole control.
            QStyle::SubElement contents = QStyle::SE_PushButtonContents;
            if (qobject_cast<QCheckBox*>(w)) contents = QStyle::SE_CheckBoxContents;
            if (qobject_cast<QRadioButton*>(w)) contents = QStyle::SE_RadioButtonContents;
            const QRect room = w->style()->subElementRect(contents, &option, w);
            // Measured as one line: the ceil'd advance by the font height.
            const QSize text(Width(fm, button->text()), fm.height());
            if (text.width() > room.width() || text.height() > room.height())
                Problem(w, "text " + Size(text) + " in " + Size(room.size()));
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (group->title().isEmpty()) return;
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            // Both the frame and the label are asked for so the style places the title as it draws
            // it.
            option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
            const QRect title = w->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, w);
            // A title fails if it is wider than its label rect or if that rect reaches past the
            // box; right() is x+width-1, so right() >= width() means the last pixel lies outside.
            if (Width(fm, group->title()) > title.width() || title.right() >= group->width())
                Problem(w, "title in " + Size(title.size()));
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.editable = combo->isEditable();
            option.subControls = QStyle::SC_All;
            // The edit field rect is where the style draws the selected entry, whether the box is
            // editable or not.
            const QRect field = w->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, w);
            // A list draws its text a pixel in on each side; an edit field
            // two, and keeps one more for the caret.
            const int room = field.width() - (combo->isEditable() ? 5 : 2);
            // The current text comes first so an entry typed into an editable box is measured too;
            // a too-wide current text that is also an item is reported twice.
            QStringList texts{combo->currentText()};
            for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
            for (const QString& t : texts) {
                if (Width(fm, t) > room) Problem(w, "entry \"" + t.toStdString() + "\" in " + std::to_string(room));
            }
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            // QTabBar shows its scroll arrows as child tool buttons only when the tabs are wider
            // than the bar, so any visible one means the tab row does not fit.
            for (QToolButton* scroll : tabs->findChildren<QToolButton*>()) {
                if (scroll->isVisibleTo(tabs)) Problem(w, "scrolls its tabs");
            }
            for (int i = 0; i < tabs->count(); ++i) {
                const QRect tab = tabs->tabRect(i);
                if (!tabs->rect().contains(tab)) Problem(w, "tab \"" + tabs->tabText(i).toStdString() + "\" outside");
                // >= requires at least one spare pixel: a 60-pixel text in a 60-pixel tab is
                // reported as cut.
                if (Width(fm, tabs->tabText(i)) >= tab.width())
                    Problem(w, "tab \"" + tabs->tabText(i).toStdString() + "\" cut");
            }
        } else if (auto* table = qobject_cast<QTableWidget*>(w)) {
            CheckTable(table);
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            // Room kept on both sides of an entry: with a focus-frame margin of 2 this is 2*(2+1)
            // = 6 pixels.
            const int margin = 2 * (w->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w) + 1);
            for (int i = 0; i < list->count(); ++i) {
                const QRect r = list->visualItemRect(list->item(i));
                // An entry fails if its rect runs past the viewport's right edge or if its text
                // plus that margin is wider than the rect.
                if (r.right() >= list->viewport()->width() ||
                    Width(fm, list->item(i)->text()) + margin > r.width())
                    Problem(w, "entry \"" + list->item(i)->text().toStdString() + "\" cut");
            }
        }
    }

    void CheckTable(QTableWidget* table)
    {
        QHeaderView* header = table->horizontalHeader();
        const int viewWidth = table->viewport()->width();
        // The same side margin as for list entries applies to each cell.
        const int margin = 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
        for (int c = 0; c < table->columnCount(); ++c) {
            // sectionViewportPosition already takes the horizontal scroll into account; a column
            // at 0 of width 120 in a 118-wide viewport ends at 120 and is reported.
            const int right = header->sectionViewportPosition(c) + header->sectionSize(c);
            if (right > viewWidth)
                Problem(table, "column " + std::to_string(c) + " ends at " + std::to_string(right) + " in a view of " +
                                   std::to_string(viewWidth));
            const QTableWidgetItem* caption = table->horizontalHeaderItem(c);
            if (caption && !caption->text().isEmpty()) {
                QStyleOptionHeader option;
                option.initFrom(header);
                // The header label rect depends only on the section's size, so the section is
                // placed at 0 rather than at its real position.
                option.rect = QRect(0, 0, header->sectionSize(c), header->height());
                option.text = caption->text();
                option.section = c;
                const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
                // A caption is measured with the header's font, which may differ from the cells'.
                if (Width(header->fontMetrics(), caption->text()) > label.width())
                    Problem(table, "header \"" + caption->text().toStdString() + "\" cut");
            }
            for (int r = 0; r < table->rowCount(); ++r) {
                const QTableWidgetItem* item = table->item(r, c);
                // Cells with no item or with empty text are skipped.
                if (!item || item->text().isEmpty()) continue;
                const QRect cell = table->visualRect(table->model()->index(r, c));
                // Properties set on the item's font win and the rest come from the table, so a
                // bold cell is measured bold.
                const QFontMetrics fm(item->font().resolve(table->font()));
                if (Width(fm, item->text()) + margin > cell.width())
                    Problem(table, "value \"" + item->text().toStdString() + "\" cut in " + std::to_string(cell.width()));
            }
        }
    }

    // Controls lie inside their windows and cover no other control.
    void CheckPlacement(QWidget* window)
    {
        // Each visible descendant and the window itself acts in turn as a parent whose direct
        // children are checked against it and against each other.
        QList<QWidget*> parents = window->findChildren<QWidget*>();
        parents << window;
        for (QWidget* parent : parents) {
            // The window is checked even when it is itself hidden; any other parent that is not
            // shown is skipped with its children.
            if (!parent->isVisibleTo(window) && parent != window) continue;
            // A list places its cell windows on its rows, the last one in
            // view partly shown.
            if (qobject_cast<QAbstractScrollArea*>(parent->parentWidget())) continue;
            std::vector<QWidget*> placed;
            for (QObject* o : parent->children()) {
                auto* w = qobject_cast<QWidget*>(o);
                // Top-level windows, such as popups parented here, and hidden children are not
                // placed in this parent.
                if (!w || w->isWindow() || !w->isVisibleTo(window)) continue;
                // Only widgets with a control id or a CWnd are counted, so a control's internal Qt
                // parts (viewports, scroll bars, line edits) are never reported.
                if (!ControlIdOf(w) && !CWnd::FromWidget(w)) continue;
                // Geometry is in the parent's coordinates and rect() starts at 0,0, so a child
                // poking one pixel past the right or bottom edge is reported.
                if (!parent->rect().contains(w->geometry()))
                    Problem(w, "cut by its window: " + Rect(w->geometry()) + " in " + Size(parent->size()));
                placed.push_back(w);
            }
            // Each unordered pair is compared once; j starts after i.
            for (std::size_t i = 0; i < placed.size(); ++i) {
                for (std::size_t j = i + 1; j < placed.size(); ++j) {
                    // A group box or a plain frame holds the controls drawn on it, so overlap with
                    // either is allowed.
                    if (Holds(placed[i]) || Holds(placed[j])) continue;
                    if (placed[i]->geometry().intersects(placed[j]->geometry()))
                        Problem(placed[i], "covers " + Name(placed[j]));
                }
            }
        }
    }

    // The exact metaObject comparison matches only a bare QFrame; subclasses such as QLabel do not
    // count as holders.
    static bool Holds(const QWidget* w) { return qobject_cast<const QGroupBox*>(w) || w->metaObject() == &QFrame::staticMetaObject; }
    static std::string Size(const QSize& s) { return std::to_string(s.width()) + "x" + std::to_string(s.height()); }
    static std::string Rect(const QRect& r) { return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + Size(r.size()); }

    std::string where_;
};

struct Case {
    const char* language;
    const char* package;  // shipped package of the edition; null: the one a fresh folder has
    // The package version, used both in the installed file name and in the settings entry; null
    // exactly when package is null.
    const char* version;
};

// Google Test prints the parameter with this in failure messages: the language followed by the
// edition.
void PrintTo(const Case& c, std::ostream* out) { *out << c.language << (c.package ? " 4720K" : " byte-frame"); }

class TextsFit : public ProgramFolderTest, public ::testing::WithParamInterface<Case> {
protected:
    void TearDown() override
    {
        // The port lister the test sets is reset before the base teardown, so no later test sees
        // these ports.
        SetSerialPortLister({});
        ProgramFolderTest::TearDown();
    }

    // The edition's package installed for the language, as "Check for
    // updates" leaves it.
    void InstallShipped(const Case& c)
    {
        // The fresh-folder case installs nothing and runs with the folder's own package.
        if (!c.package) return;
        namespace fs = std::filesystem;
        // The file name carries language and version, so English with version 2.9.1 ends in
        // English_2.9.1.sdb.esdb; the settings entry below must name the same version.
        fs::copy_file(ShippedPackage(std::string(c.package) + "-" + c.language),
                      home / ("MainFrame-pelorn/raw/Wendax/Wendax-PermissionsData-Secret-" + std::string(c.language) +
                              "_" + c.version + ".sdb.esdb"));
        IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
        // ASSERT in a void helper only returns from it; the test goes on and fails later at its
        // own edition check.
        ASSERT_NE(settings, nullptr);
        settings->Write("Wendax", ("vask:SdbVersion:" + std::string(c.language)).c_str(), c.version, "Resourse-Version");
        // The settings service is stopped after the write.
        StopRemoteLogSystemService(settings);
    }

    // What a radio's read leaves in the record: every text as long as its
    // field takes, a full channel list.
    static void FillRecordAsRead()
    {
        DeviceParameters& p = g_DeviceData.Parameters;
        p.ModelName = "KT4730P-A12B";
        p.Firmware = "FW9.8.7-build.012345";
        p.SubFirmware = "SUB2.10.3-rc.0123456";
        p.ProductSerialNumber = "SN99887766";
        p.Hardware = "HW-3";
        p.MinFrequency = "410";
        p.MaxFrequency = "470";
        const ModelCapabilities& caps = g_DeviceData.Capabilities;
        // Thirty-two channels when the model defines channel sizes, sixteen otherwise.
        const int channels = caps.ChannelSizeDefinitions.empty() ? 16 : 32;
        p.ChannelList.clear();
        for (int i = 0; i < channels; ++i) {
            // Channel 0 starts at 433125000 and each next one is 987650 higher; channel 31 gives
            // 433125000 + 31*987650 = 463742150, with its second value 10000000 above, all well
            // within uint32.
            const auto hz = static_cast<std::uint32_t>(433125000 + 987650 * i);
            p.ChannelList.push_back({i, hz, hz + 10000000, i % 2});
        }
        p.CurrentChannel = 2;
        p.LowVoltageAlarm = "10.5";
        p.WirelessTransVoltage = "12.0";
        p.ServerType = 2;
        p.Mountpoint = "MOUNT01";
        p.ServerAddress = "caster.example.net";
        p.ServerPort = "2101";
        p.Server_UserID = "operator";
        p.Server_APN = "internet";
        p.Server_CallContent = "CALLSIGN01";
        p.Server_CallInterval = 30;
    }

    FitChecker Checker(const std::string& window) const
    {
        // The window name is prefixed with the language and, when a package is installed, an
        // edition mark, matching PrintTo.
        return FitChecker(std::string(GetParam().language) + (GetParam().package ? " 4720K " : " ") + window);
    }

    void Expect(const FitChecker& checker)
    {
        std::string all;
        for (const std::string& p : checker.problems) all += "\n  " + p;
        // EXPECT rather than ASSERT, so every tab and dialog is still checked after one fails;
        // each problem appears on its own indented line.
        EXPECT_TRUE(checker.problems.empty()) << all;
    }

    static void Settle()
    {
        // Three rounds, because handling posted messages can queue Qt events and handling those
        // can post more messages.
        for (int i = 0; i < 3; ++i) {
            ProcessPostedMessages();
            QApplication::processEvents();
        }
    }
};

TEST_P(TextsFit, EveryWindowShowsEveryTextWhole)
{
    const Case& c = GetParam();
    InstallShipped(c);
    Start(c.language);
    // The edition code shows whether the installed package was taken: the terminal edition with a
    // package, 1 without.
    ASSERT_EQ(g_DeviceData.Capabilities.EditionCode, c.package ? kEditionTextTerminal : 1);
    // The ports of a machine with a USB adapter named by id.
    SetSerialPortLister(
        PortsListed(u"/dev/ttyS0:/dev/ttyUSB0:/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0:"));
    // Filled before the main window opens so the pages show full-length values when they are
    // refreshed.
    FillRecordAsRead();

    std::unique_ptr<CPelornDlg> main = OpenMainWindow();
    main->GetWidget()->show();
    controller.SendBroadcast(18, 1);  // the pages show the record
    Settle();
    // The first tab bar in the main window; its tabs are walked below.
    auto* tabs = main->GetWidget()->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_GE(tabs->count(), 3);
    for (int i = 0; i < tabs->count(); ++i) {
        // Selecting a tab shows its page, and Settle lets layout finish before measuring.
        tabs->setCurrentIndex(i);
        Settle();
        FitChecker checker = Checker("main window, tab " + tabs->tabText(i).toStdString());
        checker.CheckWindow(main->GetWidget());
        Expect(checker);
    }
    // A status line opens the message window.
    auto* page = dynamic_cast<CUIBaseClassDialog*>(main->ModelPage());
    ASSERT_NE(page, nullptr);
    page->ShowInfo(StatusKeyReadSucceeded(), 4, 6);
    Settle();
    // Every message window registered at this point is checked; if none is registered this loop
    // checks nothing.
    for (CUIMessage* message : CUIMessage::RegisteredWindows()) {
        FitChecker checker = Checker("message window");
        checker.CheckWindow(message->GetWidget());
        Expect(checker);
    }

    // Each dialog is made only when its turn comes, with the main window as parent, and is
    // destroyed before the next one is made.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<CDialog>()>>> dialogs = {
        {"connect dialog", [&] { return std::make_unique<CUISerialDialog>(main.get()); }},
        {"upgrade dialog", [&] { return std::make_unique<CUICheckVersionDialog>(main.get()); }},
        {"about box", [&] { return std::make_unique<CAboutDlg>(main.get()); }},
    };
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<CDialog> dialog = make();
        // A failed Create ends the test, with the dialog's name in the message.
        ASSERT_TRUE(dialog->Create(dialog->GetTemplateId(), main.get())) << name;
        Settle();
        FitChecker checker = Checker(name);
        checker.CheckWindow(dialog->GetWidget());
        Expect(checker);
        dialog->DestroyWindow();
    }
    main->DestroyWindow();
}

// Three languages, each without a package and with the terminal edition's package at version
// 2.9.1.
INSTANTIATE_TEST_SUITE_P(WindowsAndLanguages, TextsFit,
                         ::testing::Values(Case{"Chinese", nullptr, nullptr}, Case{"English", nullptr, nullptr},
                                           Case{"Russian", nullptr, nullptr},
                                           Case{"Chinese", "edition-9-4720K", "2.9.1"},
                                           Case{"English", "edition-9-4720K", "2.9.1"},
                                           Case{"Russian", "edition-9-4720K", "2.9.1"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // Test names may only hold letters, digits and underscores, hence the
                             // joined suffix.
                             return std::string(info.param.language) + (info.param.package ? "Terminal4720K" : "ByteFrame");
                         });

}  // namespace
