// libFuzzer target: any body the update server could send is either refused with a text or read
// into a manifest whose version, package address and signature are all usable.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/update_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const auto manifest = tarnwick::update::parse_update_manifest(
        body, tarnwick::update::package_choice("linux", "x86_64", "app"));
    if (!manifest.ok()) {
        if (manifest.error().empty()) std::abort();
        return 0;
    }
    if (!tarnwick::update::parse_semver(manifest->version)) std::abort();
    if (manifest->url.empty() || manifest->signature.empty()) std::abort();
    if (manifest->pub_date && !tarnwick::update::is_rfc3339_date_time(*manifest->pub_date)) {
        std::abort();
    }
    return 0;
}
