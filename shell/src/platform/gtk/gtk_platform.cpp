#include "platform/gtk/gtk_platform.h"

#include <glib-unix.h>
#include <libsoup/soup.h>
#include <malloc.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/download_name.h"
#include "app/notification_permission.h"
#include "app/window_state.h"
#include "config/content_security_policy.h"
#include "platform/gtk/bridge_host.h"
#include "platform/gtk/embedded_icons.h"
#include "platform/gtk/tray.h"
#include "platform/gtk/tray_host_watch.h"
#include "platform/gtk/web_sandbox.h"

namespace tarnwick::gtk {

namespace {

GdkPixbuf* pixbuf_from_png(std::span<const unsigned char> png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    GdkPixbuf* pixbuf = nullptr;
    if (loader != nullptr && gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader, nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    }
    if (loader != nullptr) g_object_unref(loader);
    return pixbuf;
}

void install_default_icons() {
    GList* icons = nullptr;
    for (const auto png : embedded_window_icons()) {
        if (GdkPixbuf* pixbuf = pixbuf_from_png(png)) icons = g_list_append(icons, pixbuf);
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free_full(icons, g_object_unref);
}

void serve_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* handler = static_cast<const SchemeHandler*>(data);
    SchemeResponse answer;
    // No exception may unwind into WebKit's C frames: the request fails, the shell keeps running.
    try {
        answer = handler->handle({.uri = webkit_uri_scheme_request_get_uri(request)});
    } catch (const std::exception& error) {
        GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, error.what());
        webkit_uri_scheme_request_finish_error(request, failure);
        g_error_free(failure);
        return;
    }

    // The stream takes the decompressed body itself: a copy would briefly hold a large asset twice.
    auto* body = new std::string(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(), [](gpointer owned) { delete static_cast<std::string*>(owned); },
        body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, answer.status,
                                          answer.status == 200 ? "OK" : "Not Found");
    webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // As a header too: WebKit reads the charset of a custom scheme's answer from there.
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : answer.headers) {
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The demo server's certificate is trusted for the two company hosts only, never globally.
void trust_workspace_certificate(WebKitWebContext* context, const ShellConfig& config) {
    const std::string_view pem = config.updates.trusted_certificate;
    if (pem.empty()) return;
    GTlsCertificate* certificate =
        g_tls_certificate_new_from_pem(pem.data(), static_cast<gssize>(pem.size()), nullptr);
    if (certificate == nullptr) return;
    for (const auto origin : {config.website_origin, config.workspace_origin}) {
        GUri* uri = g_uri_parse(std::string(origin).c_str(), G_URI_FLAGS_NONE, nullptr);
        if (uri == nullptr) continue;
        webkit_web_context_allow_tls_certificate_for_host(context, certificate,
                                                          g_uri_get_host(uri));
        g_uri_unref(uri);
    }
    g_object_unref(certificate);
}

// Page downloads (an exported file, a document) go to the user's download folder under a name
// that is neither hidden nor already there; the file is created refusing to replace one.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    const std::filesystem::path downloads = folder != nullptr ? folder : g_get_home_dir();
    std::error_code error;
    std::filesystem::create_directories(downloads, error);
    const auto path =
        free_download_path(downloads, safe_download_name(suggested != nullptr ? suggested : ""));
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        webkit_download_cancel(download);
        return TRUE;
    }
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri);
    g_free(uri);
    return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer self) {
    return static_cast<GtkPlatform*>(self)->web_view();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "tarnwick-hq");
    webkit_application_info_set_version(info, 1, 0, 0);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

// The origin whose pages may use the bridge: the embedded assets, or the loopback development
// server (the shell refuses to start with any other).
std::string own_origin(const ShellConfig& config) {
    if (config.dev_url.empty()) return std::string(kAssetOrigin);
    return loopback_origin(config.dev_url).value_or(std::string(kAssetOrigin));
}

}  // namespace

GtkPlatform::GtkPlatform(const SchemeHandler& scheme, Dispatcher& dispatcher, Painting painting,
                         WebSandboxProbe& web_sandbox_probe)
    : scheme_(scheme),
      dispatcher_(dispatcher),
      painting_(painting),
      web_sandbox_probe_(web_sandbox_probe) {}

GtkPlatform::~GtkPlatform() {
    tray_host_.reset();
    tray_.reset();
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
    if (loop_ != nullptr) g_main_loop_unref(loop_);
}

void GtkPlatform::register_service(PlatformService service) {
    switch (service) {
        case PlatformService::Notifications:  // started on the first notification
        case PlatformService::WindowState:    // driven by the hooks: restore at build, save at quit
        case PlatformService::Updates:
        case PlatformService::ProcessControl:
            break;
    }
}

void GtkPlatform::install_hooks(ShellHooks hooks) { hooks_ = std::move(hooks); }

