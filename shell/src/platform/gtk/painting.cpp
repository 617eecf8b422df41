// Without a GPU, Mesa still offers GL, drawn on the CPU by llvmpipe. Compositing through it costs
// most of every frame: llvmpipe runs the compositor's shaders over the whole window each time
// anything changes, even when Skia paints the tiles on the CPU. Without compositing WebKit paints
// only what changed, with Skia, straight into the window's backing store: a scrolling frame costs
// about a third of the CPU and the process tree some 120 MiB less, and the pages look the same
// (backdrop blur, shadows and animations are all painted on the CPU then). Skia is also told to
// paint on the CPU, for whatever WebKit would still draw through GL (a canvas).
#include "platform/gtk/painting.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace tarnwick::gtk {

namespace {
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
}  // namespace

bool has_render_node(const std::filesystem::path& dri) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dri, error)) {
        if (entry.path().filename().string().rfind("renderD", 0) != 0) continue;
        const int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        close(fd);
        return true;
    }
    return false;
}

Painting choose_painting(const std::filesystem::path& dri) {
    if (has_render_node(dri)) return Painting::gpu;
    g_setenv(kCpuPainting, "1", FALSE);
    return Painting::cpu;
}

void apply_painting(WebKitSettings* settings, Painting painting) {
    if (painting != Painting::cpu) return;
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace tarnwick::gtk
