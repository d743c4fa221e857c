#pragma once
// Replaces a file's whole contents so that readers see either the old or the
// new file, never a half-written one: the bytes go to a temporary file in the
// same folder, are flushed to the disk and renamed over the target.
#include <filesystem>
#include <string_view>

// Writes `bytes` as the new contents of `target` (created when missing; its
// folder must exist). A symbolic link is followed, so the file it names is
// replaced and the link stays. An existing file keeps its permission bits.
// Answers false, leaving the target as it was, when any step fails.
bool ReplaceFileContents(const std::filesystem::path& target, std::string_view bytes);
