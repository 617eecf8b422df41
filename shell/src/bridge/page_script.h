#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

// The script injected at document start into the top frame of the shell's own content. It
// defines the frozen `window.__TARNWICK__`, the page's only way into native code, and tells the
// page whether its web content runs in its sandbox (`webSandbox`), which the person is shown.
std::string bridge_page_script(std::string_view key, std::string_view api_origin,
                               std::string_view handler_name, bool web_sandbox);

}  // namespace tarnwick
