/*
 * Checks two string helpers for the update endpoint: one fills placeholders with the running
 * copy's values, the other tells an absolute HTTPS address from any other text.
 */
#include "update/update_endpoint.h"

#include <gtest/gtest.h>

namespace tarnwick::update {
namespace {

TEST(UpdateEndpoint, SubstitutesPlainAndPercentEncodedPlaceholders) {
    const EndpointValues values{"1.0.0", "linux", "x86_64", "app"};
    EXPECT_EQ(substitute_placeholders("https://h/updates/hq/latest.json", values),
              "https://h/updates/hq/latest.json");
    EXPECT_EQ(
        substitute_placeholders(
            "https://h/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}&t={{target}}",
            values),
        "https://h/linux/x86_64/1.0.0?k=app&t=linux");
    // %7B and %7D are percent-encoded braces, and hex digits may come in either case, so both
    // spellings must be replaced.
    EXPECT_EQ(substitute_placeholders("https://h/%7B%7Btarget%7D%7D/%7b%7barch%7d%7d", values),
              "https://h/linux/x86_64");
    // An unknown name in double braces and a known name in single braces both stay as written;
    // neither is dropped or treated as an error.
    EXPECT_EQ(substitute_placeholders("https://h/{{unknown}}/{target}", values),
              "https://h/{{unknown}}/{target}");
}

TEST(UpdateEndpoint, AcceptsOnlyAbsoluteHttpsAddresses) {
    for (const char* good : {"https://example.com/updates/hq/latest.json", "HTTPS://example.com/",
                             "https://127.0.0.1:8443/x"}) {
        EXPECT_TRUE(is_https_url(good)) << good;
    }
    for (const char* bad : {"http://example.com/latest.json", "ftp://example.com/x",
                            "file:///etc/passwd", "example.com/latest.json", "/updates/latest.json",
                            "https://", "", "httpsx://example.com/"}) {
        EXPECT_FALSE(is_https_url(bad)) << bad;
    }
}

}  // namespace
}  // namespace tarnwick::update
