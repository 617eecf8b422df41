// The application menu as a GtkMenuBar at the top of the window. The Edit entries carry the
// usual accelerators and act on the web view, which gives the page its standard editing keys.
#include <string>

#include "platform/gtk/gtk_platform.h"

namespace tarnwick::gtk {

namespace {

// What an item's "activate" handler needs. Each menu entry that is not a separator owns one on the
// heap, and the signal connection frees it.
struct ActionTarget {
    GtkPlatform* platform;
    MenuAction action;
};

}  // namespace

// Needs the window and its layout box to exist, and fails without changing anything otherwise.
// Builds the whole bar from the description, then measures it so that the window can be resized
// around it.
Result<void> GtkPlatform::set_application_menu(const std::vector<Submenu>& menu) {
    if (window_ == nullptr || layout_ == nullptr) return fail("no main window for the menu");
    if (menu_bar_ != nullptr) gtk_widget_destroy(menu_bar_);  // replaces any earlier menu

    // The window takes its own reference to the group, so the one created here can be dropped once
    // the items are built.
    GtkAccelGroup* accelerators = gtk_accel_group_new();
    gtk_window_add_accel_group(window_, accelerators);
    menu_bar_ = gtk_menu_bar_new();
    for (const auto& submenu : menu) {
        GtkWidget* top = gtk_menu_item_new_with_label(submenu.title.c_str());
        GtkWidget* items = gtk_menu_new();
        gtk_menu_set_accel_group(GTK_MENU(items), accelerators);
        for (const auto& entry : submenu.items) {
            // An empty label stands for a separator, which gets no handler and no accelerator.
            if (entry.label.empty()) {
                gtk_menu_shell_append(GTK_MENU_SHELL(items), gtk_separator_menu_item_new());
                continue;
            }
            GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
            auto* target = new ActionTarget{this, entry.action};
            // The destroy callback deletes the target when the handler is disconnected or the item
            // is destroyed, so the target lives exactly as long as it can be called. Deleting it
            // anywhere else would free it twice.
            g_signal_connect_data(
                item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
                    const auto* t = static_cast<ActionTarget*>(data);
                    t->platform->run_menu_action(t->action);
                }),
                target, [](gpointer data, GClosure*) { delete static_cast<ActionTarget*>(data); },
                G_CONNECT_DEFAULT);
            if (!entry.accelerator.empty()) {
                guint key = 0;
                GdkModifierType modifiers{};
                gtk_accelerator_parse(entry.accelerator.c_str(), &key, &modifiers);
                // gtk_accelerator_parse leaves the key at zero for text it cannot parse. Such an
                // entry still works by mouse, just without a shortcut.
                if (key != 0) {
                    gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers,
                                               GTK_ACCEL_VISIBLE);
                }
            }
            gtk_menu_shell_append(GTK_MENU_SHELL(items), item);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), items);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu_bar_), top);
    }
    g_object_unref(accelerators);
    gtk_box_pack_start(GTK_BOX(layout_), menu_bar_, FALSE, FALSE, 0);
    // Must come before the measurement below, because GTK reports a height of zero for a hidden
    // widget.
    gtk_widget_show_all(menu_bar_);
    // The configured sizes are the content area's: the window grows by the menu bar.
    gtk_widget_get_preferred_height(menu_bar_, nullptr, &chrome_height_);
    // Uses the height just stored in chrome_height_, so it has to follow the measurement.
    fit_window_to_content();
    return {};
}

// Reached from the "activate" handlers above, whether the entry was clicked or its accelerator
// pressed. Editing actions go to the web view as named WebKit commands, which act on whatever has
// the focus in the page.
void GtkPlatform::run_menu_action(MenuAction action) {
    const auto edit = [this](const char* command) {
        webkit_web_view_execute_editing_command(web_view_, command);
    };
    switch (action) {
        case MenuAction::None:
            break;
        case MenuAction::About:
            // The configured name and version are string views, which need not end in a null
            // character, so they are copied into strings that live until the call returns. Of the
            // two closing nullptr arguments, the first is the value of "logo-icon-name" and the
            // second ends the property list.
            gtk_show_about_dialog(
                window_, "program-name", std::string(config_->product.name).c_str(), "version",
                std::string(config_->product.version).c_str(), "logo-icon-name", nullptr, nullptr);
            break;
        // Hiding and closing share one path: the window is not touched here, the close_requested
        // hook decides what happens. With no hook set, both do nothing.
        case MenuAction::Hide:
        case MenuAction::CloseWindow:
            if (hooks_.close_requested) hooks_.close_requested();
            break;
        case MenuAction::Quit:
            quit(0);
            break;
        case MenuAction::Undo:
            edit(WEBKIT_EDITING_COMMAND_UNDO);
            break;
        case MenuAction::Redo:
            edit(WEBKIT_EDITING_COMMAND_REDO);
            break;
        case MenuAction::Cut:
            edit(WEBKIT_EDITING_COMMAND_CUT);
            break;
        case MenuAction::Copy:
            edit(WEBKIT_EDITING_COMMAND_COPY);
            break;
        case MenuAction::Paste:
            edit(WEBKIT_EDITING_COMMAND_PASTE);
            break;
        case MenuAction::SelectAll:
            edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
            break;
        case MenuAction::Reload:
            webkit_web_view_reload(web_view_);
            break;
        case MenuAction::ToggleFullscreen:
            // The direction depends on the window state bits in window_flags_, not on a toggle
            // kept here. Zoom below works the same way with the maximized bit.
            if ((window_flags_ & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
                gtk_window_unfullscreen(window_);
            } else {
                gtk_window_fullscreen(window_);
            }
            break;
        case MenuAction::Minimize:
            gtk_window_iconify(window_);
            break;
        case MenuAction::Zoom:
            if ((window_flags_ & GDK_WINDOW_STATE_MAXIMIZED) != 0) {
                gtk_window_unmaximize(window_);
            } else {
                gtk_window_maximize(window_);
            }
            break;
        // Both results are discarded, so a failure to show or focus the window goes unreported.
        case MenuAction::ShowWindow:
            (void)show_main_window();
            (void)focus_main_window();
            break;
    }
}

}  // namespace tarnwick::gtk
