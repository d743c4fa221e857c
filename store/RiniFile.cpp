#include "store/RiniFile.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace {

// Lines are read in pieces of at most this many units; a longer line counts
// as several lines.
constexpr std::size_t kPieceUnits = 1023;
// A written key line, with its indentation and CR LF, fits in this many bytes.
constexpr std::size_t kMaxWrittenLine = 1023;
constexpr std::size_t npos = std::string_view::npos;

template <typename C>
using View = std::basic_string_view<C>;
template <typename C>
using Str = std::basic_string<C>;

template <typename C>
View<C> OpenTag()
{
    if constexpr (std::is_same_v<C, char>) return "<vask name=rini>";
    else return u"<vask name=rini>";
}

template <typename C>
View<C> CloseTag()
{
    if constexpr (std::is_same_v<C, char>) return "</vask>";
    else return u"</vask>";
}

// Splits text into lines the way a reader with a 1024-unit line buffer sees
// them: a piece ends after '\n' or after kPieceUnits units.
template <typename C>
std::vector<View<C>> SplitPieces(View<C> text)
{
    std::vector<View<C>> pieces;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t limit = std::min(text.size(), pos + kPieceUnits);
        std::size_t end = pos;
        while (end < limit && text[end] != C('\n')) ++end;
        if (end < limit) ++end;
        pieces.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return pieces;
}

// Index of the character after the one at i. 8-bit text is GBK: a lead byte
// and its trail byte are one character, so a trail byte that happens to be
// '[' or ']' is never taken for one.
template <typename C>
std::size_t Step(View<C> s, std::size_t i)
{
    if constexpr (std::is_same_v<C, char>) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x81 && b <= 0xFE && i + 1 < s.size()) return i + 2;
    }
    return i + 1;
}

template <typename C>
std::size_t FindUnit(View<C> s, C c, std::size_t from = 0)
{
    for (std::size_t i = from; i < s.size(); i = Step(s, i))
        if (s[i] == c) return i;
    return npos;
}

template <typename C>
bool IsBlank(C c)
{
    return c == C(' ') || c == C('\t');
}

template <typename C>
View<C> TrimLeft(View<C> s)
{
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

template <typename C>
View<C> TrimRight(View<C> s)
{
    std::size_t n = s.size();
    while (n > 0 && IsBlank(s[n - 1])) --n;
    return s.substr(0, n);
}

// The text up to the first CR or LF, trailing blanks cut.
template <typename C>
View<C> FirstLine(View<C> s)
{
    std::size_t n = 0;
    while (n < s.size() && s[n] != C('\r') && s[n] != C('\n')) ++n;
    return TrimRight(s.substr(0, n));
}

template <typename C>
bool IsComment(View<C> line)
{
    View<C> t = TrimLeft(line);
    return !t.empty() && t[0] == C(';');
}

template <typename C>
bool IsOpenTag(View<C> line)
{
    return !IsComment(line) && line.find(OpenTag<C>()) != npos;
}

template <typename C>
bool IsCloseTag(View<C> line)
{
    return !IsComment(line) && line.find(CloseTag<C>()) != npos;
}

// A section line holds '[' and, after it, ']'; the name starts after the '['
// and any blanks and ends at the first ']'.
template <typename C>
std::optional<View<C>> SectionName(View<C> line)
{
    std::size_t open = FindUnit(line, C('['));
    if (open == npos) return std::nullopt;
    std::size_t close = FindUnit(line, C(']'), open + 1);
    if (close == npos) return std::nullopt;
    std::size_t start = open + 1;
    while (start < close && IsBlank(line[start])) ++start;
    return line.substr(start, close - start);
}

template <typename C>
bool IsKeyLine(View<C> line)
{
    return FindUnit(line, C('=')) != npos;
}

// The value of a key line whose key (the text before the first '=', blanks
// around it cut) equals `key`.
template <typename C>
std::optional<View<C>> KeyValue(View<C> line, View<C> key)
{
    std::size_t eq = FindUnit(line, C('='));
    if (eq == npos) return std::nullopt;
    if (TrimRight(TrimLeft(line.substr(0, eq))) != key) return std::nullopt;
    return FirstLine(TrimLeft(line.substr(eq + 1)));
}

// A plain line's text: indentation, line end and trailing blanks cut.
template <typename C>
View<C> PlainText(View<C> line)
{
    return FirstLine(TrimLeft(line));
}

template <typename C>
std::vector<View<C>> SplitPath(const C* sectionPath)
{
    std::vector<View<C>> levels;
    if (!sectionPath) return levels;
    View<C> path(sectionPath);
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find(C('$'), pos);
        if (end == npos) end = path.size();
        if (end > pos) levels.push_back(path.substr(pos, end - pos));
        pos = end + 1;
    }
    return levels;
}

template <typename C>
std::size_t FindOpenTag(const std::vector<View<C>>& lines)
{
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (IsOpenTag(lines[i])) return i;
    return npos;
}

struct SectionSearch {
    std::size_t index;  // the section line, or the line that stopped the search
    bool found;
    std::size_t levelsFound;
};

