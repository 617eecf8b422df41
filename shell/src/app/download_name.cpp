#include "app/download_name.h"

#include <system_error>

namespace tarnwick {

namespace {

bool taken(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // A place that cannot be looked at is not offered as free either.
    if (error) return error != std::errc::no_such_file_or_directory;
    return status.type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::string safe_download_name(std::string_view suggested) {
    std::string name(suggested);
    for (char& c : name) {
        if (c == '/') c = '_';
    }
    name.erase(0, name.find_first_not_of('.'));
    return name.empty() ? "download" : name;
}

std::filesystem::path free_download_path(const std::filesystem::path& folder,
                                         const std::string& name) {
    if (!taken(folder / name)) return folder / name;
    const auto dot = name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string stem = has_extension ? name.substr(0, dot) : name;
    const std::string extension = has_extension ? name.substr(dot) : "";
    std::filesystem::path candidate;
    // Bounded for a folder that cannot be looked into: the last name tried is then returned,
    // and saving, which never replaces a file, fails there.
    for (int n = 2; n <= 10000; ++n) {
        std::string numbered = stem;
        numbered.append(" (").append(std::to_string(n)).append(")").append(extension);
        candidate = folder / numbered;
        if (!taken(candidate)) break;
    }
    return candidate;
}

}  // namespace tarnwick
