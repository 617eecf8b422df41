/*
 * Drives the desktop through the Platform interface: run() hands over hooks that lead back into
 * this object, has the platform build the application and then enters the event loop. From there
 * control returns through the hooks, for closing, page loads, tray choices and window state. The
 * hooks capture this object, so it must outlive every call the platform makes to them. The
 * smoke-test flag changes three reactions: setup hides the window, a finished page load quits, and
 * the loss of the tray host is ignored.
 */
#include "app/shell.h"

#include <iostream>
#include <string>
#include <utility>

#include "config/content_security_policy.h"

namespace tarnwick {

Shell::Shell(Platform& platform, const ShellConfig& config, bool smoke_test,
             std::filesystem::path window_state_file)
    : platform_(platform),
      config_(config),
      smoke_test_(smoke_test),
      window_state_file_(std::move(window_state_file)) {}

int Shell::run() {
    platform_.register_service(PlatformService::Notifications);
    platform_.register_service(PlatformService::WindowState);
    platform_.register_service(PlatformService::Updates);
    platform_.register_service(PlatformService::ProcessControl);

    // Installed before build(), which creates the window and runs setup: the restored geometry and
    // the setup hook have to be in place by then.
    platform_.install_hooks(ShellHooks{
        .close_requested = [this] { on_close_requested(); },
        .page_loaded = [this](PageLoadEvent event) { on_page_loaded(event); },
        .setup = [this] { return setup(); },
        .tray_selected = [this](std::string_view id) { on_tray_selected(id); },
        .tray_host_changed = [this](bool present) { on_tray_host_changed(present); },
        .restore_window_state =
            [this](const std::vector<Rect>& monitors) {
                return load_window_state(window_state_file_, config_.window, monitors);
            },
        .save_window_state =
            [this](const WindowState& state) { save_window_state(window_state_file_, state); },
    });

    // A development server gets the bridge, so it must be this machine's own.
    if (!config_.dev_url.empty() && !loopback_origin(config_.dev_url)) {
        std::cerr << kStartFailure << ": the development server " << config_.dev_url
                  << " is not on the loopback interface\n";
        return 1;
    }
    // A failed build ends here with status 1, and the event loop is never entered.
    if (auto built = platform_.build(config_); !built) {
        std::cerr << kStartFailure << ": " << built.error() << '\n';
        return 1;
    }
    return platform_.run();
}

void Shell::on_close_requested() {
    // The window is never destroyed: the signed-in page and its timers keep running hidden.
    // Hidden, it comes back through the tray icon; where the desktop shows none, a hidden window
    // would leave nothing on screen leading back to the running program, so it is minimised
    // instead and stays in the dock, the taskbar and the window switcher.
    if (platform_.tray_host_present()) {
        (void)platform_.hide_main_window();
    } else {
        (void)platform_.minimize_main_window();
    }
}

// Acts only when the host has gone while the window is hidden. Showing and then minimising leaves
// the window where on_close_requested puts it on a desktop without a tray. A smoke test is left
// alone because setup hid its window on purpose.
void Shell::on_tray_host_changed(bool present) {
    // The tray icon that led back to a hidden window is gone with its host.
    if (present || smoke_test_ || !platform_.has_main_window() || !platform_.main_window_hidden()) {
        return;
    }
    (void)platform_.show_main_window();
    (void)platform_.minimize_main_window();
}

// Ends a smoke test with status 0 once the page has finished loading; the Started event is
// ignored, and a normal run does nothing here.
void Shell::on_page_loaded(PageLoadEvent event) {
    if (event == PageLoadEvent::Finished && smoke_test_) platform_.quit(0);
}

// The steps run in order and the first failure is returned: without a menu the icon is not
// checked, and without an icon no tray is created. Hiding the smoke-test window is the exception,
// its result being ignored.
Result<void> Shell::setup() {
    if (auto menu = platform_.set_application_menu(application_menu(config_.product.name)); !menu) {
        return menu;
    }
    if (smoke_test_ && platform_.has_main_window()) (void)platform_.hide_main_window();
    if (!platform_.has_default_icon()) return fail(std::string(kMissingIcon));
    return platform_.create_tray(tray(config_.product.name));
}

// The ids are the ones tray() puts in its menu, so the two must change together; an unknown id
// does nothing.
void Shell::on_tray_selected(std::string_view id) {
    if (id == "show") {
        show_main_window();
    } else if (id == "quit") {
        platform_.quit(0);
    }
}

// Also called when a later launch asks for the window, which may then be hidden, minimised or
// behind others, so all three steps run each time.
void Shell::show_main_window() {
    if (!platform_.has_main_window()) return;
    (void)platform_.show_main_window();
    (void)platform_.unminimize_main_window();
    (void)platform_.focus_main_window();
}

std::vector<Submenu> Shell::application_menu(std::string_view product_name) {
    const std::string name(product_name);
    // An empty {} entry has no label and MenuAction::None, which makes it a separator.
    return {
        {name,
         {{"About " + name, MenuAction::About, ""},
          {},
          {"Hide " + name, MenuAction::Hide, "<Primary>h"},
          {},
          {"Quit " + name, MenuAction::Quit, "<Primary>q"}}},
        {"File", {{"Close Window", MenuAction::CloseWindow, "<Primary>w"}}},
        {"Edit",
         {{"Undo", MenuAction::Undo, "<Primary>z"},
          {"Redo", MenuAction::Redo, "<Primary><Shift>z"},
          {},
          {"Cut", MenuAction::Cut, "<Primary>x"},
          {"Copy", MenuAction::Copy, "<Primary>c"},
          {"Paste", MenuAction::Paste, "<Primary>v"},
          {"Select All", MenuAction::SelectAll, "<Primary>a"}}},
        {"View",
         {{"Reload", MenuAction::Reload, "<Primary>r"},
          {"Toggle Full Screen", MenuAction::ToggleFullscreen, "F11"}}},
        {"Window",
         {{"Minimize", MenuAction::Minimize, "<Primary>m"},
          {"Zoom", MenuAction::Zoom, ""},
          {},
          {name, MenuAction::ShowWindow, ""}}},
        {"Help", {{"About " + name, MenuAction::About, ""}}},
    };
}

TraySpec Shell::tray(std::string_view product_name) {
    return TraySpec{
        .tooltip = std::string(product_name),
        .menu = {{"show", "Tarnwick HQ 열기"}, {"quit", "종료"}},
    };
}

}  // namespace tarnwick
