// The GTK 3 + WebKitGTK backend of the shell: one GtkWindow holding the menu bar and the web
// view, the shell's own URI scheme, the tray icon and the GLib main loop. UI thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend.h"
#include "assets/scheme_handler.h"
#include "bridge/dispatcher.h"
#include "platform/gtk/monitors.h"
#include "platform/gtk/painting.h"
#include "platform/gtk/web_sandbox.h"

namespace tarnwick::gtk {

class Tray;
class TrayHostWatch;

class GtkPlatform final : public DesktopPlatform {
  public:
    GtkPlatform(const SchemeHandler& scheme, Dispatcher& dispatcher, Painting painting,
                WebSandboxProbe& web_sandbox_probe);
    ~GtkPlatform() override;
    GtkPlatform(const GtkPlatform&) = delete;
    GtkPlatform& operator=(const GtkPlatform&) = delete;

    void register_service(PlatformService service) override;
    void install_hooks(ShellHooks hooks) override;
    Result<void> build(const ShellConfig& config) override;
    int run() override;
    void quit(int status) override;

    bool has_main_window() const override { return window_ != nullptr; }
    Result<void> hide_main_window() override;
    Result<void> show_main_window() override;
    Result<void> unminimize_main_window() override;
    Result<void> focus_main_window() override;
    Result<void> minimize_main_window() override;
    bool main_window_hidden() const override;

    Result<void> set_application_menu(const std::vector<Submenu>& menu) override;
    bool has_default_icon() const override;
    Result<void> create_tray(const TraySpec& tray) override;
    bool tray_host_present() const override;

    GtkWindow* window() const { return window_; }
    WebKitWebView* web_view() const { return web_view_; }
    void set_restart_command(Result<std::filesystem::path> program,
                             std::vector<std::string> arguments) override;
    bool restart_requested() const override { return restart_requested_; }
    int exec_restart() const override;
    std::function<void(const Json&)> channel_of_current_page(long long channel) override;
    bool quitting() const override { return quitting_; }
    void set_startup_id(const std::string& startup_id) override;

  private:
    static std::vector<Rect> current_monitors();
    void apply_window_state(const WindowState& state);
    WindowState measure_window_state() const;
    void run_menu_action(MenuAction action);
    void setup_automation(WebKitWebContext* context);
    // The granted operations this backend implements (window, notifications, window state,
    // process control, events); the rest of the capability set answers "not supported".
    void add_operations();
    void emit_window_resized();
    Result<void> check_restart() const;
    // A new page is committed: what the previous page registered is dropped.
    void drop_page_state();

    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self);
    static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState*, gpointer self);
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);
    static gboolean on_unix_signal(gpointer self);

    const SchemeHandler& scheme_;
    Dispatcher& dispatcher_;
    Painting painting_;
    // Started before the toolkit; its answer is needed only when the web view is made.
    WebSandboxProbe& web_sandbox_probe_;
    ShellHooks hooks_;
    const ShellConfig* config_ = nullptr;
    std::string own_origin_;
    std::string entry_uri_;
    GtkWindow* window_ = nullptr;
    GtkWidget* layout_ = nullptr;
    GtkWidget* menu_bar_ = nullptr;
    WebKitWebView* web_view_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::unique_ptr<Tray> tray_;
    std::unique_ptr<TrayHostWatch> tray_host_;
    int exit_status_ = 0;
    bool quitting_ = false;
    bool restart_requested_ = false;
    Result<std::filesystem::path> restart_program_ = fail("the program was not found");
    std::vector<std::string> restart_arguments_;
    // Page channels listening for window resizes, by listener id.
    std::map<long long, long long> resize_listeners_;
    long long next_listener_ = 1;
    // Counts committed pages; a channel belongs to the page that was current when it was given.
    std::shared_ptr<unsigned long> page_generation_ = std::make_shared<unsigned long>(0);
    int last_width_ = 0, last_height_ = 0;
    // Granted once, kept in the per-user data folder for the next starts.
    bool notifications_granted_ = false;
    std::filesystem::path notification_permission_file_;
    // The last geometry while neither maximised nor full screen, which is what a restored window
    // must come back to: the content area's size (the menu bar is not part of it) and, once the
    // window system has reported one, the position.
    struct NormalGeometry {
        std::optional<int> x, y;
        int width = 0, height = 0;
    };
    NormalGeometry normal_;
    NormalGeometry before_last_configure_;
    int chrome_height_ = 0;  // the menu bar above the web view
    // The window manager's frame: a common title bar until the window is first mapped, then
    // measured.
    WindowChrome frame_{.left = 0, .right = 0, .top = 32, .bottom = 0};
    bool framed_ = false;  // mapped at least once
    // The configured or saved content size, before it was fitted with the guessed frame.
    int opening_width_ = 0, opening_height_ = 0;
    // Sizes and places the window so that the content area has the normal size, fitted with its
    // frame and menu bar to the work area of the monitor it is on, and sets the minimum it can
    // take there.
    void fit_window_to_content();
    GdkWindowState window_flags_ = static_cast<GdkWindowState>(0);
};

}  // namespace tarnwick::gtk
