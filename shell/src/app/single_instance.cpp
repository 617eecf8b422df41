#include "app/single_instance.h"

namespace tarnwick {

LaunchOutcome settle_launch(InstanceRegistry& registry, const std::function<bool()>& out_of_time) {
    while (!out_of_time()) {
        switch (registry.claim()) {
            case InstanceClaim::Held:
            // Better two programs than none: without a bus or a runtime folder nobody can tell.
            case InstanceClaim::Unavailable:
                return LaunchOutcome::Run;
            case InstanceClaim::HeldElsewhere:
                if (registry.ask_holder_to_show()) return LaunchOutcome::HandedOver;
                registry.pause();
                break;
        }
    }
    return LaunchOutcome::NoAnswer;
}

}  // namespace tarnwick
