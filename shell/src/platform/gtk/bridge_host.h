// Connects the web view to the dispatcher: injects the page script into the top frame of the
// shell's own content and answers the script message handler. UI thread only.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "bridge/dispatcher.h"

namespace tarnwick::gtk {

inline constexpr const char* kBridgeHandler = "tarnwick";

// `own_origin` is the origin whose pages may use the bridge: the shell's scheme, or the
// loopback development server in a development build. `web_sandbox`: whether the web content
// runs in its sandbox, which the page shows the person.
void install_bridge(WebKitUserContentManager* content, WebKitWebView* view,
                    const Dispatcher& dispatcher, const std::string& own_origin,
                    const std::string& api_origin, bool web_sandbox);

bool is_own_content(const char* uri, const std::string& own_origin);

// Delivers an event to a channel the page opened with __TARNWICK__.channel().
void emit_to_channel(WebKitWebView* view, long long channel, const Json& payload);

}  // namespace tarnwick::gtk
