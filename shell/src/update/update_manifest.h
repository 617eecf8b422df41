// The update manifest served at the update endpoint, parsed once into a plain record with the
// package chosen for this platform. Pure functions; callable from any thread.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/semver.h"
#include "util/result.h"

namespace tarnwick::update {

// nlohmann::json's special members are not noexcept, which the check cannot see through.
struct UpdateManifest {   // NOLINT(bugprone-exception-escape)
    std::string version;  // as announced, leading "v"s removed
    SemVer semver;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::string url;        // of the package for this platform
    std::string signature;  // Base64 of the whole minisign signature text
    nlohmann::json raw;     // the manifest as received
};

// Which of the manifest's packages this copy installs.
struct PackageChoice {
    std::vector<std::string> platform_keys;  // in order of preference; the first present wins
    bool top_level = true;  // a manifest without "platforms" names it at the top level
};

// "<target>-<arch>-<bundle_type>", then for the bundle ("app") the plain "<target>-<arch>" and the
// top level, which name the bundle in manifests that know no other kind. A package ("deb") has no
// fallback: a bundle swapped over a packaged copy is what leaves dpkg's database untrue.
PackageChoice package_choice(std::string_view target, std::string_view arch,
                             std::string_view bundle_type);

Result<UpdateManifest> parse_update_manifest(std::string_view body, const PackageChoice& choice);

// RFC 3339 date-time ("2026-11-02T09:30:00Z", "2026-11-02T18:30:00.5+09:00").
bool is_rfc3339_date_time(std::string_view text);

}  // namespace tarnwick::update
