#include "config/content_security_policy.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(ContentSecurityPolicy, ListsEveryDirectiveInOrderWithBothCompanyHosts) {
    EXPECT_EQ(build_content_security_policy("https://www.tarnwick.example",
                                            "https://hq.tarnwick.example:8443"),
              "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
              "img-src 'self' data: blob:; connect-src 'self' https://www.tarnwick.example "
              "https://hq.tarnwick.example:8443 wss://www.tarnwick.example "
              "wss://hq.tarnwick.example:8443 http://localhost:1420 ws://localhost:1420; "
              "object-src 'none'; frame-src 'self'; base-uri 'self'; form-action 'self'");
}

TEST(ContentSecurityPolicy, WebSocketFormOnlyRewritesHttps) {
    EXPECT_EQ(to_websocket_origin("https://a.example"), "wss://a.example");
    EXPECT_EQ(to_websocket_origin("http://a.example"), "http://a.example");
}

}  // namespace
}  // namespace tarnwick
