// The shell's assembly: registers the platform services in their fixed order, installs the
// close, page-load and tray reactions, builds the application and runs it. Portable; all of it
// runs on the UI thread.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "app/platform.h"
#include "config/shell_config.h"

namespace tarnwick {

inline constexpr std::string_view kStartFailure = "Tarnwick HQ failed to start";
inline constexpr std::string_view kMissingIcon = "Tarnwick app icon is bundled";

class Shell {
  public:
    Shell(Platform& platform, const ShellConfig& config, bool smoke_test,
          std::filesystem::path window_state_file);

    // Returns the process exit status. A failed start has already been reported on stderr.
    int run();

    // What the tray's "show" entry does; failures of each step are ignored on purpose.
    void show_main_window();
    Result<void> setup();
    void on_close_requested();
    void on_page_loaded(PageLoadEvent event);
    void on_tray_selected(std::string_view id);
    void on_tray_host_changed(bool present);

    static std::vector<Submenu> application_menu(std::string_view product_name);
    static TraySpec tray(std::string_view product_name);

  private:
    Platform& platform_;
    const ShellConfig& config_;
    bool smoke_test_;
    std::filesystem::path window_state_file_;
};

}  // namespace tarnwick
