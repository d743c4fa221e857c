/*
 * Builds and runs the language menu for two menu layouts and translates their captions.
 * BuildLanguageMenu appends a popup of language items read from the manifest, with the current
 * language taken from the settings file. It then posts itself a WM_COMMAND whose high word is 1,
 * so OnCommand later marks and applies the current language. A user's pick arrives with high word
 * 0 and is saved to the settings file. The byte-frame layout also asks for a restart at that
 * point. ApplyMenuTexts replaces captions only where their keys translate.
 */
#include "Application/mfc/core/MenuManager.h"

#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include "Application/mfc/core/WindowServices.h"
#include "Application/mfc/core/stand-in/Menu.h"
#include "Application/mfc/core/stand-in/Window.h"
#include "core/app/ServiceManager.h"
#include "core/serial/Log.h"
#include "core/serial/StoreFactory.h"
#include "core/serial/Text.h"
#include "device/record/DeviceData.h"

namespace {

using namespace MenuCommand;

RestartRequester& Requester()
{
    // A requester that is set takes precedence over the service manager in RequestProgramRestart.
    static RestartRequester requester;
    return requester;
}

// The wide names under which the byte-frame menus show two languages.
const char16_t* const kChineseCaption = u"简体中文";
const char16_t* const kRussianCaption = u"русский";

// The manifest's language section as the store gives it: plain lines, each
// followed by a line feed. Empty when the manifest cannot be read.
std::u16string ReadManifestLanguages()
{
    // The manifest service is stopped right after the read. The zeroed buffer ends the text at the
    // first null even when the read gives nothing.
    std::u16string text;
    IIOProxyService* manifest = GetRemoteLogSystemService(GetManifestPath());
    if (!manifest) return text;
    char16_t buffer[1024] = {};
    manifest->ReadW(u"languages", nullptr, buffer, sizeof buffer / sizeof buffer[0], u"", nullptr);
    StopRemoteLogSystemService(manifest);
    text = buffer;
    return text;
}

// One language name per line that ends with a line feed (a last line without
// one is not a name); the "$" mark is reported apart. Blank lines name
// nothing.
struct ManifestLanguage {
    // The language name with its "$" mark removed.
    std::u16string name;
    bool marked = false;
};

std::vector<ManifestLanguage> ManifestLanguages()
{
    std::vector<ManifestLanguage> names;
    const std::u16string text = ReadManifestLanguages();
    std::size_t start = 0;
    // For "English\r\n$Russian\nTail", this yields English, then Russian marked, and drops "Tail"
    // because no line feed ends it. A line of just "$" is skipped as empty.
    for (std::size_t end = text.find(u'\n'); end != std::u16string::npos; end = text.find(u'\n', start)) {
        std::u16string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == u'\r') line.pop_back();
        ManifestLanguage language;
        if (!line.empty() && line.front() == u'$') {
            language.marked = true;
            line.erase(0, 1);
        }
        if (line.empty()) continue;
        language.name = line;
        names.push_back(language);
    }
    return names;
}

// The language the settings file names (8-bit), or the given default.
std::string ReadCurrentLanguage(const char* defaultName)
{
    // The same default reaches the store's Read, so a missing entry also gives it.
    char name[128] = {};
    IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
    if (!settings) return defaultName;
    settings->Read("language", "lan", name, sizeof name, defaultName, nullptr);
    StopRemoteLogSystemService(settings);
    return name;
}

int SetLanguageFor(const char* name, int force)
{
    // A null name changes nothing but still reports 1.
    if (!name) return 1;
    IIOProxyService* settings = GetRemoteLogSystemService(GetSettingsFilePath());
    // A failed write is only logged. The language is still put into the device data and loaded
    // into the window language service, and the result is 1 either way.
    const bool saved = settings && settings->Write("language", "lan", name, nullptr);
    StopRemoteLogSystemService(settings);
    if (!saved) Log("Pelorn", (std::string("language not saved in the settings file: ") + name).c_str());
    g_DeviceData.Language = name;
    if (IWindowLanguage* language = GetWindowServices().language) language->Load(name, force != 0);
    return 1;
}

