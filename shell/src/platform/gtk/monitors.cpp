/*
 * Reads monitor and window geometry out of GDK and turns it into the program's own rectangles and
 * border widths. measured_frame starts from frame_rect, so both give nothing until the window has
 * a GdkWindow and is mapped.
 */
#include "platform/gtk/monitors.h"

namespace tarnwick::gtk {

std::vector<Monitor> desktop_monitors() {
    std::vector<Monitor> monitors;
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle geometry;
        GdkRectangle work_area;
        gdk_monitor_get_geometry(monitor, &geometry);
        gdk_monitor_get_workarea(monitor, &work_area);
        monitors.push_back({
            .geometry = {geometry.x, geometry.y, geometry.width, geometry.height},
            .work_area = {work_area.x, work_area.y, work_area.width, work_area.height},
            .primary = gdk_monitor_is_primary(monitor) != FALSE,
        });
    }
    return monitors;
}

std::optional<Rect> frame_rect(GtkWindow* window) {
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    if (surface == nullptr || !gtk_widget_get_mapped(GTK_WIDGET(window))) return std::nullopt;
    GdkRectangle frame;
    gdk_window_get_frame_extents(surface, &frame);
    return Rect{frame.x, frame.y, frame.width, frame.height};
}

std::optional<WindowChrome> measured_frame(GtkWindow* window) {
    const auto frame = frame_rect(window);
    if (!frame) return std::nullopt;
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
    int x = 0;
    int y = 0;
    gdk_window_get_origin(surface, &x, &y);
    const int width = gdk_window_get_width(surface);
    const int height = gdk_window_get_height(surface);
    // Each border is the gap between the frame and the window's own surface. A frame at (100, 50)
    // of 802 × 631 around an 800 × 600 surface at (101, 80) gives left 1, right 100 + 802 - 101 -
    // 800 = 1, top 30 and bottom 50 + 631 - 80 - 600 = 1.
    return WindowChrome{.left = x - frame->x,
                        .right = frame->x + frame->width - x - width,
                        .top = y - frame->y,
                        .bottom = frame->y + frame->height - y - height};
}

}  // namespace tarnwick::gtk
