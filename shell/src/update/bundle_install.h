// Installing a verified package over the running application's bundle: locate the bundle, unpack
// beside it, check the result, swap. Blocking; runs on a background thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "update/bundle_swap.h"
#include "update/privileged_install.h"
#include "util/result.h"

namespace tarnwick::update {

// How the installed copy came there, which decides what an update brings: a copy the Debian
// package installed is updated with the next .deb through dpkg, so dpkg goes on naming what is
// installed; any other copy with the bundle, swapped as a whole.
enum class InstallKind { kBundle, kDebianPackage };

struct BundleLocation {
    std::filesystem::path bundle;   // the folder that is replaced as a whole
    std::string program_name;       // "tarnwick-hq"
    std::filesystem::path program;  // <bundle>/bin/<program_name>, where a restart starts from
    InstallKind kind = InstallKind::kBundle;
};

// "app" or "deb": the bundle type of update manifests and endpoints for this kind of copy.
std::string_view bundle_type_of(InstallKind kind);

// A copy whose program dpkg lists as installed by a package is that package's. Only which package
// the program downloads depends on it: the installer helper asks dpkg again for itself.
InstallKind installed_kind(const std::filesystem::path& program);

// The program must run as `<bundle>/bin/<program>` from a folder of its own: a shared prefix
// such as /usr or ~/.local is never taken for the bundle, since replacing it would lose files
// that are not Tarnwick HQ's.
Result<BundleLocation> locate_bundle(const std::filesystem::path& program);

struct InstallTools {
    PathMoves moves;
    // Hands the whole install to the privileged helper; called only when permission was refused.
    std::function<Result<void>(const SignedPackage& package, const std::filesystem::path& bundle)>
        elevate;
};

InstallTools native_install_tools(const BundleLocation& location);

// An unpacked bundle at `staging` may replace `bundle` when it brings the program `program_name`
// and everything `bundle` holds at its top, since replacing the folder would lose the rest, and
// when that program starts here as `version` (startup_check.h).
Result<void> check_staged_bundle(const std::filesystem::path& staging,
                                 const std::filesystem::path& bundle, std::string_view program_name,
                                 std::string_view version);

// The running process keeps its old code; the new bundle is in place when this succeeds. On
// failure the installed bundle is untouched, or the text names where it was left. A packaged copy
// goes to the installer helper at once: only dpkg, with administrator rights, installs a .deb.
Result<void> install_bundle(const SignedPackage& package, const BundleLocation& location,
                            const InstallTools& tools);

}  // namespace tarnwick::update
