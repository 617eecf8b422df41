// Unpacking an update package (a gzip tar holding one bundle folder) with libarchive, refusing
// anything that could write or point outside the destination. Blocking; runs on a background
// thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "util/result.h"

namespace tarnwick::update {

// Unpacks the archive's one top-level folder so that its contents become the contents of
// `destination`, an existing empty folder. Refuses absolute paths, ".." elements, links that
// point outside, device, FIFO and socket entries, and entries beside the top-level folder. On
// failure `destination` may hold a partial tree; the caller removes it.
Result<void> unpack_bundle(std::span<const std::uint8_t> package,
                           const std::filesystem::path& destination);

// True when following `target` from the folder `from` (relative to `root`, free of links), link
// by link as the kernel would, never leaves `root`. Absolute targets never stay inside.
bool link_stays_inside(const std::filesystem::path& root, const std::filesystem::path& from,
                       std::string_view target);

}  // namespace tarnwick::update
