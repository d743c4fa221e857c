#include "Application/mfc/core/WindowServices.h"

WindowServices& GetWindowServices()
{
    static WindowServices services;
    return services;
}

QString TranslateKey(IWindowLanguage* language, const char* key, bool* ok)
{
    QString text;
    const bool found = language && key && language->Translate(key, text);
    if (!found) text.clear();
    if (ok) *ok = found;
    return text;
}
