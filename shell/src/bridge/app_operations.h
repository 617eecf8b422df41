#pragma once

#include "bridge/dispatcher.h"
#include "config/shell_config.h"

namespace tarnwick {

// The portable granted operations: application information and the window-state file name.
void add_app_operations(Dispatcher& dispatcher, const ShellConfig& config);

}  // namespace tarnwick
