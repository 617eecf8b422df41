// The window-state service's data: the main window's geometry and flags, kept in
// ".window-state.json" in the per-user data folder. Reading never fails: a missing or damaged
// file means defaults. Portable; the platform layer measures and applies the geometry.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "config/shell_config.h"

namespace tarnwick {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct WindowState {
    int width = 0;
    int height = 0;
    std::optional<int> x;  // no position: the window system places the window
    std::optional<int> y;
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    bool operator==(const WindowState&) const = default;
};

// $XDG_DATA_HOME/<identifier>, falling back to ~/.local/share/<identifier>.
std::filesystem::path application_data_dir(std::string_view identifier);

WindowState default_window_state(const WindowConfig& window);

// What was saved, made safe to apply: missing fields and a damaged file fall back to the
// defaults, a size below the minimum is raised to it, and a position whose window would not
// touch any monitor is dropped so the window cannot open out of reach.
WindowState restore_window_state(const std::string& file_text, const WindowConfig& window,
                                 const std::vector<Rect>& monitors);

std::string serialize_window_state(const WindowState& state);

WindowState load_window_state(const std::filesystem::path& file, const WindowConfig& window,
                              const std::vector<Rect>& monitors);

// Writes through a temporary file and a rename, so a crash mid-write keeps the old state.
bool save_window_state(const std::filesystem::path& file, const WindowState& state);

}  // namespace tarnwick
