// One program per desktop session. The platform says who holds the session's instance (a name on
// the session bus, or a lock in the runtime folder) and carries a launch's request to show the
// window to the program holding it; what a launch does with the answers is decided here. Runs on
// the thread that becomes the UI thread, before the display is opened: a launch that hands over
// touches nothing else.
#pragma once

#include <functional>
#include <string>

namespace tarnwick {

enum class InstanceClaim {
    Held,           // this launch holds the instance: it runs
    HeldElsewhere,  // another program holds it
    Unavailable,    // nothing to hold it with: the launch runs on its own
};

class InstanceRegistry {
  public:
    virtual ~InstanceRegistry() = default;

    // Takes the instance if nobody holds it. Asked again, says whether it has come to this launch
    // since (a launch that found it held waits in line for it).
    virtual InstanceClaim claim() = 0;
    // Asks the program holding the instance to show, raise and focus its window. False when it
    // did not say it did: it was quitting, or it ended or hung before answering.
    virtual bool ask_holder_to_show() = 0;
    // Waits a moment before the next try.
    virtual void pause() = 0;
    // Lets the instance go, so that a launch waiting in line takes over. Called once the program
    // has written what it keeps for the next start.
    virtual void release() = 0;
    // While this launch holds the instance, what a later launch's request does; it answers false
    // when the program is on its way out. Called on the UI thread's main loop.
    virtual void on_show_requested(std::function<bool(const std::string& startup_id)> show) = 0;
};

enum class LaunchOutcome {
    Run,         // this launch is the program of the session
    HandedOver,  // the program already running shows its window; this launch ends with status 0
    NoAnswer,    // the program holding the instance neither answers nor lets it go
};

// Tries until `out_of_time` says so, pausing between tries: a holder that is quitting lets the
// instance go to the launch waiting in line, which then runs.
LaunchOutcome settle_launch(InstanceRegistry& registry, const std::function<bool()>& out_of_time);

}  // namespace tarnwick
