#pragma once
// Qt's own texts (the file dialogs, standard buttons, context menus of edits)
// in the interface language, from the translations Qt ships in its
// translations folder.
#include <string>

#include <QString>

// The Qt locale name of an interface language ("zh_CN" for "Chinese", "ru"
// for "Russian"); empty for English and for languages Qt is not asked about.
QString QtLocaleOfLanguage(const std::string& languageName);

// Replaces the Qt translation in use with the one of the language (none for
// English). Answers whether a translation is installed afterwards: false also
// when Qt's file for the language is missing (Qt's texts then stay English).
// UI thread.
bool UseQtTranslations(const std::string& languageName);
