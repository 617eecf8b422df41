#include "app/command_line.h"

#include <algorithm>

namespace tarnwick {

bool has_smoke_test_switch(std::span<const char* const> argv) {
    if (argv.empty()) return false;
    return std::ranges::any_of(argv.subspan(1), [](const char* argument) {
        return argument != nullptr && std::string_view(argument) == kSmokeTestSwitch;
    });
}

}  // namespace tarnwick