Result<void> GtkPlatform::build(const ShellConfig& config) {
    config_ = &config;
    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, std::string(kAssetScheme).c_str(),
                                           serve_scheme_request,
                                           const_cast<SchemeHandler*>(&scheme_), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          std::string(kAssetScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                std::string(kAssetScheme).c_str());
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
    if (config.automation) setup_automation(context);
    notification_permission_file_ =
        application_data_dir(config.product.identifier) / kNotificationPermissionFileName;
    notifications_granted_ = load_notification_permission(notification_permission_file_);

    WebKitSettings* settings = webkit_settings_new();
    // The inspector's console could call every granted operation: test and development only.
    webkit_settings_set_enable_developer_extras(settings, config.developer_tools ? TRUE : FALSE);
    apply_painting(settings, painting_);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Awaited as late as it can be: making the view starts WebKit's first process. The view needs
    // no path of its own in the sandbox: its assets come through the scheme handler in this
    // process, and downloads, the clipboard and notifications are handled outside the web process
    // too.
    enable_web_sandbox(context, web_sandbox_probe_);
    web_view_ = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings, "user-content-manager",
        content, "is-controlled-by-automation", config.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(context);
    if (web_view_ == nullptr) {
        g_object_unref(content);
        return fail("cannot create the web view");
    }
    own_origin_ = own_origin(config);
    install_bridge(content, web_view_, dispatcher_, own_origin_, std::string(config.website_origin),
                   !web_sandbox_probe_.unavailable().has_value());
    g_object_unref(content);
    add_operations();

    const auto& bg = config.window.background;
    const GdkRGBA background{bg.red / 255.0, bg.green / 255.0, bg.blue / 255.0, bg.alpha / 255.0};
    webkit_web_view_set_background_color(web_view_, &background);

    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(window_), std::string(config.window.label).c_str());
    gtk_window_set_title(window_, std::string(config.window.title).c_str());
    GtkCssProvider* css = gtk_css_provider_new();
    // The menu bar takes the theme's raised surface so its labels stay readable on the dark
    // window whatever the system theme is.
    // Selected by the window's name, so menus and dialogs keep the system theme.
    char rule[256];
    g_snprintf(rule, sizeof rule,
               "window#main { background-color: #%02X%02X%02X; } #main menubar { "
               "background-color: #251B16; } #main menubar > menuitem > label { color: #F6EAD9; }",
               bg.red, bg.green, bg.blue);
    gtk_css_provider_load_from_data(css, rule, -1, nullptr);
    // A widget's own provider does not reach its children, so the rules go on the screen.
    gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(GTK_WIDGET(window_)),
                                              GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);

    layout_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_end(GTK_BOX(layout_), GTK_WIDGET(web_view_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(window_), layout_);

    g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
    g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
    g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
    g_unix_signal_add(SIGTERM, on_unix_signal, this);
    g_unix_signal_add(SIGINT, on_unix_signal, this);

    apply_window_state(hooks_.restore_window_state(current_monitors()));

    entry_uri_ = config.dev_url.empty()
                     ? std::string(kAssetOrigin) + std::string(config.window.entry_path)
                     : std::string(config.dev_url);
    // Large buffers (decompressed assets above all) go back to the system when freed. glibc
    // would otherwise raise this threshold after the first such free and keep later ones in a
    // heap that never shrinks below them. Set only now: making the web view allocates and frees
    // many large buffers (the software GL driver's among them), each of which would otherwise
    // cost a fresh mapping, its page faults and its unmapping, some 20 ms of processor time.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    webkit_web_view_load_uri(web_view_, entry_uri_.c_str());
    // What the page does not need before it starts loading is done while the web process starts.
    // The certificate is in place before the page can reach the workspace: the web process's start
    // completes only in the main loop, after this returns, and nothing of the page is requested
    // before that. The window takes the icons before the main loop draws it.
    trust_workspace_certificate(webkit_web_view_get_context(web_view_), config);
    install_default_icons();
    tray_host_ = std::make_unique<TrayHostWatch>([this](bool present) {
        if (hooks_.tray_host_changed) hooks_.tray_host_changed(present);
    });

    if (auto setup = hooks_.setup(); !setup) {
        tray_.reset();
        gtk_widget_destroy(GTK_WIDGET(window_));
        window_ = nullptr;
        web_view_ = nullptr;
        return setup;
    }
    return {};
}

std::vector<Rect> GtkPlatform::current_monitors() {
    std::vector<Rect> monitors;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area;
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        monitors.push_back({area.x, area.y, area.width, area.height});
    }
    return monitors;
}

void GtkPlatform::setup_automation(WebKitWebContext* context) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
}

