/*
 * Gathers the build settings into one constant configuration object that callers share by
 * reference. Two values are derived rather than copied: the content security policy and the update
 * endpoint, which is the website origin plus a fixed path. The development address affects the
 * policy and the developer tools as well as being stored itself.
 */
#include "config/shell_config.h"

#include "config/build_settings.h"
#include "config/content_security_policy.h"

namespace tarnwick {

// The static local is built on the first call, and later calls return the same object, so the
// reference stays valid until the program exits.
const ShellConfig& shell_config() {
    static const ShellConfig config{
        .product = {.name = "Tarnwick HQ", .version = build::kVersion, .identifier = build::kAppId},
        .window =
            {
                .label = "main",
                .entry_path = "/index.html",
                .title = "Tarnwick HQ",
                .width = 1440,
                .height = 940,
                .min_width = 1000,
                .min_height = 700,
                .background = {.red = 25, .green = 17, .blue = 14, .alpha = 255},
            },
        .website_origin = build::kWebsiteOrigin,
        .workspace_origin = build::kWorkspaceOrigin,
        .dev_url = build::kDevUrl,
        .content_security_policy =
            build_content_security_policy(build::kWebsiteOrigin, build::kWorkspaceOrigin,
                                          loopback_origin(build::kDevUrl).value_or(std::string())),
        .updates =
            {
                .endpoint = std::string(build::kWebsiteOrigin) + "/updates/hq/latest.json",
                .public_key = build::kUpdatePublicKey,
                .trusted_certificate = build::kTrustedCertificate,
                .demo_key = build::kDemoUpdateKey,
                .demo_certificate = build::kDemoCertificate,
            },
        .automation = build::kAutomation,
        .developer_tools = build::kAutomation || !build::kDevUrl.empty(),
    };
    return config;
}

}  // namespace tarnwick
