#include "app/shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/build_settings.h"

namespace tarnwick {
namespace {

// Records what the shell asks of the platform, in order.
class FakePlatform : public Platform {
  public:
    std::vector<std::string> calls;
    ShellHooks hooks;
    bool window = true;
    bool icon = true;
    bool show_fails = false;
    bool hidden = false;
    bool tray_host = true;
    Result<void> menu_result;
    Result<void> build_result;
    std::vector<Submenu> menu;
    TraySpec tray;
    int quit_status = -1;

    void register_service(PlatformService service) override {
        const char* names[] = {"notifications", "window-state", "updates", "process-control"};
        calls.emplace_back(std::string("service:") + names[static_cast<int>(service)]);
    }
    void install_hooks(ShellHooks h) override {
        hooks = std::move(h);
        calls.emplace_back("hooks");
    }
    Result<void> build(const ShellConfig&) override {
        calls.emplace_back("build");
        if (!build_result) return build_result;
        return hooks.setup();
    }
    int run() override {
        calls.emplace_back("run");
        return 0;
    }
    void quit(int status) override {
        quit_status = status;
        calls.emplace_back("quit:" + std::to_string(status));
    }
    bool has_main_window() const override { return window; }
    Result<void> hide_main_window() override { return record("hide"); }
    Result<void> show_main_window() override {
        calls.emplace_back("show");
        if (show_fails) return fail("cannot show");
        return {};
    }
    Result<void> unminimize_main_window() override { return record("unminimize"); }
    Result<void> focus_main_window() override { return record("focus"); }
    Result<void> minimize_main_window() override { return record("minimize"); }
    bool main_window_hidden() const override { return hidden; }
    bool tray_host_present() const override { return tray_host; }
    Result<void> set_application_menu(const std::vector<Submenu>& m) override {
        menu = m;
        calls.emplace_back("menu");
        return menu_result;
    }
    bool has_default_icon() const override { return icon; }
    Result<void> create_tray(const TraySpec& t) override {
        tray = t;
        return record("tray");
    }

  private:
    Result<void> record(std::string call) {
        calls.push_back(std::move(call));
        return {};
    }
};

class ShellTest : public testing::Test {
  protected:
    FakePlatform platform;

    std::optional<Shell> shell;

