#pragma once
// The program's main window. When it is built it fixes, from the edition of
// the installed resource package, which menu it carries, which logo it
// paints and which model page it hosts; it turns the menu's model commands
// into events for the page, opens the resource-upgrade dialog, asks for a
// restart, and takes the message windows and the page down when it closes.
//
// While it runs, the window carries a Qt dynamic property named by the
// instance name ("Pelorn" followed by the version text) with the value 1, so
// another part of the program can tell that the main window is up.
#include <functional>
#include <memory>

#include <QByteArray>
#include <QIcon>
#include <QMenu>
#include <QPointer>

#include "Application/mfc/core/MenuManager.h"
#include "Application/mfc/core/UIBaseClassDialog.h"
#include "core/app/ServiceManager.h"

// Windows the main window opens that come from the pages layer. The pages
// layer registers the model page (built by edition code: the 4720K page for
// 9, the byte-frame family's page otherwise); without one the main window
// hosts no page. The resource-upgrade dialog is CUICheckVersionDialog unless
// another runner is set (tests).
struct MainWindowParts {
    std::function<std::unique_ptr<CUIBaseClassDialog>(int editionCode)> makeModelPage;
    // Runs the resource-upgrade dialog modally over the main window.
    std::function<void(CWnd* mainWindow)> runUpgradeDialog;
};
MainWindowParts& GetMainWindowParts();

class CPelornDlg : public CUIBaseClassDialog {
public:
    static constexpr UINT kTemplateId = 102;
    static constexpr UINT kHtmlId = 104;
    static constexpr int kPageFrameId = 1027;
    static constexpr int kLogoId = 1029;
    static constexpr int kVersionId = 1049;
    static constexpr COLORREF kBackground = 0xF4E6CF;
    // The system command of the About box (the help popup's About item
    // gives it).
    static constexpr UINT kAboutCommand = 0x10;
    // Event that carries a model command to the model page, and its codes.
    static constexpr unsigned kModelCommandEvent = 19;

    explicit CPelornDlg(CWnd* parent = nullptr);
    ~CPelornDlg() override;

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void InitPage() override;
    void ApplyLanguage() override;
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) override;
    int OnBroadcast(BroadcastType type, BroadcastValue value) override;
    bool OnPaint(QPainter& painter) override;
    void OnClose() override;
    // A window grown for its contents keeps the version text at its top
    // right, as far from the right edge as the template has it.
    void OnSized(UINT type, int cx, int cy) override;
    // System commands; 0x10 runs the About box modally.
    void OnSysCommand(UINT id, LPARAM lParam);

    // The model page (null when none is registered), the menu managers and
    // the logo chain.
    CUIBaseClassDialog* ModelPage() const { return page_.get(); }
    CUI01MenuManager& ByteFrameMenu() { return byteFrameMenu_; }
    CUIQV4720KMenuManager& Menu4720K() { return menu4720K_; }
    const Graph& Logo() const { return m_graph; }
    // The name of the window property set while the window runs.
    const QByteArray& InstancePropertyName() const { return instanceProperty_; }

private:
    void PostModelCommand(int code);
    void LoadLogos(int edition);

    QIcon icon_;
    std::unique_ptr<CUIBaseClassDialog> page_;
    CUI01MenuManager byteFrameMenu_;
    CUIQV4720KMenuManager menu4720K_;
    QByteArray instanceProperty_;
    int versionRightMargin_ = -1;
};

// Runs a CPelornDlg as the program's main window (the service manager's
// host); it becomes the application's main window while it exists.
class CPelornDlgHost : public IMainWindowHost {
public:
    CPelornDlgHost();
    ~CPelornDlgHost() override;

    bool HasWindow() override;
    void PostClose() override;
    int RunModal() override;

    CPelornDlg& Dialog() { return *dialog_; }

private:
    std::unique_ptr<CPelornDlg> dialog_;
};
