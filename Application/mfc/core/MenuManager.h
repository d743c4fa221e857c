#pragma once
// The main window's language menus. A menu manager adds a "Language" submenu
// to the help popup of the window's menu, fills it from the manifest's
// language list, switches the language when the operator picks one and puts
// the current language's texts on the menu's items.
//
// CUI01MenuManager serves the byte-frame models' menus (132 and 133): Chinese
// and Russian appear under their own names, the current language comes
// first, and a language picked from the menu takes effect through a restart.
// CUIQV4720KMenuManager serves the 4720K menu (134): the names are listed as
// the manifest gives them and a pick switches the texts at once.
//
// Both are members of the main window; only the one that builds its language
// menu gets a menu, so the window offers every command to both.
#include <functional>
#include <string>

#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include "Application/mfc/core/stand-in/WinTypes.h"

// Command ids of the main window's menus.
namespace MenuCommand {
constexpr unsigned kConnect = 32771;
constexpr unsigned kImport = 32772;
constexpr unsigned kExport = 32773;
constexpr unsigned kHelp = 32776;
constexpr unsigned kCheckVersion = 32777;
constexpr unsigned kLanguagePopup = 32778;  // no item carries it
constexpr unsigned kModel = 32779;
constexpr unsigned kRestart = 32792;
constexpr unsigned kDisconnect = 32793;
constexpr unsigned kRead = 32794;
constexpr unsigned kWrite = 32795;
constexpr unsigned kModelItem = 32800;
// Language items count up from kLanguageBase + 1 in list order.
constexpr unsigned kLanguageBase = 42770;
}  // namespace MenuCommand

// The manifest that lists the languages (UTF-16LE), relative to the program
// folder, and its section of language lines.
const char* GetManifestPath();

// Restarts the program (the service manager's restart by default). Tests
// replace it; an empty function restores the default.
using RestartRequester = std::function<bool()>;
void SetRestartRequester(RestartRequester requester);
bool RequestProgramRestart();

// What both menu managers share: the window and menu they serve, the start
// of the language menu and of a language command, and the language switch.
class CUIMenuManager {
public:
    CUIMenuManager() = default;
    virtual ~CUIMenuManager();
    CUIMenuManager(const CUIMenuManager&) = delete;
    CUIMenuManager& operator=(const CUIMenuManager&) = delete;

    // Saves the language in the settings file and the device record and
    // loads it. Always 1.
    int SetLanguage(const char* name, int force);

    QMenuBar* Menu() const { return menu_; }

protected:
    // Keeps the window and its menu and appends the "Language" popup to the
    // help popup; null when either is missing.
    QMenu* AttachLanguagePopup(HWND window);
    // A command naming a language item: checks that item and gives its
    // caption (empty when the submenu lacks it). False for any other command,
    // and before a menu is attached.
    bool TakeLanguageCommand(WPARAM wParam, QString& caption);

    HWND window_ = nullptr;
    QPointer<QMenuBar> menu_;
};

class CUI01MenuManager : public CUIMenuManager {
public:
    // Called once after the window's menu is attached; posts the current
    // language's command (high word 1) so the start-up selection goes
    // through OnCommand without a restart.
    void BuildLanguageMenu(HWND window);
    // Every command of the window; 0 when declined.
    int OnCommand(WPARAM wParam, LPARAM lParam);
    // Puts the current language's texts on the menu.
    void ApplyMenuTexts();
};

class CUIQV4720KMenuManager : public CUIMenuManager {
public:
    void BuildLanguageMenu(HWND window);
    int OnCommand(WPARAM wParam, LPARAM lParam);
    void ApplyMenuTexts();
};
