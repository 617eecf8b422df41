// The whole program on one backend: the asset table and scheme, the bridge with every operation
// and native command, the update service and the shell, assembled from interfaces only. Runs on
// the thread that becomes the UI thread.
#pragma once

#include <span>

#include "app/backend.h"
#include "assets/asset_table.h"
#include "config/shell_config.h"

namespace tarnwick {

// Returns the process exit status; a failed start is reported on stderr as one, whatever
// escaped the assembly included. After an update's restart request it does not return.
int run_program(Backend& backend, const ShellConfig& config, std::span<const EmbeddedAsset> assets,
                int argc, char** argv);

}  // namespace tarnwick
