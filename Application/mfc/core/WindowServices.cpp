/*
 * Holds the one shared set of window services and adapts the language service to the windows' text
 * interface. TranslateKey splits any values off a key, looks up the plain key and fills the values
 * into the text. UseServiceManagerServices rebuilds the adapter and points the shared services at
 * a service manager's parts.
 */
#include "Application/mfc/core/WindowServices.h"

#include <memory>

#include "Application/mfc/core/KeyArguments.h"
#include "core/app/ServiceManager.h"
#include "core/serial/Text.h"
#include "device/model/DataModel.h"
#include "store/language/Language.h"

WindowServices& GetWindowServices()
{
    static WindowServices services;
    return services;
}

QString TranslateKey(IWindowLanguage* language, const char* key, bool* ok)
{
    QString text;
    QStringList values;
    const std::string plain = key ? PlainKey(key, &values) : std::string();
    const bool found = language && key && language->Translate(plain.c_str(), text);
    // Cleared so that a lookup that failed, or had no service, gives an empty base text whatever
    // the service wrote.
    if (!found) text.clear();
    if (ok) *ok = found;
    return values.isEmpty() ? text : FillArguments(text, values);
}

bool LanguageServiceTexts::Translate(const char* key, QString& out)
{
    out.clear();
    if (!language_ || !key) return false;
    // The language service takes a wide key, so the 8-bit key is converted before the lookup.
    const std::u16string wideKey = FromGbk(key);
    char16_t text[CLanguage::kTextSize] = {};
    if (!language_->Translate(wideKey.c_str(), text, nullptr)) return false;
    out = QString::fromUtf16(text);
    return true;
}

std::string LanguageServiceTexts::CurrentName()
{
    char name[CLanguage::kNameSize] = {};
    if (language_) language_->GetName(name);
    return name;
}

void LanguageServiceTexts::Load(const char* name, bool force)
{
    if (language_ && name) language_->Load(name, force);
}

void UseServiceManagerServices(ServiceManager& manager)
{
    // The adapter must outlive this call because the shared services keep only a raw pointer to
    // it. A second call deletes the old adapter, and a manager without a language sets language to
    // null.
    static std::unique_ptr<LanguageServiceTexts> texts;
    texts = manager.language ? std::make_unique<LanguageServiceTexts>(manager.language) : nullptr;
    WindowServices& s = GetWindowServices();
    s.controller = manager.controller;
    s.language = texts.get();
    s.messages = manager.printMessage;
    s.model = manager.dataModel;
}
