/*
 * Parses version texts into SemVer values, orders those values and writes them out as text again.
 * The parser peels a text from its right end, build metadata first, then the pre-release, until
 * three plain numbers are left. Ordering works on parsed values alone, and the questions of
 * whether two texts name one release, or whether one version may replace another, are answered on
 * top of it. The parser refuses a leading "v", so a text that may carry one has to go through
 * strip_leading_v first.
 */
#include "update/semver.h"

#include <algorithm>
#include <charconv>

namespace tarnwick::update {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// The empty text has to be ruled out by hand, because std::all_of is true for an empty range.
bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), is_digit);
}

// "0" passes, while "", "01" and "+1" do not. A number too large for 64 bits makes std::from_chars
// report an error, so 18446744073709551616 is refused instead of wrapping round to 0.
std::optional<std::uint64_t> parse_number(std::string_view s) {
    if (!all_digits(s) || (s.size() > 1 && s[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) {
        return std::nullopt;
    }
    return value;
}

// Empty parts are kept, so "1..2" gives "1", "" and "2", and an empty text gives one empty part;
// that is how the callers notice misplaced separators. The parts are views into `s` and live no
// longer than its text.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t pos = s.find(sep, start);
        parts.push_back(
            s.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
        if (pos == std::string_view::npos) {
            break;
        }
        start = pos + 1;
    }
    return parts;
}

// The flag is set for pre-releases and clear for build metadata: "1.0.0-01" is refused, "1.0.0+01"
// is accepted. An identifier such as "0a" passes either way, since it is not a number.
bool valid_identifiers(std::string_view s, bool numeric_without_leading_zero) {
    for (std::string_view id : split(s, '.')) {
        if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) {
            return false;
        }
        if (numeric_without_leading_zero && all_digits(id) && id.size() > 1 && id[0] == '0') {
            return false;
        }
    }
    return true;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
    const bool a_num = all_digits(a);
    const bool b_num = all_digits(b);
    if (a_num && b_num) {
        // Numeric identifiers have no leading zeros, so length decides before the digits do; this
        // also orders numbers too long for any integer type.
        if (a.size() != b.size()) {
            return a.size() <=> b.size();
        }
        return a.compare(b) <=> 0;
    }
    // A number sorts before a text, so 1.0.0-1 comes before 1.0.0-alpha.
    if (a_num != b_num) {
        return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer version;
    std::string_view core = text;
    // The build part has to go first because it may contain "-" itself: in "1.0.0+a-b" a search
    // for the dash would otherwise find a pre-release "b". A second "+" is no identifier character
    // and fails the check.
    if (auto plus = core.find('+'); plus != std::string_view::npos) {
        std::string_view build = core.substr(plus + 1);
        if (!valid_identifiers(build, false)) {
            return std::nullopt;
        }
        version.build = std::string(build);
        core = core.substr(0, plus);
    }
    // Only the first dash separates; later ones belong to the identifiers, so "1.0.0-rc-1" has the
    // single identifier "rc-1".
    if (auto dash = core.find('-'); dash != std::string_view::npos) {
        std::string_view pre = core.substr(dash + 1);
        if (!valid_identifiers(pre, true)) {
            return std::nullopt;
        }
        for (std::string_view id : split(pre, '.')) {
            version.pre_release.emplace_back(id);
        }
        core = core.substr(0, dash);
    }
    auto numbers = split(core, '.');
    if (numbers.size() != 3) {
        return std::nullopt;
    }
    auto major = parse_number(numbers[0]);
    auto minor = parse_number(numbers[1]);
    auto patch = parse_number(numbers[2]);
    if (!major || !minor || !patch) {
        return std::nullopt;
    }
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

std::string_view strip_leading_v(std::string_view text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] == 'v') {
        ++n;
    }
    return text.substr(n);
}

std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b) {
    // nullptr stands for the literal zero an ordering is compared with, so the test reads "the two
    // differ" and the first differing field decides.
    if (auto c = a.major <=> b.major; c != nullptr) {
        return c;
    }
    if (auto c = a.minor <=> b.minor; c != nullptr) {
        return c;
    }
    if (auto c = a.patch <=> b.patch; c != nullptr) {
        return c;
    }
    // This has to come before the comparison by length at the end, which would put a release,
    // having no identifiers, below its own pre-releases.
    if (a.pre_release.empty() != b.pre_release.empty()) {
        return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != nullptr) {
            return c;
        }
    }
    // All shared identifiers are equal, so the longer list is the newer one: 1.0.0-alpha sorts
    // before 1.0.0-alpha.1.
    return a.pre_release.size() <=> b.pre_release.size();
}

std::string to_string(const SemVer& version) {
    std::string out = std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                      std::to_string(version.patch);
    for (std::size_t i = 0; i < version.pre_release.size(); ++i) {
        out += (i == 0 ? "-" : ".") + version.pre_release[i];
    }
    if (!version.build.empty()) {
        out += "+" + version.build;
    }
    return out;
}

bool same_release(std::string_view a, std::string_view b) {
    a = strip_leading_v(a);
    b = strip_leading_v(b);
    const auto first = parse_semver(a);
    const auto second = parse_semver(b);
    // If only one side parses, the texts are compared as they stand after stripping, so "1.0" and
    // "1.0.0" count as different releases.
    return first && second ? compare_precedence(*first, *second) == nullptr : a == b;
}

// With 1.0.0 installed, 1.1.0-rc.1 is newer but refused; with 1.0.0-rc.1 installed, both 1.0.0 and
// 1.1.0-rc.1 are accepted. Equal versions fail the first test.
bool offered_over(const SemVer& offered, const SemVer& installed) {
    return std::is_gt(compare_precedence(offered, installed)) &&
           (offered.pre_release.empty() || !installed.pre_release.empty());
}

}  // namespace tarnwick::update
