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

class CUI01MenuManager {
public:
    CUI01MenuManager() = default;
    virtual ~CUI01MenuManager();
    CUI01MenuManager(const CUI01MenuManager&) = delete;
    CUI01MenuManager& operator=(const CUI01MenuManager&) = delete;

    // Called once after the window's menu is attached; posts the current
    // language's command (high word 1) so the start-up selection goes
    // through OnCommand without a restart.
    void BuildLanguageMenu(HWND window);
    // Every command of the window; 0 when declined.
    int OnCommand(WPARAM wParam, LPARAM lParam);
    // Saves the language in the settings file and the device record and
    // loads it. Always 1.
    int SetLanguage(const char* name, int force);
    // Puts the current language's texts on the menu.
    void ApplyMenuTexts();

    QMenuBar* Menu() const { return menu_; }

private:
    HWND window_ = nullptr;
    QPointer<QMenuBar> menu_;
};

class CUIQV4720KMenuManager {
public:
    CUIQV4720KMenuManager() = default;
    virtual ~CUIQV4720KMenuManager();
    CUIQV4720KMenuManager(const CUIQV4720KMenuManager&) = delete;
    CUIQV4720KMenuManager& operator=(const CUIQV4720KMenuManager&) = delete;

    void BuildLanguageMenu(HWND window);
    int OnCommand(WPARAM wParam, LPARAM lParam);
    int SetLanguage(const char* name, int force);
    void ApplyMenuTexts();

    QMenuBar* Menu() const { return menu_; }

private:
    HWND window_ = nullptr;
    QPointer<QMenuBar> menu_;
};
