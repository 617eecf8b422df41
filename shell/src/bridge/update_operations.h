#pragma once

#include <chrono>
#include <functional>

#include "bridge/dispatcher.h"
#include "update/update_service.h"

namespace tarnwick {

// The longest time limit a page may set for an update operation.
inline constexpr std::chrono::milliseconds kLongestTimeLimit{3600000};

// The page's `timeoutMs`, kept between 1 ms and kLongestTimeLimit; missing, zero or negative
// gives the operation's `own` limit, so no transfer can stall for ever.
std::chrono::milliseconds time_limit(const Json& args, std::chrono::milliseconds own);

// A way to send JSON payloads to a channel the page opened, bound to the page that opened it: the
// platform's web view does the delivery, and drops what comes after that page is gone.
using ChannelOpener = std::function<std::function<void(const Json& payload)>(long long channel)>;

// The update operations and resource closing, answered once the update component's background
// work reports back on the UI thread.
void add_update_operations(Dispatcher& dispatcher, update::UpdateService& service,
                           const ChannelOpener& open_channel);

}  // namespace tarnwick
