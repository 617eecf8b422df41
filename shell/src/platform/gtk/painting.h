#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

namespace tarnwick::gtk {

/// How WebKit draws the page: through GL on a GPU, or on the CPU with no compositor at all.
enum class Painting { gpu, cpu };

/// Whether `dri` holds a DRM render node this process can open: a GPU that GL can draw on.
bool has_render_node(const std::filesystem::path& dri);

/// Picks the painting for this machine: on the CPU where there is no render node. Has WebKit
/// paint with Skia on the CPU then, unless the environment already says how to paint. Call
/// before any thread or web process starts: that choice travels to the web processes through the
/// environment they inherit.
Painting choose_painting(const std::filesystem::path& dri = "/dev/dri");

/// Sets the view's `settings` up for `painting`.
void apply_painting(WebKitSettings* settings, Painting painting);

}  // namespace tarnwick::gtk
