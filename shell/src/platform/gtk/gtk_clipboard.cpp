#include "platform/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <optional>
#include <utility>

namespace tarnwick::gtk {

namespace {

enum Flavour : guint { kHtml = 1, kText = 2 };

// What the selection hands out on request; freed by GTK when another owner takes the selection.
struct Offer {
    std::optional<std::string> html;
    std::string text;
};

::GtkClipboard* system_clipboard() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return nullptr;
    return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

void provide(::GtkClipboard*, GtkSelectionData* data, guint flavour, gpointer owner) {
    const auto* offer = static_cast<const Offer*>(owner);
    if (flavour == kHtml && offer->html) {
        gtk_selection_data_set(data, gdk_atom_intern_static_string("text/html"), 8,
                               reinterpret_cast<const guchar*>(offer->html->data()),
                               static_cast<gint>(offer->html->size()));
    } else {
        // Converts to whichever text target was asked for (UTF8_STRING, STRING, TEXT, …).
        gtk_selection_data_set_text(data, offer->text.data(),
                                    static_cast<gint>(offer->text.size()));
    }
}

void release(::GtkClipboard*, gpointer owner) { delete static_cast<Offer*>(owner); }

bool take_selection(Offer* offer) {
    ::GtkClipboard* clipboard = system_clipboard();
    if (clipboard == nullptr) {
        delete offer;
        return false;
    }
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    if (offer->html)
        gtk_target_list_add(list, gdk_atom_intern_static_string("text/html"), 0, kHtml);
    gtk_target_list_add_text_targets(list, kText);
    gint count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);

    // On success the selection owns the offer and frees it through release().
    const bool owned = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                   provide, release, offer);
    if (owned) {
        // A clipboard manager keeps the content once the program quits (GtkPlatform::quit asks
        // it then). Asking now would wait for it in a nested main loop, inside which other bridge
        // calls, tray actions and update answers would run.
        gtk_clipboard_set_can_store(clipboard, targets, count);
    } else {
        delete offer;
    }
    gtk_target_table_free(targets, count);
    return owned;
}

}  // namespace

bool SystemClipboard::available() { return system_clipboard() != nullptr; }

bool SystemClipboard::write_text(const std::string& text) {
    return take_selection(new Offer{.html = std::nullopt, .text = text});
}

bool SystemClipboard::write_html(const std::string& html_document, const std::string& plain) {
    return take_selection(new Offer{.html = html_document, .text = plain});
}

}  // namespace tarnwick::gtk
