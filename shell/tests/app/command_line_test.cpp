#include "app/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarnwick {
namespace {

TEST(CommandLine, SmokeTestSwitchMatchesExactlyAnywhereAfterTheProgram) {
    struct Case {
        std::vector<const char*> argv;
        bool smoke;
    };
    const Case cases[] = {
        {{"tarnwick-hq", "--smoke-test"}, true},
        {{"tarnwick-hq", "--other", "--smoke-test", "x"}, true},
        {{"tarnwick-hq"}, false},
        {{"tarnwick-hq", "--smoke-test=1"}, false},
        {{"tarnwick-hq", "--Smoke-Test"}, false},
        {{"tarnwick-hq", "--smoke-test "}, false},
        {{"tarnwick-hq", "-smoke-test"}, false},
        {{"--smoke-test"}, false},  // the program's own name is not an argument
        {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(has_smoke_test_switch(c.argv), c.smoke)
            << (c.argv.size() > 1 ? c.argv[1] : "(none)");
    }
}

}  // namespace
}  // namespace tarnwick