QMenuBar* MenuOf(HWND window)
{
    CWnd* owner = CWnd::FromHandle(window);
    return owner ? GetMenu(owner) : nullptr;
}

// Appends a language item and the separator that follows every item.
void AppendLanguageItem(QMenu* languages, unsigned id, const QString& caption)
{
    // Every item gets a separator after it, and RemoveTrailingSeparator drops the last one, so
    // separators only stand between items.
    AppendMenuItem(languages, static_cast<int>(id), caption);
    AppendMenuSeparator(languages);
}

void RemoveTrailingSeparator(QMenu* languages)
{
    const int count = MenuItemCount(languages);
    QAction* last = MenuItemAt(languages, count - 1);
    if (last && last->isSeparator()) RemoveMenuItem(languages, count - 1);
}

// The model item of menu 132 sits in the popup at the first popup's second
// place; the other menus have no popup there.
void CheckModelItem(QMenuBar* menu)
{
    // The popups are looked up one after another, and the model item is checked only when both
    // levels exist.
    if (QMenu* model = SubMenu(SubMenu(menu, 0), 1)) CheckMenuCommand(model, kModel, true);
}

// The language submenu: the second entry of the second top-level popup.
QMenu* LanguageMenu(QMenuBar* menu) { return SubMenu(SubMenu(menu, 1), 1); }

// Checks the chosen language item and answers its caption; empty when the
// submenu is missing or the id lies beyond it.
QString SelectLanguageItem(QMenuBar* menu, unsigned id)
{
    // The count includes the separators between items, so it covers every language id handed out.
    QMenu* languages = LanguageMenu(menu);
    if (!languages) return {};
    const unsigned count = static_cast<unsigned>(MenuItemCount(languages));
    if (id > kLanguageBase + count) return {};
    QAction* item = FindMenuCommand(languages, static_cast<int>(id));
    // The caption is read before the checks change.
    const QString caption = item ? item->text() : QString();
    // Every id in the range is unchecked, then only the chosen one is checked.
    for (unsigned other = kLanguageBase; other <= kLanguageBase + count; ++other) {
        CheckMenuCommand(languages, static_cast<int>(other), false);
    }
    CheckMenuCommand(languages, static_cast<int>(id), true);
    return caption;
}

// Menu captions are wide, while the settings file holds 8-bit names, so choices are converted
// before saving.
std::string EightBit(const QString& text) { return ToGbk(text.toStdU16String()); }

// A caption replaced only when its key translates.
class MenuTexts {
public:
    // The language service is used as given; callers check it for null first.
    explicit MenuTexts(IWindowLanguage* language) : language_(language) {}

    bool Text(const char* key, QString& out) { return language_->Translate(key, out); }

    void AtPosition(QWidget* menu, int position, unsigned newId, const char* key)
    {
        QString text;
        if (menu && Text(key, text)) ModifyMenuItem(menu, position, static_cast<int>(newId), text);
    }

    void AtCommand(QWidget* menu, unsigned id, const char* key)
    {
        QString text;
        if (!menu || !Text(key, text)) return;
        if (QAction* a = FindMenuCommand(menu, static_cast<int>(id))) a->setText(text);
    }

    // The language popup: addressed by the id that no item carries, then by
    // its position in the help popup.
    void LanguagePopup(QMenuBar* bar)
    {
        // If the key does not translate, the popup keeps the "Language" caption given in
        // AttachLanguagePopup.
        QString text;
        if (!Text("00000001.0002.0002", text)) return;
        if (QAction* a = FindMenuCommand(bar, kLanguagePopup)) a->setText(text);
        // The popup is also replaced in place at the second entry of the second popup, so the item
        // carries the translated text there as well.
        ModifyMenuItem(SubMenu(bar, 1), 1, kLanguagePopup, text);
    }

private:
    IWindowLanguage* language_;
};

}  // namespace

const char* GetManifestPath() { return "MainFrame-pelorn/Manifest.main"; }

