/*
 * Builds and runs the program's main window around the edition code of the device record. The
 * edition picks the menu resource, the menu manager that builds the language submenu, the logo
 * images and the model page. OnInitDialog runs InitPage before ApplyLanguage, so the menu and
 * logos exist when the language's texts and logo are put on them, and only then fixes the window
 * size. Menu commands go to the menu managers first and then become model-command events posted
 * through the controller, or open dialogs, or ask for a restart. CPelornDlgHost owns the window
 * and registers it as the application's main window while it exists.
 */
#include "Application/mfc/core/PelornDlg.h"

#include <string>

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include "Application/mfc/core/AboutDlg.h"
#include "Application/mfc/core/QtTranslations.h"
#include "Application/mfc/core/UIMessage.h"
#include "Application/mfc/core/stand-in/Menu.h"
#include "core/app/AppUtilities.h"
#include "core/controller/CBRCAST.h"
#include "core/controller/IController.h"
#include "device/record/DeviceData.h"
#include "pages/CheckVersionDialog.h"

namespace {

using namespace MenuCommand;

// Menu resource of an edition: 132 (5) and 133 (others) for the byte-frame
// models, 134 for the 4720K model (9).
int MenuIdForEdition(int edition)
{
    // Edition 5 gets 132, the 4720K edition gets 134, and any other code, unknown ones included,
    // gets 133; for example, edition 1 gives 133.
    if (edition == 5) return 132;
    if (edition == kEditionTextTerminal) return 134;
    return 133;
}

struct LogoFiles {
    const char* chinese;
    const char* english;
    const char* russian;
};

// The logo of each language for an edition; null where there is none.
LogoFiles LogoFilesForEdition(int edition)
{
    // Only editions 1, 5 and 10 have logos, and edition 10 uses the same Chinese-folder image for
    // all three languages; any other edition gets three nulls, so LoadLogos loads no image.
    switch (edition) {
    case 1:
        return {"Skin-pelorn\\map-mdpi-Chinese\\qv-logo-tesmar.png", "Skin-pelorn\\map-mdpi-English\\qv-logo-tesmar.png",
                "Skin-pelorn\\map-mdpi-Russian\\qv-logo-tesmar.png"};
    case 5:
        return {"Skin-pelorn\\map-mdpi-Chinese\\qv-logo-lorvi.png", "Skin-pelorn\\map-mdpi-English\\qv-logo-lorvi.png",
                "Skin-pelorn\\map-mdpi-Russian\\qv-logo-lorvi.png"};
    case 10:
        return {"Skin-pelorn\\map-mdpi-Chinese\\qv-logo-zal.png", "Skin-pelorn\\map-mdpi-Chinese\\qv-logo-zal.png",
                "Skin-pelorn\\map-mdpi-Chinese\\qv-logo-zal.png"};
    default:
        return {nullptr, nullptr, nullptr};
    }
}

// The height of the menu bar at the top of a window (0 without one): the
// window's client area starts below it.
int MenuBarHeight(const CWnd* window)
{
    QMenuBar* bar = GetMenu(window);
    return bar ? bar->height() : 0;
}

}  // namespace

MainWindowParts& GetMainWindowParts()
{
    // A function-local static, built on first use and shared by whoever registers the factories
    // and by the window that calls them.
    static MainWindowParts parts;
    return parts;
}

CPelornDlg::CPelornDlg(CWnd* parent) : CUIBaseClassDialog(kTemplateId, kHtmlId, parent), icon_(ProgramIcon())
{
    SetBackgroundColor(kBackground);
}

CPelornDlg::~CPelornDlg()
{
    // The page goes before the window object that hosted it.
    page_.reset();
}

BOOL CPelornDlg::OnInitDialog()
{
    CUIBaseClassDialog::OnInitDialog();
    QWidget* w = GetWidget();
    // A main window, not a dialog box: it can be minimised.
    w->setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    w->setWindowIcon(icon_);

    // The gap between the version label's right edge and the window's right edge is measured once
    // from the template and kept by OnSized; it stays -1 when the label is missing, and OnSized
    // then leaves the label alone.
    if (QWidget* version = GetDlgItem(kVersionId)) versionRightMargin_ = w->width() - version->geometry().right() - 1;
    RegisterViewer();
    // InitPage must come first: it attaches the menu and loads the logos that ApplyLanguage then
    // labels and shows.
    InitPage();
    ApplyLanguage();
    // The page keeps the place it was given: the window keeps its size (the
    // menu bar included).
    w->setFixedSize(w->size());

    // An empty instance name sets no property and leaves instanceProperty_ empty, so OnClose has
    // nothing to clear either.
    const std::u16string& instance = g_DeviceData.Manifest.InstanceName;
    if (!instance.empty()) {
        instanceProperty_ = QString::fromStdU16String(instance).toUtf8();
        w->setProperty(instanceProperty_.constData(), 1);
    }
    return TRUE;
}

