// A copy installed by the Debian package is updated through dpkg, so the package database goes on
// naming what is installed: which package owns the installed bundle, and installing a signed .deb.
// Blocking; the program asks on its update thread, the helper during its run. Implemented by the
// platform backend (platform/linux/), which runs dpkg's own tools by absolute path with a fixed
// argument list, a clean environment and a time limit, never through a shell.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "update/privileged_install.h"
#include "util/result.h"

namespace tarnwick::update {

struct PackageDatabase {
    // dpkg's --root: the system's own database and files, or a throwaway root in tests.
    std::filesystem::path root = "/";
    // Far above any real run; a dpkg that hangs (a prompt nobody sees) must not hold the update
    // operation, and the prompt for administrator rights, for ever.
    std::chrono::seconds install_time_limit{600};
    std::chrono::seconds query_time_limit{60};
};

// The package dpkg lists as the owner of `file` (a path below the database's root), or none when
// no package owns it or dpkg is not installed. Several owners come back as dpkg lists them
// ("a, b"), without architecture qualifiers.
Result<std::optional<std::string>> owning_package(const std::filesystem::path& file,
                                                  const PackageDatabase& database);

// The helper's side: verifies the package exactly as a bundle (signature with the helper's own
// key, signed version, newer than the installed one), checks that the .deb is the helper's own
// package at the announced version and that the program it brings starts (startup_check.h), and
// installs it with dpkg -i from a staging folder only the helper can write. On a refusal nothing
// is installed. When dpkg fails or is stopped, what it was
// doing is done once more; dpkg's failure is passed on with its output and, where its database
// is still not whole, the exact command that repairs it. dpkg's output goes to a file of its own,
// so it runs to its end even when the helper is killed; `update_lock` (acquire_update_lock's)
// stays held by dpkg until then.
Result<void> install_signed_debian_package(const SignedPackage& package,
                                           const HelperIdentity& helper,
                                           const std::filesystem::path& bundle,
                                           const PackageDatabase& database, int update_lock = -1);

}  // namespace tarnwick::update
