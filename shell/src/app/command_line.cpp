/*
 * Pure functions of their arguments: one matches a switch, the others build text whose lines each
 * end in their own newline.
 */
#include "app/command_line.h"

#include <algorithm>

namespace tarnwick {

bool has_switch(std::span<const char* const> argv, std::string_view name) {
    // subspan(1) on an empty span is undefined, so a missing program name is answered first.
    if (argv.empty()) return false;
    return std::ranges::any_of(argv.subspan(1), [name](const char* argument) {
        // Tested before the string_view is built, which a null pointer does not allow.
        return argument != nullptr && std::string_view(argument) == name;
    });
}

std::string version_text(const ProductIdentity& product, const UpdateConfig& updates) {
    std::string text = std::string(product.name) + " " + std::string(product.version) + "\n";
    if (updates.demo_key) {
        text +=
            "This build trusts the demo update key of the machine that built it: for "
            "development and tests only.\n";
    }
    // Independent of the demo key: a build with both prints three lines.
    if (updates.demo_certificate) {
        text +=
            "This build trusts the demo server certificate of the machine that built it: for "
            "development and tests only.\n";
    }
    return text;
}

std::string web_sandbox_text(const std::optional<std::string>& unavailable) {
    if (!unavailable) {
        return "Web content sandbox: on (bubblewrap namespaces and a system-call filter)\n";
    }
    return "Web content sandbox: OFF, the web content runs with this user's rights: " +
           *unavailable + "\n";
}

}  // namespace tarnwick