void CPelornDlg::InitPage()
{
    CUIBaseClassDialog::InitPage();
    const int edition = g_DeviceData.Capabilities.EditionCode;

    // If SetMenu refuses the loaded bar, it is deleted here; otherwise only the manager matching
    // the edition builds its language menu.
    if (QMenuBar* bar = LoadMenuTable(MenuIdForEdition(edition))) {
        if (SetMenu(this, bar)) {
            if (edition == kEditionTextTerminal) {
                menu4720K_.BuildLanguageMenu(m_hWnd);
            } else {
                byteFrameMenu_.BuildLanguageMenu(m_hWnd);
            }
        } else {
            delete bar;
        }
    }

    // The template's logo control is hidden because the logos are painted by m_graph in OnPaint.
    if (QWidget* logo = GetDlgItem(kLogoId)) logo->hide();
    LoadLogos(edition);

    if (QWidget* frame = GetDlgItem(kPageFrameId)) {
        const QRect g = frame->geometry();
        // The page area is the frame's rectangle two pixels shorter at the bottom; for example, a
        // frame at (10,40) of 600×400 gives {10,40,610,438}.
        RECT area{g.x(), g.y(), g.x() + g.width(), g.y() + g.height() - 2};
        // With no factory registered, or a factory that returns null, page_ stays null and no page
        // is created.
        if (GetMainWindowParts().makeModelPage) page_ = GetMainWindowParts().makeModelPage(edition);
        if (page_) page_->CreatePage(this, 0, &area);
    }

    std::u16string version;
    // When GetVersionText fails, the label keeps its template text.
    if (GetVersionText(version, 128)) SetDlgItemText(kVersionId, QString::fromStdU16String(version));
}

void CPelornDlg::LoadLogos(int edition)
{
    const LogoFiles files = LogoFilesForEdition(edition);
    QWidget* target = GetWidget();
    // The Chinese logo goes into m_graph itself and the other two are appended with AddImage, each
    // tagged by language name so that Show can pick one; Chinese shows until ApplyLanguage picks
    // the current language.
    if (files.chinese) m_graph.Load(QString::fromUtf8(files.chinese));
    Graph::SetPlacement(&m_graph, "Chinese", target, 0, 0, 0, 0, 0);
    if (files.english) Graph::SetPlacement(m_graph.AddImage(QString::fromUtf8(files.english)), "English", target, 0, 0, 0, 0, 0);
    if (files.russian) Graph::SetPlacement(m_graph.AddImage(QString::fromUtf8(files.russian)), "Russian", target, 0, 0, 0, 0, 0);
    m_graph.Show("Chinese", 1);
}

void CPelornDlg::ApplyLanguage()
{
    QWidget* w = GetWidget();
    // Updates are turned off while the logo, Qt translation, title and menus change, so the window
    // repaints once at the end; the earlier update state is restored rather than forced on.
    const bool updates = w && w->updatesEnabled();
    if (w) w->setUpdatesEnabled(false);
    // Without a language object the name is empty: Show gets null, and UseQtTranslations removes
    // any installed Qt translation.
    const std::string name = m_pLanguage ? m_pLanguage->CurrentName() : std::string();
    if (!name.empty()) {
        m_graph.Show(name.c_str(), 1);
    } else {
        m_graph.Show(nullptr, 1);
    }
    // Qt's own dialogs (file open and save) speak the same language.
    UseQtTranslations(name);
    SetWindowText(Translate("00000000"));
    // Both managers get the call, because only one of them built a menu for this edition.
    byteFrameMenu_.ApplyMenuTexts();
    menu4720K_.ApplyMenuTexts();
    if (w) {
        w->setUpdatesEnabled(updates);
        w->update();
    }
}

LRESULT CPelornDlg::OnUserMessage(WPARAM wParam, LPARAM)
{
    if (wParam == kApplyLanguage) ApplyLanguage();
    return 0;
}

int CPelornDlg::OnBroadcast(BroadcastType type, BroadcastValue)
{
    // Runs on the sender's thread: only posts.
    if (type == 1 || type == 3) PostToSelf(type, 0);
    // Types 1 and 3 are reposted to the window's own queue with the type as wParam, and the type
    // is echoed back as the result.
    return static_cast<int>(type);
}

