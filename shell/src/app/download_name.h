// Where a file the page offers as a download is saved: in the user's download folder, under the
// name the page gave it, made a plain visible file name that replaces nothing already there.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tarnwick {

// The page's name without folder parts or leading dots (a hidden file, or ".."); "download"
// when nothing is left.
std::string safe_download_name(std::string_view suggested);

// `folder`/`name`, or, when that is taken, the first free of "name (2).ext", "name (3).ext" …
// A dangling symbolic link counts as taken: saving through it would write elsewhere. The name
// is only proposed: the file is created refusing to replace one made in between.
std::filesystem::path free_download_path(const std::filesystem::path& folder,
                                         const std::string& name);

}  // namespace tarnwick
