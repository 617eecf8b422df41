#pragma once

#include <span>
#include <string_view>

namespace tarnwick {

inline constexpr std::string_view kSmokeTestSwitch = "--smoke-test";

// True when any argument after the program name is exactly "--smoke-test"; a switch with a
// value or another letter case is some other argument and starts the program normally.
bool has_smoke_test_switch(std::span<const char* const> argv);

}  // namespace tarnwick
