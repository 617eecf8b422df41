/*
 * Keeps the notification grant as a single JSON boolean: saving writes it under "granted", and
 * loading answers true only for a readable JSON object whose "granted" is the boolean true, not 1
 * or "true".
 */
#include "app/notification_permission.h"

#include <nlohmann/json.hpp>

#include "app/data_file.h"

namespace tarnwick {

bool load_notification_permission(const std::filesystem::path& file) {
    const auto text = read_file(file);
    if (!text) return false;
    const auto saved = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
    if (!saved.is_object()) return false;
    const auto granted = saved.find("granted");
    return granted != saved.end() && *granted == true;
}

bool save_notification_permission(const std::filesystem::path& file, bool granted) {
    return replace_file(file, nlohmann::json{{"granted", granted}}.dump());
}

}  // namespace tarnwick
