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

// `platform_keys` in order of preference ("linux-x86_64-app", then "linux-x86_64"); the first key
// present in "platforms" wins. Without "platforms", url and signature sit at the top level.
Result<UpdateManifest> parse_update_manifest(std::string_view body,
                                             const std::vector<std::string>& platform_keys);

// RFC 3339 date-time ("2026-11-02T09:30:00Z", "2026-11-02T18:30:00.5+09:00").
bool is_rfc3339_date_time(std::string_view text);

}  // namespace tarnwick::update
