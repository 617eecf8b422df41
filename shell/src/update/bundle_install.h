// Installing a verified package over the running application's bundle: locate the bundle, unpack
// beside it, check the result, swap. Blocking; runs on a background thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "update/bundle_swap.h"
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
    // Runs the swap with administrator rights; called only when permission was refused.
    std::function<Result<void>(const std::filesystem::path& staged,
                               const std::filesystem::path& bundle)>
        elevate;
};

InstallTools native_install_tools(const BundleLocation& location);

// The running process keeps its old code; the new bundle is in place when this succeeds. On
// failure the installed bundle is untouched, or the text names where it was left. A bundle
// holding anything at its top that the package does not bring is refused, since replacing the
// folder would lose it.
Result<void> install_bundle(std::span<const std::uint8_t> package, const BundleLocation& location,
                            const InstallTools& tools);

}  // namespace tarnwick::update
