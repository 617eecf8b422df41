/*
 * Runs time_limit over JSON argument objects and checks which limit it picks, given 15 seconds as
 * the operation's own.
 */
#include "bridge/update_operations.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using std::chrono::milliseconds;

TEST(UpdateTimeLimit, StaysInASaneRangeAndFallsBackToTheOperationsOwn) {
    const milliseconds own{15000};
    // Fractions are dropped: 1.9 gives 1 ms, while 0.5 leaves no whole millisecond and gets own.
    // The last two integers are the int64 and uint64 maximums.
    const std::pair<const char*, milliseconds> cases[] = {
        {R"({"timeoutMs":180000})", milliseconds(180000)},
        {R"({"timeoutMs":1.9})", milliseconds(1)},
        {R"({})", own},
        {R"({"timeoutMs":0})", own},
        {R"({"timeoutMs":-1})", own},
        {R"({"timeoutMs":0.5})", own},
        {R"({"timeoutMs":-1e300})", own},
        {R"({"timeoutMs":1e300})", kLongestTimeLimit},
        {R"({"timeoutMs":9223372036854775807})", kLongestTimeLimit},
        {R"({"timeoutMs":18446744073709551615})", kLongestTimeLimit},
    };
    for (const auto& [args, expected] : cases) {
        EXPECT_EQ(time_limit(Json::parse(args), own), expected) << args;
    }
}

}  // namespace
}  // namespace tarnwick