void SetRestartRequester(RestartRequester requester) { Requester() = std::move(requester); }

bool RequestProgramRestart()
{
    if (Requester()) return Requester()();
    return TheServiceManager().RequestRestart();
}

// --- both menus ------------------------------------------------------------------

CUIMenuManager::~CUIMenuManager() = default;

int CUIMenuManager::SetLanguage(const char* name, int force) { return SetLanguageFor(name, force); }

QMenu* CUIMenuManager::AttachLanguagePopup(HWND window)
{
    // The window and its menu bar are kept for the later OnCommand and ApplyMenuTexts calls.
    window_ = window;
    menu_ = MenuOf(window);
    if (!menu_) return nullptr;
    return AppendPopup(SubMenu(menu_, 1), QStringLiteral("Language"));
}

bool CUIMenuManager::TakeLanguageCommand(WPARAM wParam, QString& caption)
{
    if (!menu_) return false;
    const unsigned id = LOWORD(wParam);
    // Ids at or below the base are not language commands, so the caller reports them as unhandled
    // (0).
    if (id <= kLanguageBase) return false;
    // An id past the menu yields an empty caption, yet the command still counts as taken.
    caption = SelectLanguageItem(menu_, id);
    return true;
}

// --- byte-frame menus ----------------------------------------------------------

void CUI01MenuManager::BuildLanguageMenu(HWND window)
{
    // The current language always takes the first id (base + 1), and manifest names equal to it
    // are skipped. With "Russian" in the settings and a manifest of English, Chinese and Russian,
    // the items are русский, English, 简体中文.
    QMenu* languages = AttachLanguagePopup(window);
    if (!languages) return;

    const std::vector<ManifestLanguage> names = ManifestLanguages();
    const std::string current = ReadCurrentLanguage("Chinese");
    // The two fixed captions are mapped back to "Chinese" and "Russian" in OnCommand. Every other
    // name goes through the 8-bit conversion in both directions.
    auto caption = [](const std::string& name) {
        if (name == "Chinese") return QString::fromUtf16(kChineseCaption);
        if (name == "Russian") return QString::fromUtf16(kRussianCaption);
        return QString::fromStdU16String(FromGbk(name));
    };
    unsigned id = kLanguageBase + 1;
    AppendLanguageItem(languages, id++, caption(current));
    for (const ManifestLanguage& language : names) {
        const std::string name = ToGbk(language.name);
        if (name != current) AppendLanguageItem(languages, id++, caption(name));
    }
    // After the separator is trimmed, the start-up command for base + 1 is posted with high word
    // 1. OnCommand therefore checks the current language once the menu is built, without a
    // restart.
    RemoveTrailingSeparator(languages);
    ::PostMessage(window, WM_COMMAND, MAKEWPARAM(kLanguageBase + 1, 1), 0);
    CheckModelItem(menu_);
}

int CUI01MenuManager::OnCommand(WPARAM wParam, LPARAM)
{
    QString caption;
    if (!TakeLanguageCommand(wParam, caption)) return 0;
    // An id the menu does not hold is swallowed without changing the language.
    if (caption.isEmpty()) return 1;
    if (caption == QString::fromUtf16(kChineseCaption)) {
        SetLanguage("Chinese", 0);
    } else if (caption == QString::fromUtf16(kRussianCaption)) {
        SetLanguage("Russian", 0);
    } else {
        // Names other than the two fixed ones are loaded with force 1.
        SetLanguage(EightBit(caption).c_str(), 1);
    }
    // A language picked in the menu takes effect in a new start; the
    // start-up selection (high word 1) is already the running language.
    if (HIWORD(wParam) == 0) RequestProgramRestart();
    return 1;
}

