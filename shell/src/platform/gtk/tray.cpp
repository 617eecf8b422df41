#include "platform/gtk/tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <memory>

namespace tarnwick::gtk {

namespace {

constexpr const char* kEntryId = "tarnwick-tray-entry";

void on_activate(GtkMenuItem* item, gpointer data) {
    auto* selected = static_cast<std::function<void(std::string_view)>*>(data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kEntryId));
    if (id != nullptr) (*selected)(id);
}

}  // namespace

Result<std::unique_ptr<Tray>> Tray::create(std::string_view app_id, const TraySpec& spec,
                                           std::span<const unsigned char> icon_png,
                                           std::function<void(std::string_view)> selected) {
    std::unique_ptr<Tray> tray(new Tray());
    tray->selected_ = std::move(selected);

    tray->menu_ = gtk_menu_new();
    g_object_ref_sink(tray->menu_);
    for (const auto& entry : spec.menu) {
        GtkWidget* item = gtk_menu_item_new_with_label(entry.label.c_str());
        g_object_set_data_full(G_OBJECT(item), kEntryId, g_strdup(entry.id.c_str()), g_free);
        g_signal_connect(item, "activate", G_CALLBACK(on_activate), &tray->selected_);
        gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu_), item);
    }
    gtk_widget_show_all(tray->menu_);

    // The indicator protocol passes icons by name and folder, so the embedded icon is written
    // to a private runtime folder that lives as long as the process.
    const std::string id(app_id);
    tray->icon_dir_ = (std::filesystem::path(g_get_user_runtime_dir()) / (id + "-tray")).string();
    std::error_code error;
    std::filesystem::create_directories(tray->icon_dir_, error);
    const std::string icon_name = "tarnwick-hq-tray";
    const std::string icon_file = tray->icon_dir_ + "/" + icon_name + ".png";
    // The embedded file as it is: the icon needs no decoding and encoding again to be a PNG file.
    if (error || icon_png.empty() ||
        !g_file_set_contents(icon_file.c_str(), reinterpret_cast<const gchar*>(icon_png.data()),
                             static_cast<gssize>(icon_png.size()), nullptr)) {
        return fail("Cannot create the tray icon");
    }

    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    AppIndicator* indicator = app_indicator_new_with_path(id.c_str(), icon_name.c_str(),
                                                          APP_INDICATOR_CATEGORY_APPLICATION_STATUS,
                                                          tray->icon_dir_.c_str());
    if (indicator == nullptr) return fail("Cannot create the tray icon");
    // StatusNotifierItem hosts show the title where a tooltip would be; it is the tooltip here.
    app_indicator_set_title(indicator, spec.tooltip.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(tray->menu_));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    tray->indicator_ = G_OBJECT(indicator);
    return tray;
}

Tray::~Tray() {
    if (indicator_ != nullptr) g_object_unref(indicator_);
    if (menu_ != nullptr) g_object_unref(menu_);
}

}  // namespace tarnwick::gtk
