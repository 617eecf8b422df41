/*
 * Decides whether a command name may cross the bridge, by exact match against two fixed lists: the
 * shell's own commands and the granted platform operations. The dispatcher asks both when a
 * handler is registered, where a name in neither list throws, and again for a message that has
 * passed its key and page checks. Being listed is permission only: a granted name without a
 * handler passes here and is then answered as unsupported. The lists are constant, so lookups need
 * no set-up or locking.
 */
#include "bridge/capability_set.h"

#include <algorithm>
#include <array>

namespace tarnwick {

namespace {

// Grouped as granted; the counts in the comments are part of the contract with the client.
constexpr std::array<std::string_view, 121> kGranted{
    // Application information (8)
    "app.name", "app.version", "app.identifier", "app.bundle_type", "app.framework_version",
    "app.supports_multiple_windows", "app.register_listener", "app.remove_listener",
    // Events (4)
    "event.listen", "event.unlisten", "event.emit", "event.emit_to",
    // Images (5)
    "image.from_rgba", "image.from_bytes", "image.from_path", "image.rgba", "image.size",
    // Menus (22)
    "menu.new", "menu.append", "menu.prepend", "menu.insert", "menu.remove", "menu.remove_at",
    "menu.items", "menu.get", "menu.popup", "menu.create_default", "menu.set_as_app_menu",
    "menu.set_as_window_menu", "menu.text", "menu.set_text", "menu.is_enabled", "menu.set_enabled",
    "menu.set_accelerator", "menu.set_as_windows_menu_for_nsapp", "menu.set_as_help_menu_for_nsapp",
    "menu.is_checked", "menu.set_checked", "menu.set_icon",
    // Notifications (17)
    "notification.is_permission_granted", "notification.request_permission",
    "notification.permission_state", "notification.check_permissions", "notification.notify",
    "notification.batch", "notification.get_pending", "notification.cancel",
    "notification.get_active", "notification.remove_active", "notification.remove_all_active",
    "notification.create_channel", "notification.delete_channel", "notification.list_channels",
    "notification.register_action_types", "notification.register_listener",
    "notification.remove_listener",
    // Paths (8)
    "path.basename", "path.dirname", "path.extname", "path.is_absolute", "path.join",
    "path.normalize", "path.resolve", "path.resolve_directory",
    // Process control (1): restart, never exit
    "process.restart",
    // Resources (1)
    "resource.close",
    // Tray (12)
    "tray.get_by_id", "tray.new", "tray.remove_by_id", "tray.set_icon", "tray.set_icon_as_template",
    "tray.set_icon_with_as_template", "tray.set_menu", "tray.set_show_menu_on_left_click",
    "tray.set_temp_dir_path", "tray.set_title", "tray.set_tooltip", "tray.set_visible",
    // Updates (4)
    "updater.check", "updater.download", "updater.install", "updater.download_and_install",
    // Web view (4)
    "webview.get_all_webviews", "webview.webview_position", "webview.webview_size",
    "webview.internal_toggle_devtools",
    // Window state (3)
    "window_state.filename", "window_state.restore_state", "window_state.save_window_state",
    // Window (32): read-only queries, the internal maximise toggle and four actions
    "window.get_all_windows", "window.scale_factor", "window.inner_position",
    "window.outer_position", "window.inner_size", "window.outer_size", "window.is_fullscreen",
    "window.is_minimized", "window.is_maximized", "window.is_focused", "window.is_decorated",
    "window.is_resizable", "window.is_maximizable", "window.is_minimizable", "window.is_closable",
    "window.is_visible", "window.is_enabled", "window.title", "window.theme",
    "window.is_always_on_top", "window.current_monitor", "window.primary_monitor",
    "window.available_monitors", "window.monitor_from_point", "window.cursor_position",
    "window.activity_name", "window.scene_identifier", "window.internal_toggle_maximize",
    "window.minimize", "window.toggle_maximize", "window.close", "window.start_dragging"};

}  // namespace

// The size of kGranted is written out by hand and must change together with the list. One name too
// many does not compile, but one too few leaves an empty entry at the end, which would make the
// empty string a granted name. The span views static storage, so callers may keep it.
std::span<const std::string_view> granted_operations() { return kGranted; }

// Compares whole names, case included: "read_refresh_token" matches, "read_refresh" does not.
bool is_native_command(std::string_view name) {
    return std::ranges::find(kNativeCommands, name) != std::end(kNativeCommands);
}

// No prefix or group is understood: "menu.new" is granted because it is listed itself, and "menu"
// or "menu.*" is not. A new operation therefore needs its own entry before Dispatcher::add accepts
// it.
bool is_granted(std::string_view operation) {
    return std::ranges::find(kGranted, operation) != kGranted.end();
}

}  // namespace tarnwick
