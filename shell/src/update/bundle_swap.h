// Putting a new application bundle in place of the installed one. The exchange-or-move steps are
// portable; the primitives beneath them (an atomic exchange of two paths, finding the running
// program) come from the platform backend
// (platform/linux/bundle_swap_linux.cpp). Blocking; runs on a background thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "util/result.h"

namespace tarnwick::update {

// Path moves answer 0 or an errno value, so the steps can tell "no permission" from other causes.
struct PathMoves {
    std::function<int(const std::filesystem::path&, const std::filesystem::path&)> exchange;
    // Moves `from` to `to`; `to` must not exist or be an empty folder.
    std::function<int(const std::filesystem::path&, const std::filesystem::path&)> rename;
};

struct SwapOutcome {
    enum class Status { kDone, kPermissionDenied, kFailed };
    Status status = Status::kDone;
    std::string message;  // for kFailed: the text to show, naming where the old bundle was left
};

// Exchanges `staged` (the unpacked new bundle, beside the installed one) with `bundle`; if the
// exchange fails for a reason other than permission, moves the installed bundle aside, moves the
// new one in and moves the old one back should that fail. On success the old copy is removed.
SwapOutcome swap_bundle(const std::filesystem::path& staged, const std::filesystem::path& bundle,
                        const PathMoves& moves);

// --- platform backend -----------------------------------------------------------------------

PathMoves native_path_moves();

// The absolute path of the program this process runs.
Result<std::filesystem::path> running_program_path();

}  // namespace tarnwick::update
