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

struct BundleLocation {
    std::filesystem::path bundle;   // the folder that is replaced as a whole
    std::string program_name;       // "tarnwick-hq"
    std::filesystem::path program;  // <bundle>/bin/<program_name>, where a restart starts from
};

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
// and everything `bundle` holds at its top, since replacing the folder would lose the rest.
Result<void> check_staged_bundle(const std::filesystem::path& staging,
                                 const std::filesystem::path& bundle,
                                 std::string_view program_name);

// The running process keeps its old code; the new bundle is in place when this succeeds. On
// failure the installed bundle is untouched, or the text names where it was left.
Result<void> install_bundle(const SignedPackage& package, const BundleLocation& location,
                            const InstallTools& tools);

}  // namespace tarnwick::update
