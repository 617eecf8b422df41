#include "app/single_instance.h"

namespace tarnwick {

LaunchOutcome settle_launch(InstanceRegistry& registry, int tries) {
    for (int attempt = 0; attempt < tries; ++attempt) {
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
