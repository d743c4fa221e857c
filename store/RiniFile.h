#pragma once
// The rini text format: a tagged block ("<vask name=rini>" ... "</vask>")
// holding sections, key lines, plain lines and ';' comments. Sections may be
// looked up under a path of enclosing sections joined by '$'.
//
// 8-bit files are GBK text (Read, Write, IsValid); ReadW reads the same format
// from UTF-16LE files in 2-byte units, skipping a leading byte-order mark.
#include <memory>
#include <mutex>

#include "store/SettingWeb.h"

class RiniFile : public SettingWeb {
public:
    // `path` is resolved against the program folder; see SettingWeb for `mode`.
    RiniFile(const char* path, const char* mode);

    // True when the file has an opening tag.
    bool IsValid() override;
    // Reads the value of `key` in `section` (or, with a null key, the
    // section's plain lines, each followed by '\n') into out. Answers true when
    // found; otherwise out holds `defaultText` (its first line, trailing blanks
    // cut) and the answer is false. out is always zero-terminated and cut to
    // outSize units.
    bool Read(const char* section, const char* key, char* out, std::size_t outSize, const char* defaultText,
              const char* sectionPath) override;
    bool ReadW(const char16_t* section, const char16_t* key, char16_t* out, std::size_t outSize,
               const char16_t* defaultText, const char16_t* sectionPath) override;
    // Writes key=value (a plain line for a null value) into the section,
    // creating the tags, path levels and section as needed. `keys` may hold
    // several keys separated by '\n', each written with the same value.
    // Answers false when nothing could be written: a read-only store, a failed
    // rewrite, or a name or value that would break the line structure (a CR or
    // LF anywhere, '=' in a key, ']' in a section name, a key line longer than
    // 1023 bytes).
    bool Write(const char* section, const char* keys, const char* value, const char* sectionPath) override;

private:
    // The file's text split into lines, as last read. A language file answers
    // hundreds of lookups while the windows are built; it is split again
    // only when the file's bytes differ from the ones it was split from.
    struct SplitText;
    std::shared_ptr<const SplitText> Split(std::string bytes, bool wide);

    std::mutex splitMutex_;
    std::shared_ptr<const SplitText> narrow_;
    std::shared_ptr<const SplitText> wide_;
};
