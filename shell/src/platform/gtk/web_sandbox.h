// WebKit's web-process sandbox. The web process parses what servers send (mail, signatures), so
// it runs in namespaces of its own that bubblewrap makes: no network (the network process fetches
// for it), its own process list and host name, a file system holding only what WebKit binds for
// it (system files read-only, fonts, the display, D-Bus through a filtering proxy) and a system
// call filter.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace tarnwick::gtk {

// Whether bubblewrap can make the web process's namespaces on this machine (a container without
// the rights, a missing tool). Tries it: no setting tells for certain. The try starts with the
// probe and runs while the program starts WebKit; only the answer waits for it.
class WebSandboxProbe {
  public:
    WebSandboxProbe();
    ~WebSandboxProbe();
    WebSandboxProbe(const WebSandboxProbe&) = delete;
    WebSandboxProbe& operator=(const WebSandboxProbe&) = delete;

    // Why the namespaces cannot be made, or nothing where they can. Waits for the try once.
    const std::optional<std::string>& unavailable();

  private:
    void finish();

    GPid pid_ = 0;
    int errors_ = -1;  // bubblewrap's standard error
    bool finished_ = false;
    std::optional<std::string> reason_;
};

// Turns the sandbox on for `context`, which must not have started a process yet. Where the
// machine cannot make the namespaces, says so once on standard error and leaves the web process
// unsandboxed, as WebKit would otherwise end it at its first start.
void enable_web_sandbox(WebKitWebContext* context, WebSandboxProbe& probe);

}  // namespace tarnwick::gtk
