// Without a GPU, Mesa still offers GL, drawn on the CPU by llvmpipe, and WebKit then paints through
// that emulation: every tile is kept as Skia's GPU surface and again as the emulator's texture.
// Painting the same tiles with Skia on the CPU gives the same pixels with about 40–50 MiB less in
// the web process on the sign-in and home screens, and is no slower there. Compositing stays on
// either way, so every effect the pages use (backdrop blur, animations) is drawn as before.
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

void choose_painting(const std::filesystem::path& dri) {
    if (g_getenv(kCpuPainting) != nullptr || has_render_node(dri)) return;
    g_setenv(kCpuPainting, "1", FALSE);
}

}  // namespace tarnwick::gtk
