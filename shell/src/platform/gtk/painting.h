#pragma once

#include <filesystem>

namespace tarnwick::gtk {

/// Whether `dri` holds a DRM render node this process can open: a GPU that GL can draw on.
bool has_render_node(const std::filesystem::path& dri);

/// Has WebKit paint pages with Skia on the CPU when there is no render node, unless the
/// environment already says how to paint. Call before any thread or web process starts: the
/// choice travels to the web processes through the environment they inherit.
void choose_painting(const std::filesystem::path& dri = "/dev/dri");

}  // namespace tarnwick::gtk
