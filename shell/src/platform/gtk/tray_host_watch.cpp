/*
 * Tracks whether the desktop can show a tray icon, from two sources: a StatusNotifier host on the
 * session bus and the owner of the X11 system tray selection. Each source has its own flag,
 * written through set(), which reports only when present() changes. The constructor takes a
 * blocking first reading of both; bus callbacks and an X event filter then keep them current.
 * Those callbacks hold a raw `this`, so the object must stay at its address until the destructor
 * has detached them.
 */
#include "platform/gtk/tray_host_watch.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <string>
#include <utility>

namespace tarnwick::gtk {
namespace {

// Serves as the bus name and also as the interface name, both for the signals and for the property
// read.
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

}  // namespace

TrayHostWatch::TrayHostWatch(std::function<void(bool present)> changed)
    : changed_(std::move(changed)) {
    // Without a session bus, only the X11 selection is followed.
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus_ != nullptr) {
        // Known before the first close request: the watch's own first report comes from the
        // main loop.
        GVariant* owner = g_dbus_connection_call_sync(
            bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "GetNameOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(s)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (owner != nullptr) {
            g_variant_unref(owner);
            // Must be set before the check, which otherwise takes its early return and records no
            // host.
            watcher_present_ = true;
            check_status_notifier_host();
        }
        watch_ =
            g_bus_watch_name_on_connection(bus_, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                           on_watcher_appeared, on_watcher_vanished, this, nullptr);
        host_signal_ = g_dbus_connection_signal_subscribe(
            bus_, nullptr, kWatcherName, nullptr, kWatcherPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            on_host_signal, this, nullptr);
    }
    follow_xembed_tray();
}

TrayHostWatch::~TrayHostWatch() {
    // A non-zero selection atom marks that the filter was installed; removal needs the same
    // function and data pair.
    if (tray_selection_ != 0) gdk_window_remove_filter(nullptr, on_x_event, this);
    if (watch_ != 0) g_bus_unwatch_name(watch_);
    if (host_signal_ != 0) g_dbus_connection_signal_unsubscribe(bus_, host_signal_);
    if (bus_ != nullptr) g_object_unref(bus_);
}

// `which` is one of the two source flags. It is written before the callback runs, so a callback
// that asks present() gets the new answer.
void TrayHostWatch::set(bool& which, bool now) {
    const bool before = present();
    which = now;
    if (present() != before && changed_) changed_(present());
}

// A watcher runs without a host at times (a panel restarting); it says which with this
// property. One that cannot say is taken at its word of being there.
void TrayHostWatch::check_status_notifier_host() {
    // Without this return, the failed call to an absent watcher would leave `registered` true
    // below.
    if (!watcher_present_) {
        set(status_notifier_host_, false);
        return;
    }
    // Blocks the calling thread, for 2000 ms at most.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, kWatcherName, kWatcherPath, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kWatcherName, "IsStatusNotifierHostRegistered"),
        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    // Stays true on an error, a timeout or a value that is not a boolean; only an explicit false
    // clears it.
    bool registered = true;
    if (reply != nullptr) {
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
            registered = g_variant_get_boolean(value) != FALSE;
        }
        g_variant_unref(value);
        g_variant_unref(reply);
    }
    set(status_notifier_host_, registered);
}

void TrayHostWatch::on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer data) {
    auto* self = static_cast<TrayHostWatch*>(data);
    self->watcher_present_ = true;
    self->check_status_notifier_host();
}

void TrayHostWatch::on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
    auto* self = static_cast<TrayHostWatch*>(data);
    self->watcher_present_ = false;
    self->check_status_notifier_host();
}

void TrayHostWatch::on_host_signal(GDBusConnection*, const char*, const char*, const char*,
                                   const char* signal, GVariant*, gpointer data) {
    const std::string name = signal;
    // The signal only prompts a fresh read of the property, since one host leaving need not mean
    // that none remain.
    if (name == "StatusNotifierHostRegistered" || name == "StatusNotifierHostUnregistered") {
        static_cast<TrayHostWatch*>(data)->check_status_notifier_host();
    }
}

// The XEmbed system tray protocol: the tray owns the selection and announces a new owner with a
// MANAGER message to the root window; an owner that goes away destroys its window.
void TrayHostWatch::follow_xembed_tray() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    GdkScreen* screen = gdk_display_get_default_screen(display);
    // Screen 0, for example, gives "_NET_SYSTEM_TRAY_S0".
    const std::string selection =
        "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
    tray_selection_ = XInternAtom(xdisplay, selection.c_str(), False);
    manager_atom_ = XInternAtom(xdisplay, "MANAGER", False);
    GdkWindow* root = gdk_screen_get_root_window(screen);
    // The call replaces the mask, so the existing events are kept in it.
    gdk_window_set_events(
        root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_STRUCTURE_MASK));
    // A null window filters events for all windows, including the tray owner's, which belongs to
    // another client.
    gdk_window_add_filter(nullptr, on_x_event, this);

    gdk_x11_display_error_trap_push(display);
    XGrabServer(xdisplay);  // the owner cannot go between finding it and listening to it
    tray_owner_ = XGetSelectionOwner(xdisplay, tray_selection_);
    if (tray_owner_ != 0) XSelectInput(xdisplay, tray_owner_, StructureNotifyMask);
    XUngrabServer(xdisplay);
    // Sends the buffered ungrab at once, as other clients are held up until the server receives
    // it.
    XFlush(xdisplay);
    gdk_x11_display_error_trap_pop_ignored(display);
    set(xembed_tray_, tray_owner_ != 0);
}

GdkFilterReturn TrayHostWatch::on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* self = static_cast<TrayHostWatch*>(data);
    const auto* event = static_cast<XEvent*>(xevent);
    if (event->type == ClientMessage && event->xclient.message_type == self->manager_atom_ &&
        static_cast<unsigned long>(event->xclient.data.l[1]) == self->tray_selection_) {
        GdkDisplay* display = gdk_display_get_default();
        self->tray_owner_ = static_cast<unsigned long>(event->xclient.data.l[2]);
        // The announced window may already be gone, and an untrapped X error would end the
        // program.
        gdk_x11_display_error_trap_push(display);
        XSelectInput(GDK_DISPLAY_XDISPLAY(display), self->tray_owner_, StructureNotifyMask);
        gdk_x11_display_error_trap_pop_ignored(display);
        self->set(self->xembed_tray_, true);
    } else if (event->type == DestroyNotify && self->tray_owner_ != 0 &&
               event->xdestroywindow.window == self->tray_owner_) {
        // If a new tray has already announced itself, the old window's destruction no longer
        // matches tray_owner_ and changes nothing.
        self->tray_owner_ = 0;
        self->set(self->xembed_tray_, false);
    }
    // The filter only observes, so GDK still handles each event.
    return GDK_FILTER_CONTINUE;
}

}  // namespace tarnwick::gtk
