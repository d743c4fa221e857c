/*
 * Keeps one Qt translator in function-local statics and swaps it when the interface language
 * changes, loading the qtbase catalogue of the language's Qt locale from Qt's translations folder.
 */
#include "Application/mfc/core/QtTranslations.h"

#include <memory>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QString QtLocaleOfLanguage(const std::string& languageName)
{
    if (languageName == "Chinese") return QStringLiteral("zh_CN");
    if (languageName == "Russian") return QStringLiteral("ru");
    return {};
}

bool UseQtTranslations(const std::string& languageName)
{
    static std::unique_ptr<QTranslator> installed;
    static QString installedLocale;
    const QString locale = QtLocaleOfLanguage(languageName);
    // The same language again changes nothing (a new translator would make
    // every window re-read Qt's texts).
    if (installed && locale == installedLocale) return true;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
        installedLocale.clear();
    }
    // The old translator is already removed here, so English or a failed load leaves Qt's texts
    // untranslated; for example, switching from Russian to Chinese drops ru before loading zh_CN.
    if (locale.isEmpty()) return false;
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    installed = std::move(translator);
    installedLocale = locale;
    return true;
}
