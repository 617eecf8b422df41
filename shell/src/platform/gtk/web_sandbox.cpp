#include "platform/gtk/web_sandbox.h"

#include <unistd.h>

#include <iostream>

namespace tarnwick::gtk {
namespace {

// Where WebKit itself looks for them; another copy on PATH would not be the one it runs.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kDbusProxy = "/usr/bin/xdg-dbus-proxy";

}  // namespace

std::optional<std::string> web_sandbox_unavailable() {
    for (const char* tool : {kBubblewrap, kDbusProxy}) {
        if (::access(tool, X_OK) != 0) return std::string(tool) + " is missing";
    }
    // The namespaces WebKit asks bubblewrap for, around a program that does nothing.
    const char* argv[] = {kBubblewrap,
                          "--unshare-pid",
                          "--unshare-net",
                          "--unshare-uts",
                          "--die-with-parent",
                          "--ro-bind",
                          "/",
                          "/",
                          "--proc",
                          "/proc",
                          "--dev",
                          "/dev",
                          "true",
                          nullptr};
    gchar* errors = nullptr;
    gint status = 0;
    GError* failure = nullptr;
    const gboolean ran =
        g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                     nullptr, nullptr, nullptr, &errors, &status, &failure);
    std::optional<std::string> reason;
    if (!ran) {
        reason = std::string(kBubblewrap) + " did not start: " + failure->message;
        g_error_free(failure);
    } else if (!g_spawn_check_wait_status(status, nullptr)) {
        std::string text = errors != nullptr ? errors : "";
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        reason = "bubblewrap cannot make namespaces here (" +
                 (text.empty() ? std::string("it failed") : text) + ")";
    }
    g_free(errors);
    return reason;
}

void enable_web_sandbox(WebKitWebContext* context) {
    if (const auto reason = web_sandbox_unavailable()) {
        std::cerr << "tarnwick-hq: the web content runs without its sandbox: " << *reason << '\n';
        return;
    }
    webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace tarnwick::gtk
