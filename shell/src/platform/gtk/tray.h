// The status-area icon with the shell's two-entry menu, as an Ayatana AppIndicator
// (StatusNotifierItem); the library falls back to a GtkStatusIcon where no host exists.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "app/platform.h"
#include "util/result.h"

namespace tarnwick::gtk {

class Tray {
  public:
    static Result<std::unique_ptr<Tray>> create(std::string_view app_id, const TraySpec& spec,
                                                std::span<const unsigned char> icon_png,
                                                std::function<void(std::string_view)> selected);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

  private:
    Tray() = default;
    GObject* indicator_ = nullptr;
    GtkWidget* menu_ = nullptr;
    std::function<void(std::string_view)> selected_;
    std::string icon_dir_;
};

}  // namespace tarnwick::gtk