void CUI01MenuManager::ApplyMenuTexts()
{
    IWindowLanguage* language = GetWindowServices().language;
    if (!menu_ || !language) return;
    MenuTexts texts(language);
    // The positions below index the first popup; its second entry is the model popup, which keeps
    // id 0.
    QMenu* first = SubMenu(menu_, 0);
    texts.AtPosition(menu_, 0, 0, "00000001.0001");
    texts.AtPosition(menu_, 1, 0, "00000001.0002");
    texts.AtPosition(first, 0, kConnect, "00000001.0001.0001");
    QString model;
    if (first && texts.Text("00000001.0001.0003", model)) {
        ModifyMenuItem(first, 1, 0, model);
        const std::u16string& name = g_DeviceData.Manifest.ModelDisplayName;
        // The model's display name is written only when the model key translates and the name is
        // not empty.
        if (!name.empty()) ModifyMenuItem(SubMenu(first, 1), 0, kModelItem, QString::fromStdU16String(name));
    }
    texts.AtPosition(first, 2, kImport, "00000001.0001.0005");
    texts.AtPosition(first, 3, kExport, "00000001.0001.0006");
    texts.AtPosition(first, 4, kCheckVersion, "00000003.0006");
    texts.AtPosition(first, 6, kRestart, "00000003.0006.0009");
    texts.AtCommand(SubMenu(menu_, 1), kHelp, "00000001.0002.0001");
    texts.LanguagePopup(menu_);
    menu_->update();
}

// --- 4720K menu -------------------------------------------------------------------

void CUIQV4720KMenuManager::BuildLanguageMenu(HWND window)
{
    QMenu* languages = AttachLanguagePopup(window);
    if (!languages) return;

    const std::vector<ManifestLanguage> names = ManifestLanguages();
    // The default here is the 8-bit form of the Chinese caption rather than the word "Chinese".
    const std::string current = ReadCurrentLanguage(EightBit(QString::fromUtf16(kChineseCaption)).c_str());
    unsigned id = kLanguageBase + 1;
    unsigned selected = 0;
    for (const ManifestLanguage& language : names) {
        // A later marked or matching name overrides an earlier one, so the last such item in
        // manifest order is selected.
        if (language.marked || ToGbk(language.name) == current) selected = id;
        AppendLanguageItem(languages, id++, QString::fromStdU16String(language.name));
    }
    RemoveTrailingSeparator(languages);
    // With no marked or matching name, nothing is posted and no item starts checked.
    if (selected) ::PostMessage(window, WM_COMMAND, MAKEWPARAM(selected, 1), 0);
    CheckModelItem(menu_);
}

int CUIQV4720KMenuManager::OnCommand(WPARAM wParam, LPARAM)
{
    QString caption;
    if (!TakeLanguageCommand(wParam, caption)) return 0;
    // The start-up selection (high word 1) loads with force 1 and a user's pick with force 0.
    // Neither asks for a restart.
    if (!caption.isEmpty()) SetLanguage(EightBit(caption).c_str(), HIWORD(wParam) != 0 ? 1 : 0);
    return 1;
}

void CUIQV4720KMenuManager::ApplyMenuTexts()
{
    IWindowLanguage* language = GetWindowServices().language;
    if (!menu_ || !language) return;
    MenuTexts texts(language);
    texts.AtPosition(menu_, 0, 0, "00000001.0001");
    texts.AtPosition(menu_, 1, 0, "00000001.0002");
    // Here most captions are found by command id, and only the top-level popups and the model
    // popup (position 7 of the first popup) are addressed by position.
    texts.AtCommand(menu_, kConnect, "00000001.0001.0001");
    texts.AtCommand(menu_, kDisconnect, "00000001.0001.0007");
    texts.AtCommand(menu_, kRead, "00000001.0001.0002");
    texts.AtCommand(menu_, kWrite, "00000001.0001.0004");
    texts.AtPosition(SubMenu(menu_, 0), 7, 0, "00000001.0001.0003");
    texts.AtCommand(menu_, kImport, "00000001.0001.0005");
    texts.AtCommand(menu_, kExport, "00000001.0001.0006");
    texts.AtCommand(menu_, kCheckVersion, "00000003.0006");
    texts.AtCommand(menu_, kRestart, "00000003.0006.0009");
    texts.AtCommand(menu_, kHelp, "00000001.0002.0001");
    texts.LanguagePopup(menu_);
    menu_->update();
}
