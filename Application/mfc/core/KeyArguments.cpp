/*
 * Packs values into a language key after 0x1F separators and unpacks them again. FillArguments
 * then puts the values into translated text at %1 to %9. PlainKey undoes KeyWithArguments, and its
 * value list feeds FillArguments.
 */
#include "Application/mfc/core/KeyArguments.h"

#include <QStringList>

namespace {
constexpr char kSeparator = '\x1F';
}  // namespace

std::string KeyWithArguments(const char* key, std::initializer_list<std::string> values)
{
    std::string out = key ? key : "";
    // Each value is taken by copy, so separator bytes are blanked without touching the caller's
    // strings.
    for (std::string value : values) {
        for (char& c : value) {
            if (c == kSeparator) c = ' ';
        }
        out += kSeparator;
        out += value;
    }
    return out;
}

std::string PlainKey(const std::string& key, QStringList* values)
{
    // A key without a separator gives npos, which both skips the value loop and returns the whole
    // key.
    const std::size_t end = key.find(kSeparator);
    if (values) {
        values->clear();
        for (std::size_t at = end; at != std::string::npos;) {
            const std::size_t next = key.find(kSeparator, at + 1);
            // For "A\x1F" "3\x1F" "COM1", the values are "3" (the units between the separators)
            // and "COM1" (everything after the last one). Two adjacent separators give an empty
            // value.
            const std::string value = key.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
            values->push_back(QString::fromUtf8(value.data(), static_cast<int>(value.size())));
            at = next;
        }
    }
    return key.substr(0, end);
}

QString FillArguments(const QString& text, const QStringList& values)
{
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Only a single digit is read, so "%10" becomes the first value followed by "0". "%0", a %
        // before a non-digit and a trailing % are copied as they stand.
        if (c == u'%' && i + 1 < text.size()) {
            const int n = text[i + 1].unicode() - u'0';
            if (n >= 1 && n <= 9 && n <= values.size()) {
                out += values[n - 1];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}
