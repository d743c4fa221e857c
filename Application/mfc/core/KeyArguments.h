#pragma once
// A language key that carries the values its text names: the status lines
// that say which line of a file, which port or which package. The values
// travel with the key (a status line keeps them when the language changes)
// and are put into the text where it holds %1 to %9.
#include <initializer_list>
#include <string>

#include <QString>
#include <QStringList>

// The key followed by its values (UTF-8 text: paths, numbers, names), each
// after a unit separator (0x1F), which no key holds. A value's own 0x1F
// bytes become blanks.
std::string KeyWithArguments(const char* key, std::initializer_list<std::string> values);

// Splits such a key into the plain key and its values (none for a plain key).
std::string PlainKey(const std::string& key, QStringList* values = nullptr);

// Puts values[0] where the text holds %1, values[1] at %2, and so on, in one
// pass: a value that itself holds %2 is not filled again. A %n without a
// value stays as it is.
QString FillArguments(const QString& text, const QStringList& values);
