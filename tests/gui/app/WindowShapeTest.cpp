// Windows keep the shape their texts give them: a path the operator types
// into a port box scrolls inside the box instead of widening the box and its
// window, and a dialog made wider than its controls (for its title) keeps its
// controls laid out across the whole width as its template has them.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QTest>

#include "Application/mfc/core/UiHelpers.h"
#include "Application/mfc/core/stand-in/Menu.h"
#include "gui/app/DialogCases.h"
#include "gui/app/ProgramFolder.h"
#include "pages/Model4720KDialog.h"

namespace {

void Settle()
{
    for (int i = 0; i < 3; ++i) {
        ProcessPostedMessages();
        QApplication::processEvents();
    }
}

// Installs the 4720K edition's shipped package for a language, as "Check for
// updates" leaves it.
void Install4720K(const TempHome& home, const std::string& language)
{
    namespace fs = std::filesystem;
    fs::copy_file(home / ("packages-pelorn/edition-9-4720K-" + language + ".esdb"),
                  home / ("MainFrame-pelorn/raw/Wendax/Wendax-PermissionsData-Secret-" + language + "_2.9.1.sdb.esdb"));
    IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
    ASSERT_NE(settings, nullptr);
    settings->Write("Wendax", ("vask:SdbVersion:" + language).c_str(), "2.9.1", "Resourse-Version");
    StopRemoteLogSystemService(settings);
}

// The controls and child windows a window places, hidden ones included.
std::vector<QWidget*> PlacedChildren(const QWidget* window)
{
    std::vector<QWidget*> out;
    for (QObject* o : window->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow() && (ControlIdOf(w) || CWnd::FromWidget(w))) out.push_back(w);
    }
    return out;
}

struct TypedPathCase {
    const char* name;
    bool terminal4720K;  // the 4720K main window's port box; else the connect dialog's
};

void PrintTo(const TypedPathCase& c, std::ostream* out) { *out << c.name; }

class TypedPortPath : public ProgramFolderTest, public ::testing::WithParamInterface<TypedPathCase> {};

// A path longer than any the port list offers.
const QString kLongPath = QStringLiteral("/tmp/gui4/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0-extra");

TEST_P(TypedPortPath, ScrollsInsideThePortBoxAndLeavesTheWindowAsItWas)
{
    ASSERT_EQ(kLongPath.size(), 73);
    if (GetParam().terminal4720K) Install4720K(home, "English");
    Start("English");
    std::unique_ptr<CPelornDlg> main = OpenMainWindow();
    main->GetWidget()->show();
    Settle();

    std::unique_ptr<CUISerialDialog> dialog;
    QWidget* window = main->GetWidget();
    QComboBox* box = nullptr;
    if (GetParam().terminal4720K) {
        auto* page = dynamic_cast<CUI4720KDialog*>(main->ModelPage());
        ASSERT_NE(page, nullptr);
        box = page->DlgItem<QComboBox>(CUI4720KDialog::kPortCombo);
    } else {
        dialog = std::make_unique<CUISerialDialog>(main.get());
        ASSERT_TRUE(dialog->Create(CUISerialDialog::kTemplateId, main.get()));
        Settle();
        window = dialog->GetWidget();
        box = dialog->PortCombo();
    }
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->lineEdit(), nullptr);
    const QSize windowBefore = window->size();
    const QRect boxBefore = box->geometry();

    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), kLongPath);
    Settle();

    EXPECT_EQ(box->currentText(), kLongPath);
    EXPECT_EQ(box->geometry(), boxBefore);
    EXPECT_EQ(window->size(), windowBefore);
    if (dialog) dialog->DestroyWindow();
    main->DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(PortBoxes, TypedPortPath,
                         ::testing::Values(TypedPathCase{"MainWindow4720K", true}, TypedPathCase{"ConnectDialog", false}),
                         [](const ::testing::TestParamInfo<TypedPathCase>& info) { return std::string(info.param.name); });

// The English byte-frame main window is wider than its template for its
// channel list: its menu line and its version text go along to the right.
using MainWindowShape = ProgramFolderTest;

TEST_F(MainWindowShape, GrownForItsContentsCarriesItsMenuLineAndVersionTextAlong)
{
    Start("English");
    std::unique_ptr<CPelornDlg> main = OpenMainWindow();
    main->GetWidget()->show();
    Settle();
    const QWidget* window = main->GetWidget();
    const int drawnWidth = DialogUnitsX(FindDialogTemplate(CPelornDlg::kTemplateId)->units.width());
    ASSERT_GT(window->width(), drawnWidth) << "the channel list no longer widens the window";

    EXPECT_EQ(GetMenu(main.get())->width(), window->width());
    const QWidget* version = main->GetDlgItem(CPelornDlg::kVersionId);
    const ControlTemplate* drawn = nullptr;
    for (const ControlTemplate& c : FindDialogTemplate(CPelornDlg::kTemplateId)->controls)
        if (c.id == CPelornDlg::kVersionId) drawn = &c;
    ASSERT_NE(drawn, nullptr);
    const QRect place = DialogUnitsToPixels(drawn->units);
    EXPECT_EQ(window->width() - (version->x() + version->width()), drawnWidth - (place.x() + place.width()));
    main->DestroyWindow();
}

class GrownDialog : public ProgramFolderTest, public ::testing::WithParamInterface<DialogCase> {};

// The template's own margins left and right of its controls, in pixels.
std::pair<int, int> TemplateMargins(UINT templateId)
{
    const DialogTemplate* tpl = FindDialogTemplate(static_cast<int>(templateId));
    if (!tpl) return {0, 0};
    int left = 1 << 20;
    int right = 0;
    for (const ControlTemplate& c : tpl->controls) {
        const QRect r = DialogUnitsToPixels(c.units);
        left = std::min(left, r.x());
        right = std::max(right, r.x() + r.width());
    }
    return {left, DialogUnitsX(tpl->units.width()) - right};
}

TEST_P(GrownDialog, KeepsItsControlsLaidOutAcrossItsWidth)
{
    Start(GetParam().language);
    std::unique_ptr<CPelornDlg> main = OpenMainWindow();
    main->GetWidget()->show();
    Settle();
    std::unique_ptr<CDialog> dialog = MakeDialog(GetParam(), main.get());
    ASSERT_TRUE(dialog->Create(dialog->GetTemplateId(), main.get()));
    Settle();
    const QWidget* window = dialog->GetWidget();

    int left = window->width();
    int right = 0;
    for (const QWidget* w : PlacedChildren(window)) {
        left = std::min(left, w->x());
        right = std::max(right, w->x() + w->width());
    }
    const int leftMargin = left;
    const int rightMargin = window->width() - right;
    const auto [drawnLeft, drawnRight] = TemplateMargins(dialog->GetTemplateId());
    // What the window has beyond its controls is shared as the template
    // shares it (to a pixel or two of rounding).
    const double share = static_cast<double>(drawnLeft) / (drawnLeft + drawnRight);
    EXPECT_NEAR(leftMargin, share * (leftMargin + rightMargin), 2.0)
        << "left " << leftMargin << ", right " << rightMargin << " in a window of " << window->width()
        << " (template: left " << drawnLeft << ", right " << drawnRight << ")";
    EXPECT_GE(leftMargin, drawnLeft - 1);
    dialog->DestroyWindow();
    main->DestroyWindow();
}

INSTANTIATE_TEST_SUITE_P(DialogsAndLanguages, GrownDialog, EveryDialogInEveryLanguage(), DialogCaseName);

}  // namespace
