/*
 * Checks the version parser, its text round trip, the stripping of a leading "v" and the
 * precedence order. The cases are tables of literals or single values passed straight to the
 * functions under test, with no shared state between tests. Parsing answers an optional, so the
 * ordering tests build on what the parsing tests establish: a text must parse before its parts can
 * be compared.
 */
#include "update/semver.h"

#include <gtest/gtest.h>

namespace tarnwick::update {
namespace {

TEST(SemVer, ReadsWellFormedVersionsAndRefusesTheRest) {
    // The last entry is 2^64 - 1, the largest number an unsigned 64-bit part can hold. "0.3.7"
    // shows that a lone zero is a valid identifier, and "--" that hyphens alone are one too.
    for (const char* good :
         {"0.0.0", "1.0.0", "10.20.30", "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-0.3.7",
          "1.0.0-x.7.z.92", "1.0.0+20130313144700", "1.0.0-beta+exp.sha.5114f85", "1.0.0-x-y-z.--",
          "18446744073709551615.0.0"}) {
        EXPECT_TRUE(parse_semver(good).has_value()) << good;
    }
    // Near misses of the good list: leading zeros in a part or a numeric identifier, empty
    // identifiers, surrounding spaces, a non-ASCII letter, and 2^64, which must be refused rather
    // than wrap to 0.
    for (const char* bad : {"", "1", "1.0", "1.0.0.0", "01.0.0", "1.02.0", "v1.0.0", "1.0.0-",
                            "1.0.0-01", "1.0.0-a..b", "1.0.0+", "1.0.0+a..b", "1.0.0-é", " 1.0.0",
                            "1.0.0 ", "-1.0.0", "1.a.0", "18446744073709551616.0.0"}) {
        EXPECT_FALSE(parse_semver(bad).has_value()) << bad;
    }
}

TEST(SemVer, KeepsItsParts) {
    const auto v = parse_semver("2.3.4-rc.1+build.9");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->major, 2u);
    EXPECT_EQ(v->minor, 3u);
    EXPECT_EQ(v->patch, 4u);
    // The pre-release is split at its dots because precedence compares it identifier by
    // identifier, while the build text stays whole.
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, "build.9");
    EXPECT_EQ(to_string(*v), "2.3.4-rc.1+build.9");
}

TEST(SemVer, StripsEveryLeadingLowercaseV) {
    EXPECT_EQ(strip_leading_v("vv1.0.1"), "1.0.1");
    EXPECT_EQ(strip_leading_v("1.0.1"), "1.0.1");
    EXPECT_EQ(strip_leading_v("V1.0.1"), "V1.0.1");
    EXPECT_EQ(strip_leading_v("vvv"), "");
}

TEST(SemVer, OrdersByPrecedence) {
    // Each version sorts strictly before the next: the ordering example of SemVer 2.0.0 and more.
    const std::vector<std::string> ascending = {"0.9.9",
                                                "1.0.0-alpha",
                                                "1.0.0-alpha.1",
                                                "1.0.0-alpha.beta",
                                                "1.0.0-beta",
                                                "1.0.0-beta.2",
                                                "1.0.0-beta.11",
                                                "1.0.0-rc.1",
                                                "1.0.0",
                                                "1.0.1-0",
                                                "1.0.1",
                                                "1.0.10",
                                                "1.2.0",
                                                "1.10.0",
                                                "2.0.0",
                                                "10.0.0",
                                                "18446744073709551615.0.0"};
    // Only neighbours are compared, so a new version must be inserted at its exact place in the
    // list. Each pair is checked both ways round, which also catches a comparison that is not
    // symmetric.
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        const auto a = parse_semver(ascending[i]);
        const auto b = parse_semver(ascending[i + 1]);
        ASSERT_TRUE(a && b) << ascending[i] << " " << ascending[i + 1];
        EXPECT_TRUE(compare_precedence(*a, *b) < nullptr)
            << ascending[i] << " < " << ascending[i + 1];
        EXPECT_TRUE(compare_precedence(*b, *a) > nullptr)
            << ascending[i + 1] << " > " << ascending[i];
    }
}

TEST(SemVer, IgnoresBuildMetadataAndComparesHugeNumericIdentifiers) {
    const auto plain = parse_semver("1.0.1");
    const auto built = parse_semver("1.0.1+build.7");
    EXPECT_TRUE(compare_precedence(*plain, *built) == nullptr);
    // Both numbers are beyond 64 bits, and the larger is one digit longer. Comparing them as plain
    // text would put "1..." before "9..." and fail here.
    const auto small = parse_semver("1.0.0-99999999999999999999999");
    const auto large = parse_semver("1.0.0-100000000000000000000000");
    const auto word = parse_semver("1.0.0-a");
    EXPECT_TRUE(compare_precedence(*small, *large) < nullptr);
    // A numeric identifier sorts below one with letters, however large the number is.
    EXPECT_TRUE(compare_precedence(*large, *word) < nullptr);
}

}  // namespace
}  // namespace tarnwick::update
