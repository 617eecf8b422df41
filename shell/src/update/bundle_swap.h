// Putting a new application bundle in place of the installed one, in one atomic exchange or not
// at all. The primitives beneath it (the exchange of two paths, finding the running program) come
// from the platform backend
// (platform/linux/bundle_swap_linux.cpp). Blocking; runs on a background thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "util/result.h"

namespace tarnwick::update {

// Path moves answer 0 or an errno value, so the steps can tell "no permission" from other causes.
struct PathMoves {
    // Exchanges two existing paths atomically: either both have their new contents or neither.
    // The first path's tree is on disk before the exchange, and the exchange before it answers 0,
    // so a power cut never leaves a bundle whose files were not yet written.
    std::function<int(const std::filesystem::path&, const std::filesystem::path&)> exchange;
};

struct SwapOutcome {
    enum class Status { kDone, kPermissionDenied, kFailed };
    Status status = Status::kDone;
    std::string message;  // for kFailed: the text to show
};

// Exchanges `staged` (the unpacked new bundle, beside the installed one) with `bundle` and removes
// the old copy. Where the file system cannot exchange atomically it fails and changes nothing:
// there is no way of moving one folder out and the other in that a stop between the two could not
// leave without any bundle.
SwapOutcome swap_bundle(const std::filesystem::path& staged, const std::filesystem::path& bundle,
                        const PathMoves& moves);

// --- platform backend -----------------------------------------------------------------------

PathMoves native_path_moves();

// The absolute path of the program this process runs.
Result<std::filesystem::path> running_program_path();

}  // namespace tarnwick::update
