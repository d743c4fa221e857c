#pragma once
// The language service: keeps the current language's file open, translates
// language keys for every window, records the thread's UI language and
// announces a change with event 3 (language changed).
#include <cstdint>

class IController;
class IIOProxyService;

// The folder of the language files, relative to the program folder.
const char* GetLanguageFolder();

class CLanguage {
public:
    static constexpr int kNameSize = 128;
    // Capacity, in UTF-16 units, of the buffer every caller gives Translate.
    static constexpr int kTextSize = 1024;

    struct LanguageRow {
        char name[kNameSize];
        std::uint32_t langId;
    };
    static constexpr int kLanguageCount = 4;
    // Chinese, Chinese_Traditional, English, Russian with their language ids.
    static const LanguageRow* LanguageTable();

    // controller: where event 3 is posted; may be null.
    explicit CLanguage(IController* controller);
    virtual ~CLanguage();
    CLanguage(const CLanguage&) = delete;
    CLanguage& operator=(const CLanguage&) = delete;

    // Opens "languages-pelorn/<name>.lgb" and makes it the current language.
    // A missing file changes nothing; the same language again without force
    // changes nothing.
    void Load(const char* name, bool force);
    // The key's text (true), or the default (false). out holds kTextSize units.
    bool Translate(const char16_t* key, char16_t* out, const char16_t* defaultText);
    // Copies the current name (kNameSize bytes); true.
    bool GetName(char* out);
    // The language id of the current language; 0 until a known one is loaded.
    std::uint32_t LanguageId() const { return langId_; }

private:
    IController* controller_;
    IIOProxyService* store_ = nullptr;
    std::uint32_t langId_ = 0;
    char name_[kNameSize] = {};
};
