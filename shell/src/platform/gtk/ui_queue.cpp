#include "platform/gtk/ui_queue.h"

#include <glib.h>

namespace tarnwick::gtk {

void post_to_ui(std::function<void()> task) {
    auto* queued = new std::function<void()>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        queued, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace tarnwick::gtk