    // The shell outlives the call: the hooks it installed are fired afterwards.
    int run(bool smoke_test) {
        shell.emplace(platform, shell_config(), smoke_test, "/nonexistent/.window-state.json");
        return shell->run();
    }
};

using Calls = std::vector<std::string>;

TEST_F(ShellTest, AssemblesServicesHooksThenBuildsAndSetsUp) {
    EXPECT_EQ(run(false), 0);
    EXPECT_EQ(platform.calls,
              (Calls{"service:notifications", "service:window-state", "service:updates",
                     "service:process-control", "hooks", "build", "menu", "tray", "run"}));
    EXPECT_EQ(platform.tray.tooltip, "Tarnwick HQ");
    ASSERT_EQ(platform.tray.menu.size(), 2U);
    EXPECT_EQ(platform.tray.menu[0].id, "show");
    EXPECT_EQ(platform.tray.menu[0].label, "Tarnwick HQ 열기");
    EXPECT_EQ(platform.tray.menu[1].id, "quit");
    EXPECT_EQ(platform.tray.menu[1].label, "종료");

    std::vector<std::string> titles;
    for (const auto& submenu : platform.menu) titles.push_back(submenu.title);
    EXPECT_EQ(titles, (Calls{"Tarnwick HQ", "File", "Edit", "View", "Window", "Help"}));
}

TEST_F(ShellTest, SmokeTestHidesAtSetupAndQuitsOnTheFirstFinishedLoad) {
    run(true);
    EXPECT_EQ(platform.calls,
              (Calls{"service:notifications", "service:window-state", "service:updates",
                     "service:process-control", "hooks", "build", "menu", "hide", "tray", "run"}));
    platform.hooks.page_loaded(PageLoadEvent::Started);
    EXPECT_EQ(platform.quit_status, -1);
    platform.hooks.page_loaded(PageLoadEvent::Finished);
    EXPECT_EQ(platform.quit_status, 0);
}

TEST_F(ShellTest, OrdinaryStartIgnoresPageLoads) {
    run(false);
    platform.hooks.page_loaded(PageLoadEvent::Finished);
    EXPECT_EQ(platform.quit_status, -1);
}

TEST_F(ShellTest, CloseRequestHidesToTheTrayOrMinimisesWithoutOne) {
    run(false);
    for (const auto& [tray_host, expected] :
         {std::pair{true, Calls{"hide"}}, std::pair{false, Calls{"minimize"}}}) {
        platform.calls.clear();
        platform.tray_host = tray_host;
        platform.hooks.close_requested();
        EXPECT_EQ(platform.calls, expected) << "tray host: " << tray_host;
    }
}

TEST_F(ShellTest, AHiddenWindowComesBackMinimisedWhenTheTrayHostGoes) {
    struct Case {
        const char* name;
        bool hidden;
        bool window;
        bool present;
        Calls expected;
    };
    const Case cases[] = {
        {"host gone while hidden", true, true, false, {"show", "minimize"}},
        {"host gone while shown", false, true, false, {}},
        {"host appears while hidden", true, true, true, {}},
        {"host gone without a window", true, false, false, {}},
    };
    run(false);
    for (const auto& c : cases) {
        platform.calls.clear();
        platform.hidden = c.hidden;
        platform.window = c.window;
        platform.hooks.tray_host_changed(c.present);
        EXPECT_EQ(platform.calls, c.expected) << c.name;
    }
}

TEST_F(ShellTest, TrayEntries) {
    run(false);
    platform.calls.clear();
    platform.show_fails = true;  // every step is still attempted
    platform.hooks.tray_selected("show");
    EXPECT_EQ(platform.calls, (Calls{"show", "unminimize", "focus"}));

    platform.calls.clear();
    platform.hooks.tray_selected("unknown");
    EXPECT_TRUE(platform.calls.empty());

    platform.hooks.tray_selected("quit");
    EXPECT_EQ(platform.calls, (Calls{"quit:0"}));

    platform.calls.clear();
    platform.window = false;
    platform.hooks.tray_selected("show");
    EXPECT_TRUE(platform.calls.empty());
}

TEST_F(ShellTest, StartFailuresAreReportedAndEndWithFailureStatus) {
    struct Case {
        const char* name;
        void (*arrange)(FakePlatform&);
        const char* expected;
    };
    const Case cases[] = {
        {"build", [](FakePlatform& p) { p.build_result = fail("no web view"); },
         "Tarnwick HQ failed to start: no web view\n"},
        {"menu", [](FakePlatform& p) { p.menu_result = fail("menu broke"); },
         "Tarnwick HQ failed to start: menu broke\n"},
        {"icon", [](FakePlatform& p) { p.icon = false; },
         "Tarnwick HQ failed to start: Tarnwick app icon is bundled\n"},
    };
    for (const auto& c : cases) {
        FakePlatform fresh;
        c.arrange(fresh);
        Shell shell(fresh, shell_config(), false, "/nonexistent/.window-state.json");
        testing::internal::CaptureStderr();
        EXPECT_NE(shell.run(), 0) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.name;
        EXPECT_EQ(std::ranges::count(fresh.calls, "run"), 0) << c.name;
        EXPECT_EQ(std::ranges::count(fresh.calls, "tray"), 0) << c.name;
    }
}

TEST_F(ShellTest, ADevelopmentServerOffTheLoopbackInterfaceIsNeverLoaded) {
    for (const char* url : {"http://192.168.1.20:1420/", "http://localhost.example:1420/",
                            "http://localhost:1420@attacker.example/", "file:///tmp/x.html"}) {
        ShellConfig config = shell_config();
        config.dev_url = url;
        FakePlatform fresh;
        Shell shell(fresh, config, false, "/nonexistent/.window-state.json");
        testing::internal::CaptureStderr();
        EXPECT_NE(shell.run(), 0) << url;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Tarnwick HQ failed to start: the development server " + std::string(url) +
                      " is not on the loopback interface\n");
        EXPECT_EQ(std::ranges::count(fresh.calls, "build"), 0) << url;
    }
}

TEST(ShippedConfig, KeepsDeveloperToolsOff) {
    if (build::kAutomation || !build::kDevUrl.empty()) GTEST_SKIP() << "a development build";
    EXPECT_FALSE(shell_config().developer_tools);
}

}  // namespace
}  // namespace tarnwick
