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
        EXPECT_EQ(has_switch(c.argv, kSmokeTestSwitch), c.smoke)
            << (c.argv.size() > 1 ? c.argv[1] : "(none)");
    }
}

TEST(CommandLine, VersionNamesTheDemoCredentialsABuildTrusts) {
    const ProductIdentity product{.name = "Tarnwick HQ", .version = "1.2.3", .identifier = "x"};
    const std::string key_line =
        "This build trusts the demo update key of the machine that built it: for development and "
        "tests only.\n";
    const std::string cert_line =
        "This build trusts the demo server certificate of the machine that built it: for "
        "development and tests only.\n";
    struct Case {
        bool demo_key;
        bool demo_certificate;
        std::string text;
    };
    const Case cases[] = {
        {false, false, "Tarnwick HQ 1.2.3\n"},
        {true, false, "Tarnwick HQ 1.2.3\n" + key_line},
        {false, true, "Tarnwick HQ 1.2.3\n" + cert_line},
        {true, true, "Tarnwick HQ 1.2.3\n" + key_line + cert_line},
    };
    for (const auto& c : cases) {
        const UpdateConfig updates{.endpoint = "https://x/latest.json",
                                   .public_key = "k",
                                   .trusted_certificate = "",
                                   .demo_key = c.demo_key,
                                   .demo_certificate = c.demo_certificate};
        EXPECT_EQ(version_text(product, updates), c.text);
    }
}

}  // namespace
}  // namespace tarnwick
