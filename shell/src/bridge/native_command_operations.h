#pragma once

#include "bridge/dispatcher.h"
#include "commands/native_commands.h"

namespace tarnwick {

// The four native commands with their argument shapes, as the bridge checks them.
void add_native_commands(Dispatcher& dispatcher, NativeCommands& commands);

}  // namespace tarnwick
