#pragma once

#include <functional>

#include "bridge/dispatcher.h"
#include "update/update_service.h"

namespace tarnwick {

// Sends a JSON payload to a channel the page opened; the platform's web view does the delivery.
using ChannelEmitter = std::function<void(long long channel, const Json& payload)>;

// The update operations and resource closing, answered once the update component's background
// work reports back on the UI thread.
void add_update_operations(Dispatcher& dispatcher, update::UpdateService& service,
                           const ChannelEmitter& emit);

}  // namespace tarnwick
