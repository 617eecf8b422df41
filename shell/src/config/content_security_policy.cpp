/*
 * Assembles the page's Content-Security-Policy value as one string, from origins that the caller
 * passes in. Each origin goes into connect-src twice, as given and in the WebSocket form that
 * to_websocket_origin derives. A development address is first reduced by loopback_origin to
 * scheme, host and port, or to nothing, and an empty development origin adds no sources. The
 * functions share no state and do not check the origins given to the policy builder.
 */
#include "config/content_security_policy.h"

#include <algorithm>
#include <array>
#include <utility>

namespace tarnwick {

std::string to_websocket_origin(std::string_view origin) {
    for (const auto& [from, to] : {std::pair{std::string_view("https://"), "wss://"},
                                   std::pair{std::string_view("http://"), "ws://"}}) {
        if (origin.starts_with(from)) return to + std::string(origin.substr(from.size()));
    }
    return std::string(origin);
}

std::optional<std::string> loopback_origin(std::string_view url) {
    std::string_view rest;
    std::string_view scheme;
    for (const std::string_view candidate : {"http://", "https://"}) {
        if (url.starts_with(candidate)) {
            scheme = candidate;
            rest = url.substr(candidate.size());
        }
    }
    if (scheme.empty()) return std::nullopt;
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host = authority;
    std::string_view port;
    // A bracketed IPv6 host contains colons itself, so the port can only start after the closing
    // bracket.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = authority.substr(0, close + 1);
        port = authority.substr(close + 1);
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon);
    }
    if (!port.empty() &&
        (port.size() < 2 || port.size() > 6 || port[0] != ':' ||
         port.substr(1).find_first_not_of("0123456789") != std::string_view::npos)) {
        return std::nullopt;
    }
    const auto dotted_loopback = [](std::string_view text) {
        if (!text.starts_with("127.")) return false;
        int parts = 0;
        for (std::size_t at = 0; at <= text.size(); ++parts) {
            const auto end = std::min(text.find('.', at), text.size());
            const auto part = text.substr(at, end - at);
            // The length and digit tests run before std::stoi, which would throw on text without
            // digits.
            if (part.empty() || part.size() > 3 ||
                part.find_first_not_of("0123456789") != std::string_view::npos ||
                std::stoi(std::string(part)) > 255) {
                return false;
            }
            at = end + 1;
        }
        return parts == 4;
    };
    if (host != "localhost" && host != "[::1]" && !dotted_loopback(host)) return std::nullopt;
    return std::string(scheme) + std::string(authority);
}

std::string build_content_security_policy(std::string_view website_origin,
                                          std::string_view workspace_origin,
                                          std::string_view dev_server_origin) {
    std::string connect =
        "'self' " + std::string(website_origin) + " " + std::string(workspace_origin) + " " +
        to_websocket_origin(website_origin) + " " + to_websocket_origin(workspace_origin);
    if (!dev_server_origin.empty()) {
        connect +=
            " " + std::string(dev_server_origin) + " " + to_websocket_origin(dev_server_origin);
    }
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
        // The separator goes before every directive but the first, so the policy has no trailing
        // "; ".
        if (!policy.empty()) policy += "; ";
        policy += name;
        policy += ' ';
        policy += sources;
    }
    return policy;
}

}  // namespace tarnwick
