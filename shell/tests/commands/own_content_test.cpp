// Where the shell's own content ends. The same answer lets a page use the bridge and keeps a
// navigation in the window, so an address that only looks like the shell's must be foreign.
#include <gtest/gtest.h>

#include <string>

#include "config/shell_config.h"
#include "platform/gtk/bridge_host.h"

namespace {

using tarnwick::gtk::is_own_content;

struct Case {
    const char* uri;
    bool own;
};

void expect_cases(const std::string& origin, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(is_own_content(c.uri, origin), c.own) << origin << " against " << c.uri;
    }
}

TEST(OwnContent, IsTheEmbeddedOriginAndNothingThatMerelyStartsLikeIt) {
    const std::string origin(tarnwick::kAssetOrigin);
    ASSERT_EQ(origin, "tarnwick://localhost");
    expect_cases(origin,
                 {
                     {"tarnwick://localhost", true},
                     {"tarnwick://localhost/", true},
                     {"tarnwick://localhost/index.html#/tasks", true},
                     {"tarnwick://localhostx/", false},
                     {"tarnwick://localhost.example/", false},
                     {"tarnwick://localhost@evil.example/", false},
                     {"tarnwick://localhost:8080/", false},
                     {"tarnwick://evil.example/tarnwick://localhost/", false},
                     {"https://localhost/", false},
                     {"http://localhost/", false},
                     // WebKit reports addresses in canonical (lower) case.
                     {"TARNWICK://localhost/", false},
                     {"tarnwick://LOCALHOST/", false},
                     // A document the page made itself is not the shell's.
                     {"blob:tarnwick://localhost/1b4e28ba-2fa1-11d2-883f-0016d3cca427", false},
                     {"about:blank", false},
                     {"", false},
                 });
    EXPECT_FALSE(is_own_content(nullptr, origin));
}

TEST(OwnContent, InADevelopmentBuildIsTheLoopbackServerOnItsOwnPortOnly) {
    expect_cases("http://127.0.0.1:1420", {
                                              {"http://127.0.0.1:1420/", true},
                                              {"http://127.0.0.1:1420/#/mail", true},
                                              {"http://127.0.0.1:14200/", false},
                                              {"http://127.0.0.1:142/", false},
                                              {"http://127.0.0.1:1421/", false},
                                              {"http://127.0.0.1/", false},
                                              {"https://127.0.0.1:1420/", false},
                                              {"http://localhost:1420/", false},
                                              {"http://127.0.0.1:1420.evil.example/", false},
                                              {"http://127.0.0.1:1420@evil.example/", false},
                                          });
}

}  // namespace
