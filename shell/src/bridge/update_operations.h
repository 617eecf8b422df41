#pragma once

#include <functional>

#include "bridge/dispatcher.h"
#include "update/update_service.h"

namespace tarnwick {

// A way to send JSON payloads to a channel the page opened, bound to the page that opened it: the
// platform's web view does the delivery, and drops what comes after that page is gone.
using ChannelOpener = std::function<std::function<void(const Json& payload)>(long long channel)>;

// The update operations and resource closing, answered once the update component's background
// work reports back on the UI thread.
void add_update_operations(Dispatcher& dispatcher, update::UpdateService& service,
                           const ChannelOpener& open_channel);

}  // namespace tarnwick
