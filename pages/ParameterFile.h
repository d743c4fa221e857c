#pragma once
// Parameter files (*.cfg): the radio's parameters as 8-bit text lines, one
// parameter a line: a keyword, then each value preceded by one space.
//
// Two variants: the terminal variant carries the few parameters of the 4720K
// terminal, the full variant every parameter of the byte-frame models. Lines
// are written in a fixed order; on reading the order does not matter, a later
// line for the same keyword wins and unknown keywords are ignored. A value
// ends at the next space, so a text holding a space comes back cut there.
//
// The network password is never written: its line goes out with an empty
// value, and on reading an empty password keeps the one the record holds, so a
// file read back does not wipe it. A password in an older file is still taken.
// Line breaks inside a text value are written as spaces, so that a value can
// never add a line of its own.
//
// This unit has no window code: the model pages run the file dialogs and the
// status lines and call Export/Import here. The file goes through the line-file
// store object of the serial library (GetRemoteLogSystemService).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "device/record/DeviceData.h"

enum class ParameterFileVariant {
    Terminal,  // the 4720K terminal's page
    Full,      // the byte-frame models' page
};

// The lines of a file, in the order written, without line ends.
std::vector<std::string> FormatParameterFile(ParameterFileVariant variant, const DeviceParameters& parameters,
                                             const ModelCapabilities& capabilities);

// What one line did to the record.
enum class ParameterLineResult {
    Applied,     // a known keyword: its field was set (or deliberately kept)
    Skipped,     // a known keyword that this variant or the model does not take
    Ignored,     // an empty line or an unknown keyword
    OutOfRange,  // a channel count that no radio can hold: nothing changed
    NotANumber,  // a number field holds something else: nothing changed
};

// Applies one line (without its line end) to the record.
ParameterLineResult ApplyParameterLine(ParameterFileVariant variant, std::string_view line,
                                       DeviceParameters& parameters, const ModelCapabilities& capabilities);

// The most channels a file may set: what the terminal holds, and what one
// channel-list write of the byte-frame models can carry.
inline constexpr int kMaxTerminalFileChannels = 99;
inline constexpr int kMaxFullFileChannels = (0xFFFF - 4) / 9;

enum class ParameterFileStatus {
    Ok,
    NoFile,      // no line-file object for the path (or the path names another kind of store)
    WriteFailed, // a line or the final replace failed: the target is as it was
    ReadFailed,  // the file cannot be opened for reading
    Invalid,     // not a parameter file, a number field that is no number, or a
                 // value no radio can hold
};

// What is wrong with a file that was refused, for the operator's status line.
enum class ParameterFileFault {
    None,
    OwnStoreName,         // NoFile: the name's extension belongs to a store of the program's own
    NotANumber,           // Invalid: a number field of `line` holds something else
    ChannelCountOutOfRange, // Invalid: `line` sets `value` channels, more than `limit` or below 0
    CurrentChannelNotListed, // Invalid: `line` makes `value` current, the file has `limit` channels
    NoParameterLine,      // Invalid: not one line of the file is a parameter
    LineTooLong,          // ReadFailed: `line` runs on past the line limit
    Unreadable,           // ReadFailed: the file cannot be read
};

struct ParameterFileResult {
    ParameterFileStatus status = ParameterFileStatus::Ok;
    std::size_t line = 0;  // Invalid: the offending line (1-based), 0 when the whole file
    std::size_t linesApplied = 0;  // export: lines written; import: lines that set a field
    ParameterFileFault fault = ParameterFileFault::None;
    std::string keyword;   // the offending line's keyword; OwnStoreName: the extension
    long long value = 0;
    long long limit = 0;
    // NoFile, WriteFailed, ReadFailed: the system's error number of the
    // failure (no such folder, no permission to write in it, ...); 0 when the
    // system reported none.
    int error = 0;
    bool ok() const { return status == ParameterFileStatus::Ok; }
};

// Writes the record's lines to `path` (native path, taken as it is). The file
// then holds exactly these lines; on any failure it stays as it was. A path
// that names something other than a regular file is never replaced.
ParameterFileResult ExportParameterFile(const std::string& path, ParameterFileVariant variant,
                                        const DeviceParameters& parameters, const ModelCapabilities& capabilities);

// Reads `path` into the record. The record changes only when the whole file
// was read and is a parameter file (at least one known keyword, every number
// field a number, every channel count in range, and a current channel it
// names among its channels); otherwise it stays exactly as it was. Only a regular file is read: a FIFO, a device or a folder is
// refused (ReadFailed) without waiting.
//
// Channel lines carry the entry's place in the list (export writes it, import
// takes the number as the place), so a file read back never moves a channel.
ParameterFileResult ImportParameterFile(const std::string& path, ParameterFileVariant variant,
                                        DeviceParameters& parameters, const ModelCapabilities& capabilities);

// The file name the save dialog proposes: "R250" for the terminal; for the
// byte-frame models "UI-VX3" in edition 5, else the model's display name.
std::u16string DefaultParameterFileName(ParameterFileVariant variant, const DeviceData& data);

// Decimal text to a number as the file reader takes it: leading blanks
// skipped, an optional sign, the digits up to the first non-digit; 0 without
// digits; clamped to the 32-bit range.
std::int32_t ParameterFileNumber(std::string_view text);
// True when a number field's text is a number: an optional sign and decimal
// digits (blanks or tabs around them allowed) within the signed 32-bit range,
// or nothing at all (a missing value reads as 0).
bool IsParameterFileNumber(std::string_view text);
