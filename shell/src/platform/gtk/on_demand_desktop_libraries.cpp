// The tray's and the notifications' libraries, loaded when the tray is made (after the page has
// started loading) and when the first notification is shown: the indicator library brings the
// D-Bus menu libraries with it. The program links these functions instead of the libraries.
#include <gtk/gtk.h>

#include "platform/linux/on_demand_libraries.h"
#include "platform/linux/on_demand_library.h"

// Hidden: the program exports its symbols (GTK's module loading asks for that), and these must
// not stand in for the libraries' own functions when the libraries call them themselves.
#pragma GCC visibility push(hidden)
#include <libayatana-appindicator/app-indicator.h>
#include <libnotify/notify.h>
#pragma GCC visibility pop

namespace tarnwick::platform {

OnDemandLibrary& tray_library() {
    static OnDemandLibrary library(TARNWICK_SONAME_APPINDICATOR);
    return library;
}

OnDemandLibrary& notification_library() {
    static OnDemandLibrary library(TARNWICK_SONAME_NOTIFY);
    return library;
}

}  // namespace tarnwick::platform

namespace {

using tarnwick::platform::notification_library;
using tarnwick::platform::tray_library;

}  // namespace

// NOLINTBEGIN: definitions of the libraries' own C functions, with their own names and types
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

TARNWICK_ON_DEMAND(tray_library(), AppIndicator*, app_indicator_new_with_path, nullptr,
                   (const gchar* id, const gchar* icon_name, AppIndicatorCategory category,
                    const gchar* icon_theme_path),
                   (id, icon_name, category, icon_theme_path))
TARNWICK_ON_DEMAND(tray_library(), void, app_indicator_set_title, void(),
                   (AppIndicator * indicator, const gchar* title), (indicator, title))
TARNWICK_ON_DEMAND(tray_library(), void, app_indicator_set_menu, void(),
                   (AppIndicator * indicator, GtkMenu* menu), (indicator, menu))
TARNWICK_ON_DEMAND(tray_library(), void, app_indicator_set_status, void(),
                   (AppIndicator * indicator, AppIndicatorStatus status), (indicator, status))

TARNWICK_ON_DEMAND(notification_library(), gboolean, notify_init, FALSE, (const char* app_name),
                   (app_name))
TARNWICK_ON_DEMAND(notification_library(), GList*, notify_get_server_caps, nullptr, (void), ())
TARNWICK_ON_DEMAND(notification_library(), NotifyNotification*, notify_notification_new, nullptr,
                   (const char* summary, const char* body, const char* icon), (summary, body, icon))
TARNWICK_ON_DEMAND(notification_library(), gboolean, notify_notification_show, FALSE,
                   (NotifyNotification * notification, GError** error), (notification, error))

G_GNUC_END_IGNORE_DEPRECATIONS
// NOLINTEND
