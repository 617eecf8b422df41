// What the shell asks of the desktop it runs on: one window with a web view, a menu bar, a tray
// icon and an event loop. The GTK backend implements it under platform/gtk; tests use a fake.
// Every method is called on the UI thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window_state.h"
#include "config/shell_config.h"
#include "util/result.h"

namespace tarnwick {

enum class PlatformService { Notifications, WindowState, Updates, ProcessControl };
enum class PageLoadEvent { Started, Finished };

// Predefined menu actions the platform knows how to carry out on the web view or the app.
enum class MenuAction {
    None,
    About,
    Hide,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Reload,
    ToggleFullscreen,
    Minimize,
    Zoom,
    ShowWindow
};

struct MenuItem {
    std::string label;  // empty: a separator
    MenuAction action = MenuAction::None;
    std::string accelerator;  // GTK accelerator syntax, "<Primary>c"
};

struct Submenu {
    std::string title;
    std::vector<MenuItem> items;
};

struct TrayMenuEntry {
    std::string id;
    std::string label;
};

struct TraySpec {
    std::string tooltip;
    std::vector<TrayMenuEntry> menu;
};

// The shell's own reactions to window-system events, installed before the application is built.
struct ShellHooks {
    std::function<void()> close_requested;
    std::function<void(PageLoadEvent)> page_loaded;
    std::function<Result<void>()> setup;
    std::function<void(std::string_view id)> tray_selected;
    // A desktop's tray host (a StatusNotifierItem host or an XEmbed tray) came or went.
    std::function<void(bool present)> tray_host_changed;
    // The window-state service: consulted when the window is created and at exit.
    std::function<WindowState(const std::vector<Rect>& monitors)> restore_window_state;
    std::function<void(const WindowState&)> save_window_state;
};

class Platform {
  public:
    virtual ~Platform() = default;

    virtual void register_service(PlatformService service) = 0;
    virtual void install_hooks(ShellHooks hooks) = 0;
    // Creates the main window and its web view from the configuration, then runs setup.
    virtual Result<void> build(const ShellConfig& config) = 0;
    // Runs the event loop; returns the exit status the application ended with.
    virtual int run() = 0;
    // The normal exit path: the window state is saved, then the loop ends with the status.
    virtual void quit(int status) = 0;

    virtual bool has_main_window() const = 0;
    virtual Result<void> hide_main_window() = 0;
    virtual Result<void> show_main_window() = 0;
    virtual Result<void> unminimize_main_window() = 0;
    virtual Result<void> focus_main_window() = 0;
    virtual Result<void> minimize_main_window() = 0;
    // Hidden: withdrawn from the screen, the dock and the window switcher (minimised is not).
    virtual bool main_window_hidden() const = 0;

    virtual Result<void> set_application_menu(const std::vector<Submenu>& menu) = 0;
    virtual bool has_default_icon() const = 0;
    virtual Result<void> create_tray(const TraySpec& tray) = 0;
    // Whether the desktop shows tray icons now; the tray_host_changed hook follows it.
    virtual bool tray_host_present() const = 0;
};

}  // namespace tarnwick
