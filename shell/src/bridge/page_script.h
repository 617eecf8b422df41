#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The script injected at document start into the top frame of the shell's own content. It
// defines the frozen `window.__TARNWICK__`, the page's only way into native code.
std::string bridge_page_script(std::string_view key, std::string_view api_origin,
                               std::string_view handler_name);

}  // namespace tarnwick
