#include "update/bundle_swap.h"

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

bool is_permission(int error) { return error == EACCES || error == EPERM; }

std::string describe(int error) { return std::generic_category().message(error); }

fs::path aside_path(const fs::path& bundle) {
    std::random_device random;
    const auto tag = std::to_string(random()) + std::to_string(random());
    return bundle.parent_path() / ("." + bundle.filename().string() + ".old-" + tag);
}

}  // namespace

SwapOutcome swap_bundle(const fs::path& staged, const fs::path& bundle, const PathMoves& moves) {
    std::error_code ignored;
    const int exchanged = moves.exchange(staged, bundle);
    if (exchanged == 0) {
        // `staged` now holds the old bundle; a copy left behind costs space, not correctness.
        fs::remove_all(staged, ignored);
        return {};
    }
    if (is_permission(exchanged)) {
        return {SwapOutcome::Status::kPermissionDenied, {}};
    }

    const fs::path aside = aside_path(bundle);
    if (const int moved = moves.rename(bundle, aside); moved != 0) {
        if (is_permission(moved)) {
            return {SwapOutcome::Status::kPermissionDenied, {}};
        }
        return {SwapOutcome::Status::kFailed,
                "Could not move the installed version aside: " + describe(moved)};
    }
    if (const int placed = moves.rename(staged, bundle); placed != 0) {
        if (const int restored = moves.rename(aside, bundle); restored != 0) {
            return {SwapOutcome::Status::kFailed,
                    "Could not put the new version in place (" + describe(placed) +
                        ") nor move the previous version back (" + describe(restored) +
                        "); the previous version was left at " + aside.string()};
        }
        return {SwapOutcome::Status::kFailed,
                "Could not put the new version in place: " + describe(placed) +
                    "; the previous version is still installed"};
    }
    fs::remove_all(aside, ignored);
    return {};
}

}  // namespace tarnwick::update
