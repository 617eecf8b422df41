// Semantic versions (major.minor.patch, optional pre-release and build metadata) and their order.
// Pure functions on plain values; callable from any thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::update {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
    std::string build;                     // kept for display, never compared
};

// Strict SemVer 2.0.0: no leading zeros in numbers, no empty identifiers, no leading "v".
std::optional<SemVer> parse_semver(std::string_view text);

// Release manifests and signatures write versions as "v1.0.1" or even "vv1.0.1".
std::string_view strip_leading_v(std::string_view text);

// Precedence order: a pre-release sorts before its release, identifiers compare numerically when
// both are numbers, and build metadata never takes part.
std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

std::string to_string(const SemVer& version);

// Whether two version texts name the same release: leading "v"s and build metadata aside, or,
// where either is not a semantic version, as the same text.
bool same_release(std::string_view a, std::string_view b);

// Whether `offered` may replace `installed`: newer in precedence order, and a pre-release only
// over a pre-release, so a signed pre-release never reaches a copy that runs a release.
bool offered_over(const SemVer& offered, const SemVer& installed);

}  // namespace tarnwick::update
