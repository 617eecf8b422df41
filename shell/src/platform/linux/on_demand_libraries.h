// The libraries the program loads on first use rather than before `main`, by their sonames
// (found by the build from the libraries it links against).
#pragma once

#include "platform/linux/on_demand_library.h"

namespace tarnwick::platform {

OnDemandLibrary& curl_library();
OnDemandLibrary& archive_library();
OnDemandLibrary& sodium_library();
OnDemandLibrary& tray_library();
OnDemandLibrary& notification_library();

}  // namespace tarnwick::platform
