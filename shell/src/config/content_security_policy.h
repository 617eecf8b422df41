#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick {

// The entry document's policy: the page may run only its own scripts, talk only to the two
// company hosts (HTTPS and WSS), and embed nothing foreign. A development build also talks to
// its loopback development server (`dev_server_origin`, HTTP and WS); a shipped one never does.
std::string build_content_security_policy(std::string_view website_origin,
                                          std::string_view workspace_origin,
                                          std::string_view dev_server_origin = {});

// "https://host:port" -> "wss://host:port", "http://…" -> "ws://…"; anything else as is.
std::string to_websocket_origin(std::string_view origin);

// The origin ("http://127.0.0.1:1420") of an HTTP or HTTPS address on the loopback interface
// (localhost, 127.0.0.0/8, [::1]); nothing for any other address, which must never be given the
// bridge.
std::optional<std::string> loopback_origin(std::string_view url);

}  // namespace tarnwick
