#include "bridge/page_script.h"

#include <nlohmann/json.hpp>

namespace tarnwick {

std::string bridge_page_script(std::string_view key, std::string_view api_origin,
                               std::string_view handler_name, bool web_sandbox) {
    const auto literal = [](std::string_view text) { return nlohmann::json(text).dump(); };
    // The message handler is captured before any page script runs, so replacing
    // window.webkit later changes nothing. Rejections carry the shell's text itself. The message
    // goes as JSON text, which the shell can measure before it reads any of it.
    return R"JS((() => {
  if (window.top !== window || window.__TARNWICK__) return;
  const handler = window.webkit?.messageHandlers?.)JS" +
           std::string(handler_name) + R"JS(;
  if (!handler) return;
  const post = handler.postMessage.bind(handler);
  const key = )JS" +
           literal(key) + R"JS(;
  const channels = new Map();
  let nextChannel = 1;
  const invoke = (command, args) =>
    Promise.resolve()
      .then(() => post(JSON.stringify({ key, command, args: args === undefined ? {} : args })))
      .catch((error) => {
        throw typeof error === 'string' ? error : (error?.message ?? String(error));
      });
  const channel = (onMessage) => {
    const id = nextChannel++;
    channels.set(id, onMessage);
    return id;
  };
  const closeChannel = (id) => void channels.delete(id);
  Object.defineProperty(window, '__TARNWICK_EMIT__', {
    value: (id, payload) => channels.get(id)?.(payload),
  });
  Object.defineProperty(window, '__TARNWICK__', {
    value: Object.freeze({ invoke, channel, closeChannel, apiOrigin: )JS" +
           literal(api_origin) + R"JS(, webSandbox: )JS" + (web_sandbox ? "true" : "false") +
           R"JS( }),
  });
})();
)JS";
}

}  // namespace tarnwick
