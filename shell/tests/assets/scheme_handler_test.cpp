#include "assets/scheme_handler.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tarnwick {
namespace {

const char* const kPolicy = "default-src 'self'";

class SchemeHandlerTest : public testing::Test {
  protected:
    AssetTable table_{embedded_assets()};
    SchemeHandler handler_{table_, "/index.html", kPolicy};

    std::string header(const SchemeResponse& response, const std::string& name) {
        for (const auto& [key, value] : response.headers) {
            if (key == name) return value;
        }
        return {};
    }
};

TEST_F(SchemeHandlerTest, EntryDocumentCarriesThePolicy) {
    for (const char* uri : {"tarnwick://localhost/index.html", "tarnwick://localhost/",
                            "tarnwick://localhost", "tarnwick://localhost/index.html?x=1#y"}) {
        const auto response = handler_.handle({uri});
        EXPECT_EQ(response.status, 200) << uri;
        EXPECT_EQ(response.content_type, "text/html; charset=utf-8") << uri;
        EXPECT_EQ(header(response, "Content-Security-Policy"), kPolicy) << uri;
        EXPECT_NE(response.body.find("<div id=\"root\"></div>"), std::string::npos);
    }
}

TEST_F(SchemeHandlerTest, OtherAssetsAreServedWithoutThePolicy) {
    const auto& entries = table_.entries();
    const auto other = std::ranges::find_if(
        entries, [](const EmbeddedAsset& e) { return e.path != "/index.html"; });
    ASSERT_NE(other, entries.end());
    const auto response =
        handler_.handle({.uri = "tarnwick://localhost" + std::string(other->path)});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body.size(), other->original_size);
    EXPECT_TRUE(response.headers.empty());
}

TEST_F(SchemeHandlerTest, TextIsDeclaredUtf8) {
    const std::pair<const char*, const char*> cases[] = {
        {"/fonts/Pretendard-LICENSE.txt", "text/plain; charset=utf-8"},
        {"/fonts/sources.json", "application/json"},
        {"/brand/favicon-32.png", "image/png"},
    };
    for (const auto& [path, type] : cases) {
        EXPECT_EQ(handler_.handle({.uri = std::string("tarnwick://localhost") + path}).content_type,
                  type)
            << path;
    }
}

TEST_F(SchemeHandlerTest, AnythingElseIsNotFound) {
    for (const char* uri :
         {"tarnwick://localhost/nope.js", "tarnwick://localhost/../index.html",
          "tarnwick://localhost/assets", "tarnwick://otherhost/index.html",
          "tarnwick://localhostx/index.html", "https://localhost/index.html", ""}) {
        const auto response = handler_.handle({uri});
        EXPECT_EQ(response.status, 404) << uri;
        EXPECT_TRUE(response.headers.empty()) << uri;
    }
}

}  // namespace
}  // namespace tarnwick