// Looks for `section` under the path `levels`, starting at line `from`; stops
// at the closing tag or the end of the lines.
template <typename C>
SectionSearch FindSection(const std::vector<View<C>>& lines, std::size_t from, View<C> section,
                          const std::vector<View<C>>& levels)
{
    std::size_t level = 0;
    for (std::size_t i = from; i < lines.size(); ++i) {
        View<C> line = lines[i];
        if (IsComment(line)) continue;
        if (IsCloseTag(line)) return {i, false, level};
        auto name = SectionName(line);
        if (!name) continue;
        if (level < levels.size()) {
            if (*name == levels[level]) ++level;
        } else if (*name == section) {
            return {i, true, level};
        }
    }
    return {lines.size(), false, level};
}

// Copies text into out (outSize units), zero-terminated; 8-bit text is never
// cut inside a GBK character.
template <typename C>
void Deliver(View<C> text, C* out, std::size_t outSize)
{
    if (!out || outSize == 0) return;
    std::size_t n = 0;
    while (n < text.size()) {
        std::size_t next = Step(text, n);
        if (next > outSize - 1 || next > text.size()) break;
        n = next;
    }
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
    out[n] = C(0);
}

template <typename C>
bool ReadText(const std::vector<View<C>>& lines, const C* section, const C* key, C* out, std::size_t outSize,
              const C* defaultText, const C* sectionPath)
{
    Str<C> result;
    bool found = false;
    std::size_t open = section ? FindOpenTag(lines) : npos;
    if (open != npos) {
        SectionSearch s = FindSection(lines, open + 1, View<C>(section), SplitPath(sectionPath));
        for (std::size_t i = s.index + 1; s.found && i < lines.size(); ++i) {
            View<C> line = lines[i];
            if (IsComment(line)) continue;
            if (IsCloseTag(line) || SectionName(line)) break;
            if (key) {
                if (auto value = KeyValue(line, View<C>(key))) {
                    result.assign(*value);
                    found = true;
                    break;
                }
            } else if (!IsKeyLine(line)) {
                result.append(PlainText(line));
                result.push_back(C('\n'));
                found = true;
            }
        }
    }
    // A value found is the answer even when the file lacks its closing tag;
    // the default is only ever given alone.
    if (!found) {
        result.clear();
        if (defaultText) result.assign(FirstLine(View<C>(defaultText)));
    }
    Deliver(View<C>(result), out, outSize);
    return found;
}

// UTF-16LE bytes to units; a leading byte-order mark is skipped and an odd
// last byte dropped.
std::u16string DecodeUtf16Le(const std::string& bytes)
{
    std::size_t start = 0;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE)
        start = 2;
    std::u16string units;
    units.reserve((bytes.size() - start) / 2);
    for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return units;
}

bool HasLineBreak(std::string_view s)
{
    return s.find_first_of("\r\n") != npos;
}

// True when "[name]" is a section line that reads back as `name`.
bool SectionNameWritable(std::string_view name)
{
    if (HasLineBreak(name)) return false;
    std::string line = "[" + std::string(name) + "]";
    auto read = SectionName(std::string_view(line));
    return read && *read == name && line.find(OpenTag<char>()) == npos && line.find(CloseTag<char>()) == npos;
}

// True when the key line for (key, value) reads back as that key: no line
// break, not a comment, no tag, no section line.
bool KeyLineWritable(std::string_view key, const char* value)
{
    std::string line(key);
    if (value) line.append("=").append(value);
    std::string_view v(line);
    if (HasLineBreak(v) || IsComment(v) || v.find(OpenTag<char>()) != npos || v.find(CloseTag<char>()) != npos ||
        SectionName(v))
        return false;
    if (value) return KeyValue(v, key).has_value();
    return !IsKeyLine(v) && PlainText(v) == key;
}

std::string Indent(std::size_t levels)
{
    return std::string(4 * levels, ' ');
}