BOOL CPelornDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    // The 4720K manager is asked only when the byte-frame manager returns 0; the switch below and
    // the base class still see every command.
    if (!byteFrameMenu_.OnCommand(wParam, lParam)) menu4720K_.OnCommand(wParam, lParam);
    switch (LOWORD(wParam)) {
    case kConnect:
        // Codes sent with kModelCommandEvent: 1 import, 2 export, 3 connect, 4 disconnect, 5 read,
        // 6 write.
        PostModelCommand(3);
        break;
    case kDisconnect:
        PostModelCommand(4);
        break;
    case kRead:
        PostModelCommand(5);
        break;
    case kWrite:
        PostModelCommand(6);
        break;
    case kImport:
        PostModelCommand(1);
        break;
    case kExport:
        PostModelCommand(2);
        break;
    case kCheckVersion:
        // A registered runner replaces the built-in CUICheckVersionDialog.
        if (GetMainWindowParts().runUpgradeDialog) {
            GetMainWindowParts().runUpgradeDialog(this);
        } else {
            CUICheckVersionDialog upgrade(this);
            upgrade.DoModal();
        }
        break;
    case kRestart:
        RequestProgramRestart();
        break;
    case kHelp:
        // The help popup's About item stands in for the About item of the
        // system menu, which Qt cannot reach.
        OnSysCommand(kAboutCommand, 0);
        break;
    default:
        break;
    }
    return CUIBaseClassDialog::OnCommand(wParam, lParam);
}

// Posts a new CBRCAST carrying kModelCommandEvent and the code; without a controller nothing is
// allocated or posted.
void CPelornDlg::PostModelCommand(int code)
{
    // The queue owns the record once it is posted.
    if (m_pController) m_pController->PostBroadcast(new CBRCAST(kModelCommandEvent, code));
}

void CPelornDlg::OnSysCommand(UINT id, LPARAM)
{
    // The low four bits of the id are masked off before comparing, so every id from 0x10 to 0x1F
    // opens the About box.
    if ((id & 0xFFF0) == kAboutCommand) {
        CAboutDlg about(this);
        about.DoModal();
    }
}

bool CPelornDlg::OnPaint(QPainter& painter)
{
    QWidget* w = GetWidget();
    // Drawing starts below the menu bar. For example, a 32-pixel icon in a minimised 200×120
    // window under a 20-pixel bar lands at x=(200-32+1)/2=84 and y=20+(100-32+1)/2=54.
    const int top = MenuBarHeight(this);
    if (w->isMinimized()) {
        const int size = w->style()->pixelMetric(QStyle::PM_LargeIconSize);
        const int width = w->width();
        const int height = w->height() - top;
        painter.drawPixmap((width - size + 1) / 2, top + (height - size + 1) / 2, icon_.pixmap(size));
    }
    painter.save();
    painter.translate(0, top);
    m_graph.Show(nullptr, 0, &painter);
    painter.restore();
    return false;
}

void CPelornDlg::OnSized(UINT type, int cx, int cy)
{
    CUIBaseClassDialog::OnSized(type, cx, cy);
    QWidget* version = GetDlgItem(kVersionId);
    // For example, a margin of 12 and a 100-pixel label in a 640-wide window put the label's left
    // edge at 640-12-100=528, on the same row.
    if (version && versionRightMargin_ >= 0) version->move(cx - versionRightMargin_ - version->width(), version->y());
}

void CPelornDlg::OnClose()
{
    // Message windows close and the page is asked to close before the instance property is cleared
    // and the base class closes the window.
    CUIMessage::CloseOwnerWindows(nullptr);
    if (page_ && page_->HasWindow()) page_->SendClose();
    if (QWidget* w = GetWidget(); w && !instanceProperty_.isEmpty()) w->setProperty(instanceProperty_.constData(), QVariant());
    CUIBaseClassDialog::OnClose();
}

// --- the host ---------------------------------------------------------------------

CPelornDlgHost::CPelornDlgHost() : dialog_(std::make_unique<CPelornDlg>())
{
    AfxSetMainWnd(dialog_.get());
}

CPelornDlgHost::~CPelornDlgHost()
{
    // The main-window slot is cleared only if it still points at this dialog.
    if (AfxGetMainWnd() == dialog_.get()) AfxSetMainWnd(nullptr);
}

bool CPelornDlgHost::HasWindow() { return dialog_->HasWindow(); }

// The close is posted rather than sent, so it runs later from the window's own queue.
void CPelornDlgHost::PostClose() { ::PostMessage(dialog_->GetSafeHwnd(), WM_CLOSE, 0, 0); }

int CPelornDlgHost::RunModal() { return static_cast<int>(dialog_->DoModal()); }
