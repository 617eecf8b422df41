#include "app/window_state.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/data_file.h"

namespace tarnwick {
namespace {

const WindowConfig kWindow{.label = "main",
                           .entry_path = "/index.html",
                           .title = "Tarnwick HQ",
                           .width = 1440,
                           .height = 940,
                           .min_width = 1000,
                           .min_height = 700,
                           .background = {25, 17, 14, 255}};
const std::vector<Rect> kMonitors{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};

class WindowStateFile : public testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("tarnwick-window-state-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        file_ = dir_ / "com.tarnwick.hq" / ".window-state.json";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    void write(const std::string& text) {
        std::filesystem::create_directories(file_.parent_path());
        std::ofstream(file_) << text;
    }
    std::filesystem::path dir_, file_;
};

TEST_F(WindowStateFile, SavedStateComesBackUnchanged) {
    const WindowState saved{.width = 1280,
                            .height = 800,
                            .x = 2000,
                            .y = 40,
                            .maximized = true,
                            .visible = false,
                            .decorated = false,
                            .fullscreen = true};
    ASSERT_TRUE(save_window_state(file_, saved));  // also creates the folder
    EXPECT_EQ(load_window_state(file_, kWindow, kMonitors), saved);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(file_).concat(".tmp")));
}

TEST_F(WindowStateFile, MissingOrDamagedFileMeansDefaults) {
    const WindowState defaults = default_window_state(kWindow);
    EXPECT_EQ(defaults.width, 1440);
    EXPECT_EQ(defaults.height, 940);
    EXPECT_FALSE(defaults.x.has_value());

    EXPECT_EQ(load_window_state(file_, kWindow, kMonitors), defaults);
    for (const char* damaged :
         {"", "{", "null", "[1,2]", "\"text\"", "{\"width\": \"wide\"}", "\xff\xfe garbage"}) {
        write(damaged);
        EXPECT_EQ(load_window_state(file_, kWindow, kMonitors), defaults) << damaged;
    }
}

// The program killed while it writes its window state (or notification permission, written the
// same way): whenever the kill lands, the file reads back whole, as the old or the new text.
TEST_F(WindowStateFile, AKillDuringTheWriteLeavesTheOldOrTheNewFile) {
    const std::string old_text(std::size_t{1} << 20, 'o');
    const std::string new_text(std::size_t{1} << 20, 'n');
    ASSERT_TRUE(replace_file(file_, old_text));
    for (const int after_us : {0, 200, 1000, 3000, 10000}) {
        const pid_t writer = ::fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (;;) {
                replace_file(file_, new_text);
                replace_file(file_, old_text);
            }
        }
        ::usleep(static_cast<useconds_t>(after_us));
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
        const auto read = read_file(file_);
        ASSERT_TRUE(read.has_value()) << after_us;
        EXPECT_TRUE(*read == old_text || *read == new_text) << after_us << ": " << read->size();
    }
}

TEST(WindowStateRestore, SizeBelowTheMinimumIsRaisedToIt) {
    const auto state = restore_window_state(R"({"width": 400, "height": 300})", kWindow, kMonitors);
    EXPECT_EQ(state.width, 1000);
    EXPECT_EQ(state.height, 700);
}

TEST(WindowStateRestore, PositionOffEveryMonitorIsDropped) {
    struct Case {
        const char* json;
        bool kept;
    };
    const Case cases[] = {
        {R"({"width": 1200, "height": 800, "x": 100, "y": 100})", true},
        {R"({"width": 1200, "height": 800, "x": 3000, "y": 200})", true},   // second monitor
        {R"({"width": 1200, "height": 800, "x": -1100, "y": 10})", true},   // partly visible
        {R"({"width": 1200, "height": 800, "x": 5000, "y": 100})", false},  // right of both
        {R"({"width": 1200, "height": 800, "x": 100, "y": -900})", false},  // above
        {R"({"width": 1200, "height": 800, "x": 100})", false},             // half a position
    };
    for (const auto& c : cases) {
        const auto state = restore_window_state(c.json, kWindow, kMonitors);
        EXPECT_EQ(state.x.has_value(), c.kept) << c.json;
        EXPECT_EQ(state.y.has_value(), c.kept) << c.json;
        EXPECT_EQ(state.width, 1200) << c.json;
    }
}

}  // namespace
}  // namespace tarnwick
