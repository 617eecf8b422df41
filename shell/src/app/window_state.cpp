/*
 * Turns the window's geometry and flags into JSON text and back, and names the per-user folder
 * such files live in. load_window_state reads the file and passes its text to
 * restore_window_state, which starts from the configured defaults and checks each saved field by
 * itself, so one bad field does not cost the others. Saving serializes the state and replaces the
 * file as a whole.
 */
#include "app/window_state.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/data_file.h"

namespace tarnwick {

namespace {

using nlohmann::json;

// A missing field and one of the wrong type both come back empty, so the caller's default applies.
// No conversion is made: 800.0 is not taken as an integer, nor 1 as a boolean.
template <typename T>
std::optional<T> field(const json& object, const char* name) {
    const auto it = object.find(name);
    if (it == object.end()) return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) return std::nullopt;
    } else {
        if (!it->is_number_integer()) return std::nullopt;
    }
    return it->get<T>();
}

// Edges that merely touch do not count: a window at x 1920 is off a monitor that spans 0 to 1920.
bool intersects(const Rect& window, const Rect& monitor) {
    return window.x < monitor.x + monitor.width && monitor.x < window.x + window.width &&
           window.y < monitor.y + monitor.height && monitor.y < window.y + window.height;
}

}  // namespace

std::filesystem::path application_data_dir(std::string_view identifier) {
    const char* data_home = std::getenv("XDG_DATA_HOME");  // NOLINT(concurrency-mt-unsafe)
    // A relative or empty value is ignored, so the folder does not depend on the working
    // directory.
    if (data_home != nullptr && *data_home == '/') {
        return std::filesystem::path(data_home) / identifier;
    }
    const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".local" / "share" / identifier;
}

WindowState default_window_state(const WindowConfig& window) {
    // Member by member: GCC takes a designated initializer that leaves out the position for a
    // forgotten field.
    WindowState state;
    state.width = window.width;
    state.height = window.height;
    return state;
}

// Unparsable text yields a discarded value instead of an exception; that is no object either, so
// both cases return the defaults.
WindowState restore_window_state(const std::string& file_text, const WindowConfig& window,
                                 const std::vector<Rect>& monitors) {
    WindowState state = default_window_state(window);
    const json saved = json::parse(file_text, nullptr, /*allow_exceptions=*/false);
    if (!saved.is_object()) return state;

    // The minimum is applied after the fallback: a saved width of 300 with a minimum of 800
    // becomes 800.
    state.width = std::max(field<int>(saved, "width").value_or(window.width), window.min_width);
    state.height = std::max(field<int>(saved, "height").value_or(window.height), window.min_height);
    state.maximized = field<bool>(saved, "maximized").value_or(false);
    state.visible = field<bool>(saved, "visible").value_or(true);
    state.decorated = field<bool>(saved, "decorated").value_or(true);
    state.fullscreen = field<bool>(saved, "fullscreen").value_or(false);

    const auto x = field<int>(saved, "x");
    const auto y = field<int>(saved, "y");
    // A position counts only as a pair. It is tested with the size already corrected above, and
    // with an empty monitor list it is dropped.
    if (x && y) {
        const Rect placed{.x = *x, .y = *y, .width = state.width, .height = state.height};
        if (std::ranges::any_of(monitors, [&](const Rect& m) { return intersects(placed, m); })) {
            state.x = x;
            state.y = y;
        }
    }
    return state;
}

std::string serialize_window_state(const WindowState& state) {
    json out = {
        {"width", state.width},         {"height", state.height},
        {"maximized", state.maximized}, {"visible", state.visible},
        {"decorated", state.decorated}, {"fullscreen", state.fullscreen},
    };
    // Written as a pair or not at all; a file without them restores to a window with no position.
    if (state.x && state.y) {
        out["x"] = *state.x;
        out["y"] = *state.y;
    }
    return out.dump(2) + "\n";
}

WindowState load_window_state(const std::filesystem::path& file, const WindowConfig& window,
                              const std::vector<Rect>& monitors) {
    const auto text = read_file(file);
    if (!text) return default_window_state(window);
    return restore_window_state(*text, window, monitors);
}

bool save_window_state(const std::filesystem::path& file, const WindowState& state) {
    return replace_file(file, serialize_window_state(state));
}

}  // namespace tarnwick
