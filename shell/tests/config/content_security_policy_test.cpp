#include "config/content_security_policy.h"

#include <gtest/gtest.h>

#include "config/build_settings.h"
#include "config/shell_config.h"

namespace tarnwick {
namespace {

TEST(ContentSecurityPolicy, ListsEveryDirectiveInOrderWithBothCompanyHosts) {
    EXPECT_EQ(build_content_security_policy("https://www.tarnwick.example",
                                            "https://hq.tarnwick.example:8443"),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob:; connect-src 'self' https://www.tarnwick.example "
              "https://hq.tarnwick.example:8443 wss://www.tarnwick.example "
              "wss://hq.tarnwick.example:8443; "
              "object-src 'none'; frame-src 'self'; base-uri 'self'; form-action 'self'");
}

// Every source the shipped program's page may reach: nothing over plain HTTP or WS, and no
// development server.
TEST(ContentSecurityPolicy, TheShippedPolicyReachesOnlyTheCompanyHostsOverTls) {
    if (!build::kDevUrl.empty()) GTEST_SKIP() << "a development build";
    const std::string& policy = shell_config().content_security_policy;
    for (const char* absent : {"http:", "ws:", "localhost:1420", "127.0.0.1:1420", "*"}) {
        EXPECT_EQ(policy.find(absent), std::string::npos) << absent << " in " << policy;
    }
    const std::string website(build::kWebsiteOrigin);
    EXPECT_NE(policy.find(" " + website + " "), std::string::npos) << policy;
    EXPECT_NE(policy.find(" " + to_websocket_origin(website)), std::string::npos) << policy;
}

TEST(ContentSecurityPolicy, ADevelopmentBuildMayReachItsOwnServerOnly) {
    const std::string policy = build_content_security_policy(
        "https://www.tarnwick.example", "https://hq.tarnwick.example", "http://127.0.0.1:5173");
    EXPECT_NE(policy.find("wss://hq.tarnwick.example http://127.0.0.1:5173 ws://127.0.0.1:5173; "),
              std::string::npos)
        << policy;
    EXPECT_EQ(policy.find("1420"), std::string::npos) << policy;
}

TEST(ContentSecurityPolicy, WebSocketFormsOfTheOrigins) {
    EXPECT_EQ(to_websocket_origin("https://a.example"), "wss://a.example");
    EXPECT_EQ(to_websocket_origin("http://127.0.0.1:1420"), "ws://127.0.0.1:1420");
    EXPECT_EQ(to_websocket_origin("tarnwick://localhost"), "tarnwick://localhost");
}

TEST(LoopbackOrigin, AcceptsOnlyThisMachine) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://localhost:1420/", "http://localhost:1420"},
        {"http://127.0.0.1:1420/index.html?x#y", "http://127.0.0.1:1420"},
        {"http://127.1.2.3", "http://127.1.2.3"},
        {"https://[::1]:8443/", "https://[::1]:8443"},
        {"http://192.168.1.20:1420/", nullptr},
        {"http://localhost.example:1420/", nullptr},
        {"http://127.0.0.1.example/", nullptr},
        {"http://localhost:1420@attacker.example/", nullptr},
        {"http://user@localhost:1420/", nullptr},
        {"http://127.0.0.256/", nullptr},
        {"http://localhost:/", nullptr},
        {"ftp://localhost/", nullptr},
        {"localhost:1420", nullptr},
        {"", nullptr},
    };
    for (const auto& [url, origin] : cases) {
        const auto found = loopback_origin(url);
        if (origin == nullptr) {
            EXPECT_FALSE(found.has_value()) << url << " -> " << found.value_or("");
        } else {
            EXPECT_EQ(found.value_or("(none)"), origin) << url;
        }
    }
}

}  // namespace
}  // namespace tarnwick
