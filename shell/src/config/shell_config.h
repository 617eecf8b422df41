// The shell configuration: everything the shell is, fixed at build time. Nothing here is read
// from disk or the environment at run time; the platform layer builds the application from it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnwick {

struct ProductIdentity {
    std::string_view name;
    std::string_view version;
    std::string_view identifier;
};

struct Rgba {
    std::uint8_t red, green, blue, alpha;
};

struct WindowConfig {
    std::string_view label;
    std::string_view entry_path;  // served from the embedded asset table
    std::string_view title;
    int width, height;
    int min_width, min_height;
    Rgba background;
};

// The update component's part of the configuration. A signed version is always required and
// downgrades are never allowed: the component has no switch for either.
struct UpdateConfig {
    std::string endpoint;
    std::string_view public_key;  // Base64 of the minisign public key file
    // PEM text, compiled in. Trusted for the two company hosts only: the web view's, and the
    // update endpoint's host.
    std::string_view trusted_certificate;
    // The build machine's demo key and certificate, which `--version` names.
    bool demo_key;
    bool demo_certificate;
};

struct ShellConfig {
    ProductIdentity product;
    WindowConfig window;
    std::string_view website_origin;
    std::string_view workspace_origin;
    std::string_view dev_url;  // when not empty, loaded instead of the embedded entry document
    std::string content_security_policy;
    UpdateConfig updates;
    bool automation;
    bool developer_tools;  // the web inspector: development and test programs only
};

// The one scheme that serves the embedded client; the page's origin is kAssetOrigin.
inline constexpr std::string_view kAssetScheme = "tarnwick";
inline constexpr std::string_view kAssetOrigin = "tarnwick://localhost";
inline constexpr std::string_view kWindowStateFileName = ".window-state.json";

const ShellConfig& shell_config();

}  // namespace tarnwick
