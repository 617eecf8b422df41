#include "platform/gtk/ui_queue.h"

#include <glib.h>

#include <exception>

namespace tarnwick::gtk {

void post_to_ui(std::function<void()> task) {
    auto* queued = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            // The tasks answer the page through the bridge, which has its own barrier; nothing
            // may unwind into the GLib main loop.
            try {
                (*static_cast<std::function<void()>*>(data))();
            } catch (const std::exception&) {  // NOLINT(bugprone-empty-catch)
            }
            return G_SOURCE_REMOVE;
        },
        queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tarnwick::gtk
