/*
 * Starts a throwaway bubblewrap run and turns its exit status and error output into a reason
 * string, which is empty when the run succeeded. The constructor only launches the child; finish()
 * collects it, and both unavailable() and the destructor go through finish(). enable_web_sandbox()
 * asks the probe and switches the sandbox on only if no reason came back.
 */
#include "platform/gtk/web_sandbox.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace tarnwick::gtk {
namespace {

// Where WebKit itself looks for them; another copy on PATH would not be the one it runs.
constexpr const char* kBubblewrap = "/usr/bin/bwrap";
constexpr const char* kDbusProxy = "/usr/bin/xdg-dbus-proxy";

// Reads until end of file, retrying when a signal interrupts. Any other read error ends it too,
// returning what had arrived so far.
std::string read_all(int fd) {
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            text.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            return text;
        }
    }
}

}  // namespace

WebSandboxProbe::WebSandboxProbe() {
    for (const char* tool : {kBubblewrap, kDbusProxy}) {
        if (::access(tool, X_OK) != 0) {
            // Setting finished_ here keeps finish() from waiting on a child that was never
            // started, with pid_ still 0 and errors_ still -1. If both tools are missing, only the
            // first is named.
            reason_ = std::string(tool) + " is missing";
            finished_ = true;
            return;
        }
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
    GError* failure = nullptr;
    // Without G_SPAWN_DO_NOT_REAP_CHILD GLib would detach the child, and waitpid() in finish()
    // could not get its exit status.
    const auto flags =
        static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL);
    if (!g_spawn_async_with_pipes(nullptr, const_cast<gchar**>(argv), nullptr, flags, nullptr,
                                  nullptr, &pid_, nullptr, nullptr, &errors_, &failure)) {
        reason_ = std::string(kBubblewrap) + " did not start: " + failure->message;
        g_error_free(failure);
        finished_ = true;
    }
}

// A probe nobody asked still leaves no child behind.
WebSandboxProbe::~WebSandboxProbe() { finish(); }

const std::optional<std::string>& WebSandboxProbe::unavailable() {
    finish();
    return reason_;
}

void WebSandboxProbe::finish() {
    if (finished_) return;
    // Set before the work, so the destructor after unavailable() neither closes the pipe nor waits
    // for the child a second time.
    finished_ = true;
    // To the end of its output first: bubblewrap may write more than a pipe holds before exiting.
    std::string text = read_all(errors_);
    ::close(errors_);
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid_, &status, 0);
    } while (waited < 0 && errno == EINTR);
    g_spawn_close_pid(pid_);
    // A failed wait counts as a failure, even though status is still 0 then.
    if (waited == pid_ && g_spawn_check_wait_status(status, nullptr)) return;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Output "no permission\n" gives "bubblewrap cannot make namespaces here (no permission)".
    reason_ = "bubblewrap cannot make namespaces here (" +
              (text.empty() ? std::string("it failed") : text) + ")";
}

void enable_web_sandbox(WebKitWebContext* context, WebSandboxProbe& probe) {
    if (const auto& reason = probe.unavailable()) {
        std::cerr << "tarnwick-hq: the web content runs without its sandbox: " << *reason << '\n';
        return;
    }
    webkit_web_context_set_sandbox_enabled(context, TRUE);
}

}  // namespace tarnwick::gtk
