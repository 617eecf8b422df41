#pragma once

#include <span>

namespace tarnwick::gtk {

// The bundle's window icons, linked into the program at build time (32, 128 and 256 pixels).
std::span<const std::span<const unsigned char>> embedded_window_icons();

}  // namespace tarnwick::gtk
