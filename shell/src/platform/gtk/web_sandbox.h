// WebKit's web-process sandbox. The web process parses what servers send (mail, signatures), so
// it runs in namespaces of its own that bubblewrap makes: no network (the network process fetches
// for it), its own process list and host name, a file system holding only what WebKit binds for
// it (system files read-only, fonts, the display, D-Bus through a filtering proxy) and a system
// call filter.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>
#include <string>

namespace tarnwick::gtk {

// Why bubblewrap cannot make the web process's namespaces on this machine (a container without
// the rights, a missing tool), or nothing where it can. Tries it: no setting tells for certain.
std::optional<std::string> web_sandbox_unavailable();

// Turns the sandbox on for `context`, which must not have started a process yet. Where the
// machine cannot make the namespaces, says so once on standard error and leaves the web process
// unsandboxed, as WebKit would otherwise end it at its first start.
void enable_web_sandbox(WebKitWebContext* context);

}  // namespace tarnwick::gtk
