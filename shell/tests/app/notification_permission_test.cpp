#include "app/notification_permission.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace tarnwick {
namespace {

TEST(NotificationPermission, AGrantIsReadBackAndAnythingElseIsNoGrant) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("tarnwick-permission-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    const auto file = dir / "com.tarnwick.hq" / kNotificationPermissionFileName;

    EXPECT_FALSE(load_notification_permission(file)) << "no file yet";
    ASSERT_TRUE(save_notification_permission(file, true)) << "the folder is made";
    EXPECT_TRUE(load_notification_permission(file));
    ASSERT_TRUE(save_notification_permission(file, false));
    EXPECT_FALSE(load_notification_permission(file));

    for (const char* damaged : {"", "{", "true", R"({"granted":"true"})", R"({"granted":1})"}) {
        std::ofstream(file, std::ios::trunc) << damaged;
        EXPECT_FALSE(load_notification_permission(file)) << damaged;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tarnwick
