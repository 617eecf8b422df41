#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/shell_config.h"

namespace tarnwick {

inline constexpr std::string_view kSmokeTestSwitch = "--smoke-test";
inline constexpr std::string_view kVersionSwitch = "--version";

// True when any argument after the program name is exactly `name`; a switch with a value or
// another letter case is some other argument and starts the program normally.
bool has_switch(std::span<const char* const> argv, std::string_view name);

// What `--version` prints: the product and version, and a line for each of the build machine's
// demo credentials the build trusts, so nobody ships such a build unawares.
std::string version_text(const ProductIdentity& product, const UpdateConfig& updates);

// The line of --version that says whether the web content runs in its sandbox here.
std::string web_sandbox_text(const std::optional<std::string>& unavailable);

}  // namespace tarnwick
