// Fitting the main window to the monitor it opens on: a size saved on a larger monitor, at another
// scale or configured for a desktop screen must not open wider or taller than what the panels and
// docks leave free, or the title bar's buttons and the bottom of the page end up out of reach.
// Portable arithmetic in logical pixels; the platform layer measures the monitors and the frame
// and applies the result.
#pragma once

#include <vector>

#include "app/window_state.h"
#include "config/shell_config.h"

namespace tarnwick {

struct Monitor {
    Rect geometry;
    Rect work_area;  // what panels and docks leave free
    bool primary = false;
};

// What the window takes around its content area: the window manager's frame and, at the top,
// the menu bar as well.
struct WindowChrome {
    int left = 0, right = 0, top = 0, bottom = 0;
};

struct WindowFit {
    // The content area's size and the frame's top-left corner, wholly inside the work area.
    WindowState state;
    // The configured minimum, lowered only where the work area cannot hold it.
    int min_width = 0;
    int min_height = 0;
};

// The monitor a window opens on: the one holding most of its frame at the saved position, or,
// with no position or none on any monitor, the primary one (the first without a primary).
// Null only when there is no monitor at all.
const Monitor* opening_monitor(const std::vector<Monitor>& monitors, const WindowState& state,
                               const WindowChrome& chrome);

// `wanted` is the restored or current normal geometry with its maximised and full-screen flags.
// A position off every monitor is dropped, so the window system places the window. Where the
// work area is smaller than the configured minimum the window opens maximised and the page
// scrolls.
WindowFit fit_window(const WindowState& wanted, const WindowConfig& window,
                     const std::vector<Monitor>& monitors, const WindowChrome& chrome);

}  // namespace tarnwick
