// Whether the desktop shows tray icons: a StatusNotifierItem host, which the watcher under
// org.kde.StatusNotifierWatcher on the session bus announces, or an XEmbed tray, which owns the
// screen's _NET_SYSTEM_TRAY_S<n> selection. Stock GNOME has neither. Both are followed as they
// come and go. UI thread only.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <functional>

namespace tarnwick::gtk {

class TrayHostWatch {
  public:
    // `changed` is called on the main loop whenever present() changes.
    explicit TrayHostWatch(std::function<void(bool present)> changed);
    ~TrayHostWatch();
    TrayHostWatch(const TrayHostWatch&) = delete;
    TrayHostWatch& operator=(const TrayHostWatch&) = delete;

    bool present() const { return status_notifier_host_ || xembed_tray_; }

  private:
    void set(bool& which, bool now);
    void check_status_notifier_host();
    void follow_xembed_tray();

    static void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self);
    static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self);
    static void on_host_signal(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant*, gpointer self);
    static GdkFilterReturn on_x_event(GdkXEvent* event, GdkEvent*, gpointer self);

    std::function<void(bool)> changed_;
    bool status_notifier_host_ = false;
    bool xembed_tray_ = false;
    bool watcher_present_ = false;
    guint watch_ = 0;
    guint host_signal_ = 0;
    GDBusConnection* bus_ = nullptr;
    // X11 only: the selection's atom and its owner's window, 0 when none.
    unsigned long tray_selection_ = 0;
    unsigned long manager_atom_ = 0;
    unsigned long tray_owner_ = 0;
};

}  // namespace tarnwick::gtk
