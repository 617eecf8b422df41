/*
 * Registers six bridge operations that take no arguments and always give the same answer, since
 * each value becomes JSON at registration.
 */
#include "bridge/app_operations.h"

namespace tarnwick {

void add_app_operations(Dispatcher& dispatcher, const ShellConfig& config) {
    const auto constant = [&](const char* name, Json value) {
        // The handler owns its value, so no call reads config, which need not outlive this
        // function.
        dispatcher.add(name, immediate({}, [value = std::move(value)](const Json&) -> Result<Json> {
                           return value;
                       }));
    };
    constant("app.name", std::string(config.product.name));
    constant("app.version", std::string(config.product.version));
    constant("app.identifier", std::string(config.product.identifier));
    constant("app.bundle_type", "app");
    constant("app.supports_multiple_windows", false);
    constant("window_state.filename", std::string(kWindowStateFileName));
}

}  // namespace tarnwick
