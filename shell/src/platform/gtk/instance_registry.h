// The session's one instance on this desktop. The GApplication way: the application identifier
// as a name on the session bus, with org.freedesktop.Application's Activate on the object path
// made from it, so that a later launch (or the desktop) can ask the running program to show its
// window. Unlike GApplication, a launch that finds the name taken waits in the bus's queue for
// it: a program quitting at that moment hands it over instead of leaving the launch with nobody
// to ask. Where no session bus is reachable, a lock file and a socket in the user's runtime
// folder do the same job. UI thread only.
#pragma once

#include <memory>
#include <string>

#include "app/single_instance.h"

namespace tarnwick::gtk {

std::unique_ptr<InstanceRegistry> make_instance_registry(const std::string& application_id);

}  // namespace tarnwick::gtk
