// libFuzzer target: semantic-version reading and ordering never crash, and what is read writes
// back to the same text and orders consistently against a second version.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/semver.h"

using tarnwick::update::compare_precedence;
using tarnwick::update::parse_semver;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string_view first = input.substr(0, split);
    const std::string_view second =
        split == std::string_view::npos ? std::string_view() : input.substr(split + 1);
    const auto a = parse_semver(first);
    const auto b = parse_semver(second);
    if (a) {
        if (tarnwick::update::to_string(*a) != first) std::abort();
        if (compare_precedence(*a, *a) != 0) std::abort();
    }
    if (a && b) {
        const auto ab = compare_precedence(*a, *b);
        const auto ba = compare_precedence(*b, *a);
        if ((ab < 0) != (ba > 0) || (ab == 0) != (ba == 0)) std::abort();
    }
    return 0;
}
