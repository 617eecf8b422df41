// What GDK says about the monitors and the window manager's frame, in logical pixels (GDK divides
// by the scale factor, so a 2560 × 1600 panel at 200 % is 1280 × 800 here). UI thread only.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "app/window_fit.h"

namespace tarnwick::gtk {

std::vector<Monitor> desktop_monitors();

// The frame around the window's own surface, once the window manager has framed it; nothing
// before the window is mapped.
std::optional<WindowChrome> measured_frame(GtkWindow* window);

// The frame's top-left corner on the screen, once mapped.
std::optional<Rect> frame_rect(GtkWindow* window);

}  // namespace tarnwick::gtk
