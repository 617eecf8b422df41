/*
 * Works out where and how large the main window may open. fit_window picks a monitor through
 * opening_monitor, limits the content size to the work area less the window's frame, and then
 * moves the frame inside that area. Monitors are chosen by their full geometry, while sizes and
 * positions are limited by the work area.
 */
#include "app/window_fit.h"

#include <algorithm>

namespace tarnwick {

namespace {

// The shared area of two rectangles, 0 when they are apart or merely touch. Both sides are tested
// before multiplying, since two negative gaps would give a positive product.
long long overlap(const Rect& a, const Rect& b) {
    const long long width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const long long height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return width > 0 && height > 0 ? width * height : 0;
}

// The saved size is the content's and the position is the frame's corner, so the chrome is added
// to the size alone. A missing coordinate counts as 0; callers check for a position first.
Rect frame_of(const WindowState& state, const WindowChrome& chrome) {
    return {.x = state.x.value_or(0),
            .y = state.y.value_or(0),
            .width = state.width + chrome.left + chrome.right,
            .height = state.height + chrome.top + chrome.bottom};
}

// Keeps [start, start + length) inside [low, low + room); a span longer than the room starts at
// its beginning.
int clamp_start(int start, int length, int low, int room) {
    // With low 0 and room 1920, a span of 400 starting at 1800 moves to 1520; one of 2000 gives
    // -80, which is raised to 0.
    return std::max(low, std::min(start, low + room - length));
}

}  // namespace

// The result points into `monitors` and is valid only as long as that vector is left unchanged.
const Monitor* opening_monitor(const std::vector<Monitor>& monitors, const WindowState& state,
                               const WindowChrome& chrome) {
    if (monitors.empty()) return nullptr;
    if (state.x && state.y) {
        const Rect frame = frame_of(state, chrome);
        // On a tie the monitor listed first wins.
        const auto most = std::ranges::max_element(
            monitors, {}, [&](const Monitor& m) { return overlap(frame, m.geometry); });
        if (overlap(frame, most->geometry) > 0) return &*most;
    }
    const auto primary = std::ranges::find_if(monitors, &Monitor::primary);
    return primary != monitors.end() ? &*primary : &monitors.front();
}

WindowFit fit_window(const WindowState& wanted, const WindowConfig& window,
                     const std::vector<Monitor>& monitors, const WindowChrome& chrome) {
    WindowFit fit{.state = wanted, .min_width = window.min_width, .min_height = window.min_height};
    const Monitor* monitor = opening_monitor(monitors, wanted, chrome);
    // With nothing to measure against, the wanted state and the configured minimum go back
    // unchanged.
    if (monitor == nullptr) return fit;
    if (wanted.x && wanted.y && overlap(frame_of(wanted, chrome), monitor->geometry) == 0) {
        fit.state.x.reset();
        fit.state.y.reset();
    }

    const Rect& area = monitor->work_area;
    // At least one pixel: a work area narrower than the frame still gets a window to maximise.
    const int room_width = std::max(1, area.width - chrome.left - chrome.right);
    const int room_height = std::max(1, area.height - chrome.top - chrome.bottom);
    if (room_width < window.min_width || room_height < window.min_height) {
        fit.state.maximized = true;
    }
    // The minimum is lowered before the size is clamped, because std::clamp needs its low bound no
    // higher than its high one. With a minimum width of 800, a work area of 700 and 5 pixels of
    // frame on each side, the room is 690: minimum and width both become 690.
    fit.min_width = std::min(window.min_width, room_width);
    fit.min_height = std::min(window.min_height, room_height);
    fit.state.width = std::clamp(wanted.width, fit.min_width, room_width);
    fit.state.height = std::clamp(wanted.height, fit.min_height, room_height);

    if (fit.state.x && fit.state.y) {
        // Measured again with the fitted size, so a window that had to shrink is moved no further
        // than it needs.
        const Rect frame = frame_of(fit.state, chrome);
        fit.state.x = clamp_start(frame.x, frame.width, area.x, area.width);
        fit.state.y = clamp_start(frame.y, frame.height, area.y, area.height);
    }
    return fit;
}

}  // namespace tarnwick
