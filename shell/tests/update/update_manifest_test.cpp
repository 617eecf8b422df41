/*
 * Checks how the text of an update manifest becomes either one package to fetch or a single
 * readable reason for refusing it. Every parse takes the manifest body plus a PackageChoice, whose
 * ordered platform keys decide which entry supplies the address and signature. The tests cover the
 * choice between entries, the fallback to a package named at the top level, the separation of
 * bundle copies from packaged ones, and the strict date format. The exact error texts are
 * compared, so rewording one in the parser breaks these tests.
 */
#include "update/update_manifest.h"

#include <gtest/gtest.h>

namespace tarnwick::update {
namespace {

// A bundle copy looks for linux-x86_64-app first and then for linux-x86_64; the error text for a
// manifest without either names them in that order.
const PackageChoice kKeys = package_choice("linux", "x86_64", "app");

TEST(UpdateManifest, ReadsEveryField) {
    // Two leading "v" letters are dropped from the version, and a field the parser does not know
    // is no error: it stays readable through raw.
    const auto m = parse_update_manifest(R"({
      "version": "vv1.0.1", "notes": "고침", "pub_date": "2026-11-02T09:30:00Z",
      "platforms": {"linux-x86_64-app": {"url": "https://u/app.tar.gz", "signature": "c2ln"}},
      "extra": [1, 2]})",
                                         kKeys);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->version, "1.0.1");
    EXPECT_EQ(to_string(m->semver), "1.0.1");
    EXPECT_EQ(m->notes, "고침");
    EXPECT_EQ(m->pub_date, "2026-11-02T09:30:00Z");
    EXPECT_EQ(m->url, "https://u/app.tar.gz");
    EXPECT_EQ(m->signature, "c2ln");
    EXPECT_EQ(m->raw["extra"], nlohmann::json::array({1, 2}));
}

TEST(UpdateManifest, PicksThePlatformEntryInOrder) {
    struct Case {
        const char* platforms;
        const char* url;
    };
    // The first row lists the plain key before the bundle key, and the bundle key still wins, so
    // the order of the choice counts and not the order in the text. The second row has no bundle
    // key for linux and falls back to the plain one, passing over the entry for darwin.
    const Case cases[] = {
        {R"({"linux-x86_64": {"url": "https://u/plain", "signature": "s"},
             "linux-x86_64-app": {"url": "https://u/app", "signature": "s"}})",
         "https://u/app"},
        {R"({"linux-x86_64": {"url": "https://u/plain", "signature": "s"},
             "darwin-x86_64-app": {"url": "https://u/mac", "signature": "s"}})",
         "https://u/plain"},
    };
    for (const Case& c : cases) {
        const auto m = parse_update_manifest(
            std::string(R"({"version": "1.0.1", "url": "https://u/top", "signature": "s",
                            "platforms": )") +
                c.platforms + "}",
            kKeys);
        ASSERT_TRUE(m.ok()) << m.error();
        EXPECT_EQ(m->url, c.url);
    }
}

TEST(UpdateManifest, UsesTopLevelPackageWithoutPlatforms) {
    // An explicit null for "notes" reads the same as a missing field, while a number there is
    // refused in the table further down.
    const auto m = parse_update_manifest(
        R"({"version": "1.0.1", "url": "https://u/top", "signature": "s", "notes": null})", kKeys);
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->url, "https://u/top");
    EXPECT_FALSE(m->notes.has_value());
    EXPECT_FALSE(m->pub_date.has_value());
}

TEST(UpdateManifest, RefusesInvalidManifestsWithAReason) {
    struct Case {
        const char* body;
        const char* failure;
    };
    // Each body breaks one rule. An empty "url" is reported like a missing one. A platform entry
    // that matches but lacks a field is an error naming that platform. In the last row the top
    // level holds a whole package, yet it is not used, because "platforms" is present and names no
    // key of this copy.
    const Case cases[] = {
        {"", "Invalid update manifest: not JSON"},
        {"[1]", "Invalid update manifest: not a JSON object"},
        {R"({"url": "https://u", "signature": "s"})", "Invalid update manifest: no \"version\""},
        {R"({"version": 101, "url": "https://u", "signature": "s"})",
         "Invalid update manifest: \"version\" is not a text"},
        {R"({"version": "1.0", "url": "https://u", "signature": "s"})",
         "Invalid update manifest: \"1.0\" is not a semantic version"},
        {R"({"version": "1.0.1", "signature": "s"})", "Invalid update manifest: no \"url\""},
        {R"({"version": "1.0.1", "url": "https://u"})",
         "Invalid update manifest: no \"signature\""},
        {R"({"version": "1.0.1", "url": "", "signature": "s"})",
         "Invalid update manifest: no \"url\""},
        {R"({"version": "1.0.1", "url": "https://u", "signature": "s", "pub_date": "yesterday"})",
         "Invalid update manifest: \"pub_date\" is not a date-time: yesterday"},
        {R"({"version": "1.0.1", "url": "https://u", "signature": "s", "notes": 3})",
         "Invalid update manifest: \"notes\" is not a text"},
        {R"({"version": "1.0.1", "platforms": {"linux-x86_64": {"signature": "s"}}})",
         "Invalid update manifest: no \"url\" for platform \"linux-x86_64\""},
        {R"({"version": "1.0.1", "platforms": {"linux-x86_64-app": {"url": "https://u"}}})",
         "Invalid update manifest: no \"signature\" for platform \"linux-x86_64-app\""},
        {R"({"version": "1.0.1", "platforms": []})",
         "Invalid update manifest: \"platforms\" is not an object"},
        {R"({"version": "1.0.1", "url": "https://u", "signature": "s",
             "platforms": {"darwin-x86_64": {"url": "https://u", "signature": "s"}}})",
         "The update manifest offers no package for linux-x86_64-app or linux-x86_64"},
    };
    for (const Case& c : cases) {
        const auto m = parse_update_manifest(c.body, kKeys);
        // The error text can be read only from a failed result, so a body that parses by mistake
        // has to end the test here.
        ASSERT_FALSE(m.ok()) << c.body;
        EXPECT_EQ(m.error(), c.failure) << c.body;
    }
}

