#include "app/window_fit.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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
// A thin border, a title bar and the menu bar above the content area.
constexpr WindowChrome kChrome{.left = 1, .right = 1, .top = 50, .bottom = 1};

Monitor screen(int x, int y, int width, int height, int panel = 0, bool primary = false) {
    return {.geometry = {x, y, width, height},
            .work_area = {x, y + panel, width, height - panel},
            .primary = primary};
}

WindowState wanted(int width, int height, std::optional<int> x = {}, std::optional<int> y = {},
                   bool maximized = false, bool fullscreen = false) {
    WindowState state;
    state.width = width;
    state.height = height;
    state.x = x;
    state.y = y;
    state.maximized = maximized;
    state.fullscreen = fullscreen;
    return state;
}

struct Fitted {
    int width, height;
    std::optional<int> x, y;
    bool maximized;
    int min_width, min_height;
};

// Screens in logical pixels: a 2560 × 1600 panel at 200 % is 1280 × 800 to the window system.
TEST(WindowFit, TableOfScreens) {
    const Monitor laptop = screen(0, 0, 1366, 768, 0, true);
    const Monitor laptop_panel = screen(0, 0, 1366, 768, 32, true);
    const Monitor retina = screen(0, 0, 1280, 800, 0, true);
    const Monitor small = screen(0, 0, 1280, 720, 0, true);
    const Monitor desktop = screen(0, 0, 1920, 1080, 0, true);
    const Monitor big = screen(1920, 0, 2560, 1440);
    struct Case {
        std::string name;
        std::vector<Monitor> monitors;
        WindowState wanted;
        Fitted fitted;
    };
    const std::vector<Case> cases = {
        {"first start on a desktop screen keeps the configured size",
         {desktop},
         wanted(1440, 940),
         {1440, 940, {}, {}, false, 1000, 700}},
        {"first start on a laptop: as wide and tall as the screen leaves room for",
         {laptop},
         wanted(1440, 940),
         {1364, 717, {}, {}, false, 1000, 700}},
        {"a laptop whose panel leaves less than the minimum: maximised, the minimum lowered",
         {laptop_panel},
         wanted(1440, 940),
         {1364, 685, {}, {}, true, 1000, 685}},
        {"a high-density panel at 200 %",
         {retina},
         wanted(1440, 940),
         {1278, 749, {}, {}, false, 1000, 700}},
        {"a size saved at another scale comes back inside the screen",
         {retina},
         wanted(2400, 1500, 100, 80),
         {1278, 749, 0, 0, false, 1000, 700}},
        {"1280 × 720 is too low for the minimum",
         {small},
         wanted(1440, 940),
         {1278, 669, {}, {}, true, 1000, 669}},
        {"saved on the larger second monitor, which is gone: placed by the system, fitted",
         {desktop},
         wanted(2400, 1300, 2200, 100),
         {1440 + 478, 1080 - 51, {}, {}, false, 1000, 700}},
        {"saved on the larger second monitor, still there: stays on it",
         {desktop, big},
         wanted(2400, 1300, 2200, 100),
         {2400, 1300, 2078, 89, false, 1000, 700}},
        {"mostly on the second monitor: moved wholly onto it, not onto the primary one",
         {desktop, big},
         wanted(1440, 940, 1800, 30),
         {1440, 940, 1920, 30, false, 1000, 700}},
        {"hanging over the bottom-right corner: moved in, size kept",
         {desktop},
         wanted(1200, 800, 1500, 600),
         {1200, 800, 1918 - 1200, 1079 - 850, false, 1000, 700}},
        {"above and left of the work area: moved below the panel",
         {laptop_panel},
         wanted(1100, 650, -40, 5),
         {1100, 685, 0, 32, true, 1000, 685}},
        {"maximised and full-screen states are kept, the normal size fitted",
         {retina},
         wanted(2000, 1200, 0, 0, true, true),
         {1278, 749, 0, 0, true, 1000, 700}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WindowFit fit = fit_window(c.wanted, kWindow, c.monitors, kChrome);
        EXPECT_EQ(fit.state.width, c.fitted.width);
        EXPECT_EQ(fit.state.height, c.fitted.height);
        EXPECT_EQ(fit.state.x, c.fitted.x);
        EXPECT_EQ(fit.state.y, c.fitted.y);
        EXPECT_EQ(fit.state.maximized, c.fitted.maximized);
        EXPECT_EQ(fit.state.fullscreen, c.wanted.fullscreen);
        EXPECT_EQ(fit.min_width, c.fitted.min_width);
        EXPECT_EQ(fit.min_height, c.fitted.min_height);

        // Whatever was asked, the frame lies inside the work area of the monitor it opens on.
        const Monitor* on = opening_monitor(c.monitors, fit.state, kChrome);
        ASSERT_NE(on, nullptr);
        const Rect& area = on->work_area;
        EXPECT_LE(fit.state.width + kChrome.left + kChrome.right, area.width);
        EXPECT_LE(fit.state.height + kChrome.top + kChrome.bottom, area.height);
        if (fit.state.x && fit.state.y) {
            EXPECT_GE(*fit.state.x, area.x);
            EXPECT_GE(*fit.state.y, area.y);
            EXPECT_LE(*fit.state.x + fit.state.width + kChrome.left + kChrome.right,
                      area.x + area.width);
            EXPECT_LE(*fit.state.y + fit.state.height + kChrome.top + kChrome.bottom,
                      area.y + area.height);
        }
    }
}

TEST(WindowFit, OpensOnThePrimaryMonitorWithoutAPosition) {
    const std::vector<Monitor> monitors{screen(-1280, 0, 1280, 720),
                                        screen(0, 0, 1920, 1080, 0, true)};
    EXPECT_EQ(opening_monitor(monitors, wanted(1440, 940), kChrome), &monitors[1]);
    // Without a primary monitor, the first one.
    const std::vector<Monitor> unmarked{screen(0, 0, 1280, 720), screen(1280, 0, 1920, 1080)};
    EXPECT_EQ(opening_monitor(unmarked, wanted(1440, 940), kChrome), &unmarked[0]);
    EXPECT_EQ(opening_monitor({}, wanted(1440, 940), kChrome), nullptr);
}

TEST(WindowFit, NoMonitorLeavesTheWindowAsAsked) {
    const WindowFit fit = fit_window(wanted(3000, 2000, 10, 10), kWindow, {}, kChrome);
    EXPECT_EQ(fit.state, wanted(3000, 2000, 10, 10));
    EXPECT_EQ(fit.min_width, 1000);
    EXPECT_EQ(fit.min_height, 700);
}

TEST(WindowFit, AWorkAreaSmallerThanTheFrameStillGivesAWindow) {
    const WindowFit fit =
        fit_window(wanted(1440, 940), kWindow, {screen(0, 0, 40, 30, 0, true)}, kChrome);
    EXPECT_TRUE(fit.state.maximized);
    EXPECT_EQ(fit.state.width, 38);
    EXPECT_EQ(fit.state.height, 1);
    EXPECT_EQ(fit.min_height, 1);
}

}  // namespace
}  // namespace tarnwick
