#include "update/bundle_swap.h"

#include <cerrno>
#include <system_error>

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

bool is_permission(int error) { return error == EACCES || error == EPERM; }

// renameat2 answers EINVAL where the file system has no exchange, ENOSYS where the kernel has
// no renameat2 at all.
bool is_unsupported(int error) { return error == EINVAL || error == ENOSYS; }

}  // namespace

SwapOutcome swap_bundle(const fs::path& staged, const fs::path& bundle, const PathMoves& moves) {
    const int exchanged = moves.exchange(staged, bundle);
    if (exchanged == 0) {
        // `staged` now holds the old bundle. A copy left here by a kill is removed by the next
        // install's helper.
        std::error_code ignored;
        fs::remove_all(staged, ignored);
        return {};
    }
    if (is_permission(exchanged)) {
        return {SwapOutcome::Status::kPermissionDenied, {}};
    }
    // Two renames instead would leave no bundle at all if the program were stopped between them.
    if (is_unsupported(exchanged)) {
        return {SwapOutcome::Status::kFailed,
                "The file system of " + bundle.parent_path().string() +
                    " cannot exchange two folders in one step, so the update was not installed; "
                    "the installed version is unchanged"};
    }
    return {SwapOutcome::Status::kFailed, "Could not put the new version in place: " +
                                              std::generic_category().message(exchanged) +
                                              "; the installed version is unchanged"};
}

}  // namespace tarnwick::update