// One pass of Write: the file's new text with `key` set in `section`.
std::string WritePass(std::string_view old, std::string_view section, std::string_view key, const char* value,
                      const std::vector<std::string_view>& levels, const std::string& keyLine)
{
    std::vector<std::string_view> lines = SplitPieces(old);
    const std::size_t n = lines.size();
    std::string out;
    out.reserve(old.size() + 256);
    // Lines are copied unchanged; only a last line without line end gets one.
    auto copy = [&](std::size_t i) {
        out.append(lines[i]);
        if (i + 1 == n && (lines[i].empty() || lines[i].back() != '\n')) out.append("\r\n");
    };
    auto sectionLine = [](std::string_view name, std::size_t depth) {
        return Indent(depth) + "[" + std::string(name) + "]\r\n";
    };
    const std::size_t depth = levels.size();

    std::size_t i = 0;
    std::size_t open = FindOpenTag(lines);
    if (open == npos) {
        for (; i < n; ++i) copy(i);
        out.append("<vask name=rini>\r\n");
        for (std::size_t l = 0; l < depth; ++l) out.append(sectionLine(levels[l], l + 1));
        out.append(sectionLine(section, depth + 1)).append(keyLine).append("</vask>\r\n");
        return out;
    }
    for (; i <= open; ++i) copy(i);

    // Copies every line up to and including the closing tag (one is appended
    // when the file has none), then the rest.
    auto finish = [&](std::size_t from) {
        std::size_t k = from;
        bool closed = false;
        for (; k < n; ++k) {
            copy(k);
            if (IsCloseTag(lines[k])) {
                closed = true;
                ++k;
                break;
            }
        }
        if (!closed) out.append("</vask>\r\n");
        for (; k < n; ++k) copy(k);
    };

    SectionSearch s = FindSection(lines, i, section, levels);
    for (; i < s.index; ++i) copy(i);
    if (!s.found) {
        for (std::size_t l = s.levelsFound; l < depth; ++l) out.append(sectionLine(levels[l], l + 1));
        out.append(sectionLine(section, depth + 1)).append(keyLine);
        finish(i);
        return out;
    }
    copy(i++);

    for (; i < n; ++i) {
        std::string_view line = lines[i];
        if (IsComment(line)) {
            copy(i);
            continue;
        }
        if (IsCloseTag(line) || SectionName(line)) break;
        bool match = value ? KeyValue(line, key).has_value() : (!IsKeyLine(line) && PlainText(line) == key);
        if (match) {
            out.append(keyLine);
            // A line longer than one piece is replaced as a whole.
            while (i + 1 < n && (lines[i].empty() || lines[i].back() != '\n')) ++i;
            finish(i + 1);
            return out;
        }
        copy(i);
    }
    // Not found: the key goes at the end of the section.
    out.append(keyLine);
    finish(i);
    return out;
}

} // namespace

struct RiniFile::SplitText {
    std::string bytes;
    std::u16string wideText;
    std::vector<std::string_view> narrowLines;
    std::vector<std::u16string_view> wideLines;
};

RiniFile::RiniFile(const char* path, const char* mode) : SettingWeb(path, mode) {}

bool RiniFile::IsValid()
{
    std::string bytes;
    if (!LoadContents(bytes)) return false;
    return FindOpenTag(SplitPieces(std::string_view(bytes))) != npos;
}

bool RiniFile::Read(const char* section, const char* key, char* out, std::size_t outSize, const char* defaultText,
                    const char* sectionPath)
{
    std::string bytes;
    if (!LoadContents(bytes)) bytes.clear();
    const std::shared_ptr<const SplitText> split = Split(std::move(bytes), false);
    return ReadText<char>(split->narrowLines, section, key, out, outSize, defaultText, sectionPath);
}

bool RiniFile::ReadW(const char16_t* section, const char16_t* key, char16_t* out, std::size_t outSize,
                     const char16_t* defaultText, const char16_t* sectionPath)
{
    std::string bytes;
    if (!LoadContents(bytes)) bytes.clear();
    const std::shared_ptr<const SplitText> split = Split(std::move(bytes), true);
    return ReadText<char16_t>(split->wideLines, section, key, out, outSize, defaultText, sectionPath);
}

std::shared_ptr<const RiniFile::SplitText> RiniFile::Split(std::string bytes, bool wide)
{
    std::lock_guard<std::mutex> g(splitMutex_);
    std::shared_ptr<const SplitText>& last = wide ? wide_ : narrow_;
    if (last && last->bytes == bytes) return last;
    // The lines point into the strings: they are filled once the strings
    // have their place.
    auto split = std::make_shared<SplitText>();
    split->bytes = std::move(bytes);
    if (wide) {
        split->wideText = DecodeUtf16Le(split->bytes);
        split->wideLines = SplitPieces(std::u16string_view(split->wideText));
    } else {
        split->narrowLines = SplitPieces(std::string_view(split->bytes));
    }
    last = split;
    return split;
}

bool RiniFile::Write(const char* section, const char* keys, const char* value, const char* sectionPath)
{
    if (!section || !keys || !IsWritable()) return false;
    std::vector<std::string_view> levels = SplitPath(sectionPath);
    if (!SectionNameWritable(section)) return false;
    for (std::string_view level : levels)
        if (!SectionNameWritable(level)) return false;
    if (value && HasLineBreak(value)) return false;

    std::vector<std::string_view> keyList;
    std::string_view all(keys);
    for (std::size_t pos = 0; pos <= all.size();) {
        std::size_t end = all.find('\n', pos);
        if (end == npos) end = all.size();
        if (end > pos) keyList.push_back(all.substr(pos, end - pos));
        pos = end + 1;
    }
    if (keyList.empty()) return false;
    std::vector<std::string> keyLines;
    for (std::string_view key : keyList) {
        if (!KeyLineWritable(key, value)) return false;
        std::string line = Indent(levels.size() + 2) + std::string(key);
        if (value) line.append("=").append(value);
        line.append("\r\n");
        if (line.size() > kMaxWrittenLine) return false;
        keyLines.push_back(std::move(line));
    }

    // Each key is its own pass over the file as the previous pass left it.
    for (std::size_t k = 0; k < keyList.size(); ++k) {
        std::string old;
        if (!LoadContents(old)) return false;
        if (!StoreContents(WritePass(old, section, keyList[k], value, levels, keyLines[k]))) return false;
    }
    return true;
}