void GtkPlatform::fit_window_to_content() {
    WindowChrome chrome = gtk_window_get_decorated(window_) != FALSE ? frame_ : WindowChrome{};
    chrome.top += chrome_height_;
    WindowState wanted;
    wanted.width = normal_.width;
    wanted.height = normal_.height;
    wanted.x = normal_.x;
    wanted.y = normal_.y;
    const WindowFit fit = fit_window(wanted, config_->window, desktop_monitors(), chrome);
    normal_ = {fit.state.x, fit.state.y, fit.state.width, fit.state.height};

    GdkGeometry hints{};
    hints.min_width = fit.min_width;
    hints.min_height = fit.min_height + chrome_height_;
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_resize(window_, normal_.width, normal_.height + chrome_height_);
    // A move of a mapped window is a request to the window manager even to where it already is.
    const auto frame = frame_rect(window_);
    if (normal_.x && normal_.y && (!frame || frame->x != *normal_.x || frame->y != *normal_.y)) {
        gtk_window_move(window_, *normal_.x, *normal_.y);
    }
    if (fit.state.maximized) gtk_window_maximize(window_);
}

void GtkPlatform::apply_window_state(const WindowState& state) {
    normal_ = {state.x, state.y, state.width, state.height};
    opening_width_ = state.width;
    opening_height_ = state.height;
    gtk_window_set_decorated(window_, state.decorated ? TRUE : FALSE);
    fit_window_to_content();
    before_last_configure_ = normal_;
    gtk_window_set_default_size(window_, normal_.width, normal_.height + chrome_height_);
    if (state.maximized) gtk_window_maximize(window_);
    if (state.fullscreen) gtk_window_fullscreen(window_);
    // A window always opens shown; a hidden window at the last exit is no reason to start
    // with nothing on screen but the tray icon.
    gtk_widget_show_all(GTK_WIDGET(window_));
}

WindowState GtkPlatform::measure_window_state() const {
    WindowState state{
        .width = normal_.width,
        .height = normal_.height,
        .x = normal_.x,
        .y = normal_.y,
        .maximized = (window_flags_ & GDK_WINDOW_STATE_MAXIMIZED) != 0,
        .visible = window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_)),
        .decorated = window_ == nullptr || gtk_window_get_decorated(window_),
        .fullscreen = (window_flags_ & GDK_WINDOW_STATE_FULLSCREEN) != 0,
    };
    return state;
}

namespace {

constexpr auto kNotNormal =
    GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED;

}  // namespace

gboolean GtkPlatform::on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    GdkWindow* surface = gtk_widget_get_window(widget);
    const bool normal = (self->window_flags_ & kNotNormal) == 0 &&
                        (surface == nullptr || (gdk_window_get_state(surface) & kNotNormal) == 0);
    if (!normal && event->width == self->normal_.width &&
        event->height - self->chrome_height_ == self->normal_.height) {
        // The window manager reported the maximised size before the maximised state: that size
        // was never the normal one.
        self->normal_ = self->before_last_configure_;
    }
    if (normal && gtk_widget_get_mapped(widget)) {
        self->before_last_configure_ = self->normal_;
        int x = 0;
        int y = 0;
        gtk_window_get_position(self->window_, &x, &y);
        self->normal_.x = x;
        self->normal_.y = y;
        // The event's own size: the window takes it over only after this handler has run.
        self->normal_.width = event->width;
        self->normal_.height = event->height - self->chrome_height_;
    }
    self->emit_window_resized();
    return FALSE;
}

gboolean GtkPlatform::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
    static_cast<GtkPlatform*>(data)->window_flags_ = event->new_window_state;
    return FALSE;
}

// Only now is the frame known, and where the window manager placed a window that had no saved
// position: fitted again with both, so the frame too lies inside the work area.
gboolean GtkPlatform::on_map(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    GdkWindow* surface = gtk_widget_get_window(widget);
    if (((self->window_flags_ | gdk_window_get_state(surface)) & kNotNormal) != 0) return FALSE;
    if (const auto frame = measured_frame(self->window_)) self->frame_ = *frame;
    if (!std::exchange(self->framed_, true)) {
        // Fitted again from the size it was meant to open with: the guessed frame may have
        // taken more than the real one, and the configure events so far may answer a request
        // from before the menu bar made the window taller.
        self->normal_.width = self->opening_width_;
        self->normal_.height = self->opening_height_;
    }
    if (const auto placed = frame_rect(self->window_)) {
        self->normal_.x = placed->x;
        self->normal_.y = placed->y;
    }
    self->fit_window_to_content();
    return FALSE;
}

gboolean GtkPlatform::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    if (self->hooks_.close_requested) self->hooks_.close_requested();
    return TRUE;  // never destroyed by a close request
}

