// Installing an update with administrator rights. The program only hands the signed package to
// the installer helper (tarnwick-hq-swap, started through pkexec) and trusts it with nothing else:
// the helper verifies the signature itself with the key compiled into it, unpacks into a staging
// folder only it can write, and replaces only the bundle it belongs to. Blocking; the program's
// side runs on a background thread, the helper's side is the helper's whole run. Both sides are
// implemented by the platform backend (platform/linux/), the helper's on POSIX owners and modes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "update/bundle_swap.h"
#include "util/result.h"

namespace tarnwick::update {

// Far above any real release; nobody can make the helper hold more than this in memory, and the
// program downloads no larger package, which the helper would refuse.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{1} << 30;

struct SignedPackage {
    std::span<const std::uint8_t> bytes;
    std::string_view signature;  // Base64 of the .minisig text, as the manifest carries it
    std::string_view version;    // the version the update server announced
};

// What the helper knows of its own, fixed when it is built.
struct HelperIdentity {
    std::string_view public_key;         // Base64 of the minisign public key file
    std::string_view installed_version;  // its own: only a newer release replaces it
    std::string_view program_name;       // "tarnwick-hq", which the package must bring
    std::string_view package_name;       // "tarnwick-hq", the Debian package it comes in
    std::string_view platform;           // "linux-x86_64": signatures name it with the kind
};

struct StagedBundle {
    std::filesystem::path folder;
    std::array<std::uint8_t, 32> digest{};  // of the tree as unpacked from the verified bytes
};

// The helper's first step: what its caller hands it through pkexec is reset before anything
// else, since pkexec resets none of it and dpkg inherits it all. Signal dispositions go back to
// their defaults and the mask is emptied (an ignored SIGCHLD would make every tool look as if it
// had succeeded), except SIGPIPE, ignored so that a caller gone away cannot end the run half way;
// resource limits are lifted (a file-size limit kills dpkg while it unpacks); the run leaves the
// caller's terminal and session (a ^C there no longer reaches it), the working folder and every
// inherited descriptor but the standard three.
Result<void> take_over_process_state();

// The exclusive lock of the helper's runs for the folder that holds `bundle`, held until the
// process ends (and by dpkg while it runs): a second run at the same time would sweep the first
// one's staging as stale. Answers the descriptor that holds it.
Result<int> acquire_update_lock(const std::filesystem::path& bundle);

// The one folder the helper at `helper` (its own /proc/self/exe) may replace: the bundle above
// its bin/.
Result<std::filesystem::path> bundle_of_helper(const std::filesystem::path& helper);

// Refuses a bundle any of whose parent folders, up to the root, is owned by another user than
// root or the helper's own, or is writable by group or others: whoever could change one of them
// could put another folder where the helper is about to install, or remove what it checked.
Result<void> check_bundle_parents(const std::filesystem::path& bundle);

// Removes what a stopped earlier run left beside `bundle`: its staging folders and old copies
// (".<bundle>.new-*", ".<bundle>.old-*") that this process's user made. Anyone else's are left.
// Call it only once check_bundle_parents has passed, so nobody else can change those folders.
void remove_stale_copies(const std::filesystem::path& bundle);

// The signature with the helper's own key, the version and the platform it names ("<platform>-"
// `bundle_type`: "app" for a bundle, "deb" for dpkg's package) and that this version may replace
// the installed one: what every package must pass before the helper does anything with it.
Result<void> check_signed_package(const SignedPackage& package, const HelperIdentity& helper,
                                  std::string_view bundle_type);

// A fresh folder beside `bundle` that only this process's user can enter, named as
// remove_stale_copies recognises it.
Result<std::filesystem::path> make_staging_folder(const std::filesystem::path& bundle);

// Verifies the package (signature, signed version, newer than the installed one), then unpacks it
// into a fresh staging folder beside `bundle` that nobody but this process's user can write, and
// checks that it can replace `bundle` and that its program starts (startup_check.h). On failure
// nothing is left behind.
Result<StagedBundle> stage_signed_package(const SignedPackage& package,
                                          const HelperIdentity& helper,
                                          const std::filesystem::path& bundle);

// Puts the staged tree in place of `bundle`, unless it changed since it was staged or became
// writable by anyone else; then it is removed and the installed bundle is left as it was.
Result<void> commit_staged_bundle(const StagedBundle& staged, const std::filesystem::path& bundle,
                                  const PathMoves& moves);

// --- platform backend -----------------------------------------------------------------------

// `launcher` (pkexec) starts `helper` with its arguments given one by one; no shell parses them.
struct ElevatedInstall {
    std::filesystem::path launcher;
    std::filesystem::path helper;
};

// pkexec and `<bundle>/bin/tarnwick-hq-swap` on Linux.
ElevatedInstall default_elevated_install(const std::filesystem::path& bundle);

// Runs `helper <bundle> <version> <signature>` through the launcher with the package on its
// standard input. A refused or cancelled prompt fails; the helper's failure text is passed on.
Result<void> install_elevated(const SignedPackage& package, const std::filesystem::path& bundle,
                              const ElevatedInstall& how);

}  // namespace tarnwick::update
