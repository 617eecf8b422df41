/*
 * Writes and reads whole files in binary mode, reporting file errors through the return value.
 */
#include "app/data_file.h"

#include <fstream>
#include <sstream>
#include <system_error>

namespace tarnwick {

bool replace_file(const std::filesystem::path& file, std::string_view text) {
    std::error_code error;
    // Not checked here: without the folder the temporary file cannot open, and the flush below
    // fails.
    std::filesystem::create_directories(file.parent_path(), error);
    const auto temporary = std::filesystem::path(file).concat(".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) return false;
    }
    std::filesystem::rename(temporary, file, error);
    return !error;
}

std::optional<std::string> read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    // An empty file sets failbit on `text` only, so it yields an empty string.
    text << in.rdbuf();
    return text.str();
}

}  // namespace tarnwick
