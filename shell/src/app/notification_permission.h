// The notification permission the user granted, kept across restarts in the per-user data
// folder beside the window state. Reading never fails: a missing or damaged file is no grant.
#pragma once

#include <filesystem>

namespace tarnwick {

inline constexpr const char* kNotificationPermissionFileName = ".notification-permission.json";

bool load_notification_permission(const std::filesystem::path& file);
bool save_notification_permission(const std::filesystem::path& file, bool granted);

}  // namespace tarnwick
