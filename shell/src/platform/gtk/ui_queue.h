#pragma once

#include <functional>

namespace tarnwick::gtk {

// Runs `task` on the UI thread's main loop. Safe to call from any thread; this is how the update
// component's background work reports back.
void post_to_ui(std::function<void()> task);

}  // namespace tarnwick::gtk