void GtkPlatform::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkPlatform*>(data);
    if (event == WEBKIT_LOAD_STARTED) self->hooks_.page_loaded(PageLoadEvent::Started);
    if (event == WEBKIT_LOAD_COMMITTED) {
        self->drop_page_state();
        // Load events are the main frame's own: an in-page address that the navigation policy
        // lets through for inline frames (about:srcdoc) never stays the whole window.
        const char* uri = webkit_web_view_get_uri(view);
        if (uri == nullptr || is_own_content(uri, self->own_origin_)) return;
        webkit_web_view_load_uri(view, self->entry_uri_.c_str());
    }
    if (event == WEBKIT_LOAD_FINISHED) self->hooks_.page_loaded(PageLoadEvent::Finished);
}

// The window shows only the shell's own content: a link or script that would take a frame to
// another origin, or open a second window, goes nowhere. WebKit does not say which frame a
// navigation is for, so the in-page addresses let through are those an inline frame or a
// download needs: blobs and about:srcdoc. Neither may become the window's document: a blob
// answer for the window is saved as a download if the page asked for one and dropped otherwise,
// and a top-level about:srcdoc is replaced by the entry document when it commits. A data: or
// other about: document could imitate the window.
gboolean GtkPlatform::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                       WebKitPolicyDecisionType type, gpointer data) {
    const auto* self = static_cast<GtkPlatform*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        const char* uri =
            webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
        if (!webkit_response_policy_decision_is_main_frame_main_resource(response) ||
            uri == nullptr || !std::string_view(uri).starts_with("blob:")) {
            return FALSE;
        }
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri != nullptr ? uri : "";
    const bool in_page = target.starts_with("blob:") || target == "about:srcdoc";
    if (in_page || is_own_content(uri, self->own_origin_)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// What a desktop session sends at logout: leave the same way as the tray's quit entry.
// The signal can arrive while the window manager's last answer to a move or resize is still on
// its way: a round trip to the display server brings every event sent before it, and handling
// them first makes the geometry kept for the next start the one on screen.
gboolean GtkPlatform::on_unix_signal(gpointer data) {
    gdk_display_sync(gdk_display_get_default());
    while (GdkEvent* event = gdk_event_get()) {
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    static_cast<GtkPlatform*>(data)->quit(0);
    return G_SOURCE_CONTINUE;
}

int GtkPlatform::run() {
    loop_ = g_main_loop_new(nullptr, FALSE);
    if (!quitting_) g_main_loop_run(loop_);
    return exit_status_;
}

void GtkPlatform::quit(int status) {
    if (quitting_) return;
    quitting_ = true;
    exit_status_ = status;
    if (window_ != nullptr && hooks_.save_window_state) {
        hooks_.save_window_state(measure_window_state());
    }
    // A copied signature outlives the program where a clipboard manager runs; GTK's own exit path
    // does the same, but this program runs its own main loop.
    gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
    if (loop_ != nullptr) g_main_loop_quit(loop_);
}

Result<void> GtkPlatform::hide_main_window() {
    if (window_ == nullptr) return fail("no main window");
    gtk_widget_hide(GTK_WIDGET(window_));
    return {};
}

Result<void> GtkPlatform::show_main_window() {
    if (window_ == nullptr) return fail("no main window");
    gtk_widget_show(GTK_WIDGET(window_));
    return {};
}

Result<void> GtkPlatform::unminimize_main_window() {
    if (window_ == nullptr) return fail("no main window");
    gtk_window_deiconify(window_);
    return {};
}

Result<void> GtkPlatform::minimize_main_window() {
    if (window_ == nullptr) return fail("no main window");
    gtk_window_iconify(window_);
    return {};
}

bool GtkPlatform::main_window_hidden() const {
    return window_ != nullptr && !gtk_widget_get_visible(GTK_WIDGET(window_));
}

bool GtkPlatform::tray_host_present() const {
    return tray_host_ != nullptr && tray_host_->present();
}

void GtkPlatform::set_startup_id(const std::string& startup_id) {
    if (window_ != nullptr && !startup_id.empty()) {
        gtk_window_set_startup_id(window_, startup_id.c_str());
    }
}

Result<void> GtkPlatform::focus_main_window() {
    if (window_ == nullptr) return fail("no main window");
    gtk_window_present(window_);
    return {};
}

bool GtkPlatform::has_default_icon() const {
    GList* icons = gtk_window_get_default_icon_list();
    const bool present = icons != nullptr;
    g_list_free(icons);
    return present;
}

Result<void> GtkPlatform::create_tray(const TraySpec& spec) {
    const auto icons = embedded_window_icons();
    if (icons.empty()) return fail("no default window icon");
    // The largest, scaled by the host.
    auto tray = Tray::create(config_->product.identifier, spec, icons.back(),
                             [this](std::string_view id) { hooks_.tray_selected(id); });
    if (!tray) return fail(tray.error());
    tray_ = std::move(tray.value());
    return {};
}

}  // namespace tarnwick::gtk
