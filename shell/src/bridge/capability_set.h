// The capability set: the one table of platform operations the main window's own content may
// call, checked on every bridge call. Anything not listed is refused, whether or not the shell
// happens to implement it.
#pragma once

#include <span>
#include <string_view>

namespace tarnwick {

// The shell's own commands, always available to its content.
inline constexpr std::string_view kNativeCommands[] = {
    "store_refresh_token",
    "read_refresh_token",
    "delete_refresh_token",
    "copy_email_signature",
};

std::span<const std::string_view> granted_operations();

bool is_native_command(std::string_view name);
bool is_granted(std::string_view operation);

}  // namespace tarnwick