// A packaged copy takes the .deb and nothing else: the bundle swapped over it would leave dpkg's
// database naming the old version.
TEST(UpdateManifest, APackagedCopyTakesOnlyThePackageEntry) {
    // The packaged choice holds a single key with no plain fallback, so an entry meant for a
    // bundle cannot be picked for a copy that dpkg manages.
    const PackageChoice deb = package_choice("linux", "x86_64", "deb");
    EXPECT_EQ(deb.platform_keys, std::vector<std::string>{"linux-x86_64-deb"});
    const char* both = R"({"version": "1.0.1", "platforms": {
        "linux-x86_64-app": {"url": "https://u/app.tar.gz", "signature": "a"},
        "linux-x86_64-deb": {"url": "https://u/hq_1.0.1_amd64.deb", "signature": "d"}}})";
    const auto packaged = parse_update_manifest(both, deb);
    ASSERT_TRUE(packaged.ok()) << packaged.error();
    EXPECT_EQ(packaged->url, "https://u/hq_1.0.1_amd64.deb");
    EXPECT_EQ(packaged->signature, "d");
    // The same body parsed with the bundle keys gives the other entry, so the choice alone decides
    // which of the two a copy receives.
    const auto bundled = parse_update_manifest(both, kKeys);
    ASSERT_TRUE(bundled.ok()) << bundled.error();
    EXPECT_EQ(bundled->url, "https://u/app.tar.gz");

    // Manifests from before the package was published still serve a bundle, never a packaged
    // copy.
    const char* older[] = {
        R"({"version": "1.0.1", "platforms": {
            "linux-x86_64-app": {"url": "https://u/app.tar.gz", "signature": "a"},
            "linux-x86_64": {"url": "https://u/plain.tar.gz", "signature": "p"}}})",
        R"({"version": "1.0.1", "url": "https://u/top.tar.gz", "signature": "t"})",
    };
    // The first body offers both bundle keys and the second only a top-level package. Neither may
    // satisfy a packaged copy, so the top-level fallback applies to bundle copies but not to this
    // one.
    for (const char* body : older) {
        EXPECT_TRUE(parse_update_manifest(body, kKeys).ok()) << body;
        EXPECT_EQ(parse_update_manifest(body, deb).error(),
                  "The update manifest offers no package for linux-x86_64-deb")
            << body;
    }
    // Here the packaged entry exists but has no signature, so the error names the missing field
    // and does not claim that no package is offered.
    EXPECT_EQ(parse_update_manifest(R"({"version": "1.0.1", "platforms": {
        "linux-x86_64-deb": {"url": "https://u/hq.deb"}}})",
                                    deb)
                  .error(),
              "Invalid update manifest: no \"signature\" for platform \"linux-x86_64-deb\"");
}

TEST(UpdateManifest, ReadsRfc3339DateTimes) {
    // The accepted forms include lower-case "t" and "z", a fraction of a second, a negative
    // offset, 29 February in the leap year 2024 and the leap second 23:59:60.
    for (const char* good :
         {"2026-11-02T09:30:00Z", "2026-11-02t09:30:00z", "2026-11-02T18:30:00.123+09:00",
          "2024-02-29T00:00:00-00:30", "2026-12-31T23:59:60Z"}) {
        EXPECT_TRUE(is_rfc3339_date_time(good)) << good;
    }
    // The calendar is checked as well as the shape: 2026 is no leap year, so 29 February fails,
    // and November ends on the 30th. An hour of 24, a minute of 60, a fraction point without
    // digits, an offset without its colon and text after the zone are refused too.
    for (const char* bad :
         {"", "2026-11-02", "2026-11-02T09:30Z", "2026-11-02 09:30:00Z", "2026-11-02T09:30:00",
          "2026-13-02T09:30:00Z", "2026-02-29T00:00:00Z", "2026-11-31T00:00:00Z",
          "2026-11-02T24:00:00Z", "2026-11-02T09:60:00Z", "2026-11-02T09:30:00.Z",
          "2026-11-02T09:30:00+0900", "2026-11-02T09:30:00+24:00", "2026-11-02T09:30:00Zjunk",
          "26-11-02T09:30:00Z"}) {
        EXPECT_FALSE(is_rfc3339_date_time(bad)) << bad;
    }
}

}  // namespace
}  // namespace tarnwick::update
