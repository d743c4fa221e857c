/*
 * Load checks a language name, opens its .lgb file through the store factory and swaps it in as
 * the current store. For a name in the table, it then sets the thread's UI language and posts
 * event 3. Translate reads keys from section ".Vask" of that store and otherwise copies the
 * default text. The store is a factory reference, released when replaced and on destruction.
 */
#include "store/language/Language.h"

#include <cstring>
#include <string>

#include "core/app/AppUtilities.h"
#include "core/controller/CBRCAST.h"
#include "core/controller/IController.h"
#include "core/serial/Paths.h"
#include "core/serial/StoreFactory.h"
#include "platform/ThreadLocale.h"

namespace {

const CLanguage::LanguageRow kLanguages[CLanguage::kLanguageCount] = {
    {"Chinese", 0x0804},
    {"Chinese_Traditional", 0x0404},
    {"English", 0x0409},
    {"Russian", 0x0419},
};

// Event type of a language change.
constexpr unsigned kLanguageChangedEvent = 3;

// A plain name is non-empty, shorter than kNameSize so that it fits name_ with its terminator, not
// "." or "..", and free of slashes and backslashes. "English" passes; "../x" and a 128-byte name
// do not.
bool IsPlainLanguageName(const char* name)
{
    if (!name || !*name) return false;
    const std::size_t n = std::strlen(name);
    if (n >= static_cast<std::size_t>(CLanguage::kNameSize)) return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    return std::strpbrk(name, "/\\") == nullptr;
}

}  // namespace

const char* GetLanguageFolder() { return "languages-pelorn"; }

const CLanguage::LanguageRow* CLanguage::LanguageTable() { return kLanguages; }

CLanguage::CLanguage(IController* controller) : controller_(controller) {}

CLanguage::~CLanguage()
{
    if (store_) StopRemoteLogSystemService(store_);
    store_ = nullptr;
}

void CLanguage::Load(const char* name, bool force)
{
    // The name comes from the settings file or the manifest and becomes part
    // of a path: only a plain file name may.
    if (!IsPlainLanguageName(name)) return;
    std::string relative = std::string(GetLanguageFolder()) + "/" + name + ".lgb";
    std::string path = ObtainModulPathFile(nullptr, relative.c_str()).string();
    if (AccessMyPath(path.c_str(), 0) != 0) return;

    IIOProxyService* store = GetRemoteLogSystemService(path.c_str());
    if (!store) {
        StopRemoteLogSystemService(nullptr);
        return;
    }
    if (store == store_ && !force) {
        // The factory counts both requests for the open file: undo this one.
        StopRemoteLogSystemService(store);
        return;
    }
    // The old store is released only after the new one opened, so a failed load keeps the previous
    // language working.
    if (store_) StopRemoteLogSystemService(store_);
    std::strncpy(name_, name, kNameSize - 1);
    name_[kNameSize - 1] = '\0';
    store_ = store;

    // The match is exact and case-sensitive. "english" finds no row, so its file serves texts
    // while langId_ keeps its earlier value.
    const LanguageRow* row = nullptr;
    for (const LanguageRow& r : kLanguages) {
        if (std::strcmp(r.name, name) == 0) {
            row = &r;
            break;
        }
    }
    // A file for a language outside the table is used for the texts only.
    if (!row) return;

    langId_ = row->langId;
    // GetWindowsVersionCode picks which of the two thread setters is used; both receive the row's
    // id, for example 0x0409 for English.
    if (GetWindowsVersionCode() > 0x502) SetThreadUILanguage(langId_);
    else SetThreadLocale(langId_);
    if (controller_) controller_->PostBroadcast(new CBRCAST(kLanguageChangedEvent, 0));
}

bool CLanguage::Translate(const char16_t* key, char16_t* out, const char16_t* defaultText)
{
    if (!out) return false;
    if (store_) return store_->ReadW(u".Vask", key, out, kTextSize, defaultText, nullptr);
    out[0] = u'\0';
    if (defaultText) {
        std::size_t n = 0;
        // Without a store, the default is copied up to kTextSize - 1 units and terminated, so a
        // longer default is cut. The answer stays false, so a caller can tell a default from a
        // translation.
        while (defaultText[n] && n + 1 < static_cast<std::size_t>(kTextSize)) {
            out[n] = defaultText[n];
            ++n;
        }
        out[n] = u'\0';
    }
    return false;
}

bool CLanguage::GetName(char* out)
{
    if (!out) return true;
    // The whole buffer is copied, trailing zeros included, so out must hold kNameSize bytes.
    std::memcpy(out, name_, kNameSize);
    return true;
}
