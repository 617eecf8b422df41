// Small files in the program's per-user data folder (window state, notification permission).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// Creates the folder if needed and writes through a temporary file and a rename, so a crash
// mid-write keeps the old content.
bool replace_file(const std::filesystem::path& file, std::string_view text);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& file);

}  // namespace tarnwick
