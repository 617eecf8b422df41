// libFuzzer target that proves the fuzz build stops at undefined behaviour: an input starting
// with "overflow" adds past the largest int. scripts/tests expects its run to fail with
// UndefinedBehaviorSanitizer's report, where a build that only prints the report would pass.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (!input.starts_with("overflow")) return 0;
    volatile int largest = std::numeric_limits<int>::max();
    volatile int sum = largest + static_cast<int>(input.size());
    return sum == 0 ? 1 : 0;
}
