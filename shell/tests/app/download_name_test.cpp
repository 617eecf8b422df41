#include "app/download_name.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarnwick {
namespace {

TEST(DownloadName, KeepsThePageNameButNeverAHiddenFileOrAFolderPart) {
    const struct {
        const char* suggested;
        const char* saved;
    } cases[] = {
        {"Tarnwick-HQ-finance.csv", "Tarnwick-HQ-finance.csv"},
        {"보고서 2026.pdf", "보고서 2026.pdf"},
        {".bashrc", "bashrc"},
        {"...profile", "profile"},
        {"..", "download"},
        {"", "download"},
        {"../../.config/autostart/x.desktop", "_.._.config_autostart_x.desktop"},
        {"a.b.c", "a.b.c"},
    };
    for (const auto& c : cases) EXPECT_EQ(safe_download_name(c.suggested), c.saved) << c.suggested;
}

class DownloadFolder : public testing::Test {
  protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarnwick-downloads-" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    void make(const std::string& name) { std::ofstream(folder_ / name) << "kept"; }

    std::filesystem::path folder_;
};

TEST_F(DownloadFolder, ATakenNameGetsTheNextFreeNumberBeforeItsExtension) {
    EXPECT_EQ(free_download_path(folder_, "report.csv"), folder_ / "report.csv");
    make("report.csv");
    EXPECT_EQ(free_download_path(folder_, "report.csv"), folder_ / "report (2).csv");
    make("report (2).csv");
    make("report (3).csv");
    EXPECT_EQ(free_download_path(folder_, "report.csv"), folder_ / "report (4).csv");

    make("README");
    EXPECT_EQ(free_download_path(folder_, "README"), folder_ / "README (2)");
    make("archive.tar.gz");
    EXPECT_EQ(free_download_path(folder_, "archive.tar.gz"), folder_ / "archive.tar (2).gz");
}

TEST_F(DownloadFolder, FoldersAndDanglingLinksAreTakenToo) {
    std::filesystem::create_directory(folder_ / "notes.txt");
    std::filesystem::create_symlink(folder_ / "nowhere", folder_ / "notes (2).txt");
    EXPECT_EQ(free_download_path(folder_, "notes.txt"), folder_ / "notes (3).txt");
}

}  // namespace
}  // namespace tarnwick
