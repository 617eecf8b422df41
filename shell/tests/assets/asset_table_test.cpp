#include "assets/asset_table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace tarnwick {
namespace {

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The type the web view must be given for each kind of file the client build holds. A new
// kind of file fails the test below until it is listed here.
const std::map<std::string, std::string, std::less<>> kClientFileTypes = {
    {".html", "text/html"},        {".js", "text/javascript"}, {".css", "text/css"},
    {".png", "image/png"},         {".webp", "image/webp"},    {".svg", "image/svg+xml"},
    {".ttf", "font/ttf"},          {".woff2", "font/woff2"},   {".txt", "text/plain"},
    {".json", "application/json"},
};

// Every file of the client build comes back byte for byte with its type, and nothing else is
// in the table.
TEST(AssetTable, EveryClientFileRoundTrips) {
    const std::filesystem::path dist = TARNWICK_DIST_DIR;
    const AssetTable table(embedded_assets());
    std::set<std::string> on_disk;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dist)) {
        if (!entry.is_regular_file()) continue;
        const std::string path =
            "/" + std::filesystem::relative(entry.path(), dist).generic_string();
        on_disk.insert(path);
        const auto asset = table.find(path);
        ASSERT_TRUE(asset.has_value()) << path;
        EXPECT_EQ(asset->bytes, read_file(entry.path())) << path;
        const auto type = kClientFileTypes.find(entry.path().extension().string());
        ASSERT_NE(type, kClientFileTypes.end()) << "no expected content type for " << path;
        EXPECT_EQ(asset->content_type, type->second) << path;
    }
    std::set<std::string> embedded;
    for (const auto& entry : table.entries()) {
        embedded.insert(std::string(entry.path));
        EXPECT_LE(entry.compressed_size, entry.original_size + 16) << entry.path;
    }
    EXPECT_EQ(embedded, on_disk);
    EXPECT_TRUE(embedded.contains("/index.html"));
}

TEST(AssetTable, UnknownPathsAndDamagedEntriesAreNotFound) {
    static const unsigned char kGarbage[] = {0xde, 0xad, 0xbe, 0xef};
    const EmbeddedAsset entries[] = {{"/broken.txt", kGarbage, sizeof kGarbage, 100}};
    const AssetTable table(entries);
    EXPECT_FALSE(table.find("/broken.txt").has_value());
    EXPECT_FALSE(table.find("/missing.js").has_value());
    EXPECT_FALSE(table.find("").has_value());
}

TEST(AssetTable, ContentTypeFollowsTheExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-j5BAEBte.js", "text/javascript"},
        {"/assets/index-hmVLD9AN.css", "text/css"},
        {"/brand/favicon-32.png", "image/png"},
        {"/brand/symbol-256.webp", "image/webp"},
        {"/fonts/Manrope.ttf", "font/ttf"},
        {"/fonts/PretendardVariable-core.woff2", "font/woff2"},
        {"/fonts/manrope-OFL.txt", "text/plain"},
        {"/fonts/sources.json", "application/json"},
        {"/brand/LOGO.PNG", "image/png"},
        {"/assets/file", "application/octet-stream"},
        {"/assets.d/file", "application/octet-stream"},
        {"/weird.exe", "application/octet-stream"},
    };
    for (const auto& [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace tarnwick
