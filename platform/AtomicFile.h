#pragma once
// Replaces a file's whole contents so that readers see either the old or the
// new file, never a half-written one: the bytes go to a temporary file in the
// same folder, are flushed to the disk and renamed over the target.
#include <filesystem>
#include <string_view>

// Whether the new contents reach the disk before the rename: always for a
// file that has to outlive a crash; a scratch file that is read once and
// removed within the same run has no use for the wait.
enum class FileDurability { Flushed, Scratch };

// Writes `bytes` as the new contents of `target` (created when missing; its
// folder must exist). A symbolic link is followed, so the file it names is
// replaced and the link stays. An existing file keeps its permission bits.
// Answers false, leaving the target as it was, when any step fails.
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes,
                         FileDurability durability = FileDurability::Flushed);
