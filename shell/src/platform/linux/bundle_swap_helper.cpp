// tarnwick-hq-swap <staged-bundle> <installed-bundle>
// The bundle swap run through pkexec when the installed bundle's folder needs administrator
// rights. It takes both paths as arguments, never a command line to interpret; its one line on
// the standard error stream is the failure text the page shows.
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include "update/bundle_swap.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::update::SwapOutcome;

int refuse(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

bool plain_folder(const fs::path& path) {
    std::error_code ec;
    return path.is_absolute() && path == path.lexically_normal() &&
           fs::is_directory(fs::symlink_status(path, ec));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return refuse("usage: tarnwick-hq-swap <staged-bundle> <installed-bundle>");
    }
    const fs::path staged = argv[1];
    const fs::path bundle = argv[2];
    if (!plain_folder(staged) || !plain_folder(bundle) || staged == bundle) {
        return refuse("The installer helper was given invalid folders");
    }

    fs::path beside = staged;
    std::error_code ec;
    if (staged.parent_path() != bundle.parent_path()) {
        // Copied by this (privileged) process, so the new bundle gets the same protected ownership
        // as the folder it goes into, and the final step stays a rename within one file system.
        std::random_device random;
        beside = bundle.parent_path() /
                 ("." + bundle.filename().string() + ".new-" + std::to_string(random()));
        fs::copy(staged, beside, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (ec) {
            fs::remove_all(beside, ec);
            return refuse("Could not copy the update beside " + bundle.string() + ": " +
                          ec.message());
        }
    }
    const SwapOutcome outcome =
        tarnwick::update::swap_bundle(beside, bundle, tarnwick::update::native_path_moves());
    if (outcome.status == SwapOutcome::Status::kDone) {
        return 0;
    }
    if (beside != staged) {
        fs::remove_all(beside, ec);
    }
    if (outcome.status == SwapOutcome::Status::kPermissionDenied) {
        return refuse("Even with administrator rights the bundle folder " + bundle.string() +
                      " could not be changed");
    }
    return refuse(outcome.message);
}
