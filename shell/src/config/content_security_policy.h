#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The entry document's policy: the page may run only its own scripts, talk only to the two
// company hosts (HTTPS and WSS) and the loopback development server, and embed nothing foreign.
std::string build_content_security_policy(std::string_view website_origin,
                                          std::string_view workspace_origin);

// "https://host:port" -> "wss://host:port"; anything without the https scheme is returned as is.
std::string to_websocket_origin(std::string_view https_origin);

}  // namespace tarnwick
