// How the shell picks WebKit's painting: on the CPU, without compositing, only where no GPU render
// node can be opened, and never over a choice already made in the environment.
#include "platform/gtk/painting.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

class Painting : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)); }
    void SetUp() override {
        g_unsetenv(kCpuPainting);
        char pattern[] = "/tmp/tarnwick-dri-XXXXXX";
        dri_ = g_mkdtemp(pattern);
    }
    void TearDown() override {
        g_unsetenv(kCpuPainting);
        fs::remove_all(dri_);
    }
    void add_node(const std::string& name) { std::ofstream(dri_ / name).put('\0'); }

    fs::path dri_;
};

TEST_F(Painting, RenderNodeDecidesWhereWebKitPaints) {
    struct Case {
        const char* what;
        std::vector<std::string> nodes;
        bool missing_folder;
        bool cpu;
    };
    const std::vector<Case> cases{
        {"no /dev/dri at all (a virtual display)", {}, true, true},
        {"a display controller without a render node", {"card0"}, false, true},
        {"a GPU with its render node", {"card0", "renderD128"}, false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        fs::remove_all(dri_);
        if (!each.missing_folder) fs::create_directory(dri_);
        for (const auto& node : each.nodes) add_node(node);
        g_unsetenv(kCpuPainting);

        const auto painting = tarnwick::gtk::choose_painting(dri_);

        EXPECT_EQ(painting == tarnwick::gtk::Painting::cpu, each.cpu);
        EXPECT_EQ(g_getenv(kCpuPainting) != nullptr, each.cpu);
        EXPECT_EQ(tarnwick::gtk::has_render_node(dri_), !each.cpu);
    }
}

TEST_F(Painting, CompositingIsOffOnlyWhenPaintingOnTheCpu) {
    for (const auto painting : {tarnwick::gtk::Painting::gpu, tarnwick::gtk::Painting::cpu}) {
        WebKitSettings* settings = webkit_settings_new();
        const auto before = webkit_settings_get_hardware_acceleration_policy(settings);

        tarnwick::gtk::apply_painting(settings, painting);

        EXPECT_EQ(webkit_settings_get_hardware_acceleration_policy(settings),
                  painting == tarnwick::gtk::Painting::cpu
                      ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                      : before);
        g_object_unref(settings);
    }
}

TEST_F(Painting, ChoiceInTheEnvironmentIsKept) {
    g_setenv(kCpuPainting, "0", TRUE);
    EXPECT_EQ(tarnwick::gtk::choose_painting(dri_ / "missing"), tarnwick::gtk::Painting::cpu);
    EXPECT_STREQ(g_getenv(kCpuPainting), "0");
}

}  // namespace
