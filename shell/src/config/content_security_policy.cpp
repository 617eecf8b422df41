#include "config/content_security_policy.h"

#include <array>
#include <utility>

namespace tarnwick {

std::string to_websocket_origin(std::string_view https_origin) {
    constexpr std::string_view kHttps = "https://";
    if (!https_origin.starts_with(kHttps)) return std::string(https_origin);
    return "wss://" + std::string(https_origin.substr(kHttps.size()));
}

std::string build_content_security_policy(std::string_view website_origin,
                                          std::string_view workspace_origin) {
    const std::string connect =
        "'self' " + std::string(website_origin) + " " + std::string(workspace_origin) + " " +
        to_websocket_origin(website_origin) + " " + to_websocket_origin(workspace_origin) +
        " http://localhost:1420 ws://localhost:1420";
    const std::array<std::pair<std::string_view, std::string>, 9> directives{{
        {"default-src", "'self'"},
        {"script-src", "'self'"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"img-src", "'self' data: blob:"},
        {"connect-src", connect},
        {"object-src", "'none'"},
        {"frame-src", "'self'"},
        {"base-uri", "'self'"},
        {"form-action", "'self'"},
    }};
    std::string policy;
    for (const auto& [name, sources] : directives) {
        if (!policy.empty()) policy += "; ";
        policy += name;
        policy += ' ';
        policy += sources;
    }
    return policy;
}

}  // namespace tarnwick
