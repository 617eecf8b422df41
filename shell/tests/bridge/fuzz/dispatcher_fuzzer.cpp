// libFuzzer target: random messages into the dispatcher. It must never crash, must answer every
// message exactly once, and must never run an operation whose checks did not pass.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge/capability_set.h"
#include "bridge/dispatcher.h"

using tarnwick::ArgType;
using tarnwick::Json;
using tarnwick::Result;

namespace {

const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

[[noreturn]] void violated() { std::abort(); }

// Re-checks, independently of the dispatcher, that a message which reached a handler was
// allowed to.
void check_admitted(const std::string& message, bool own_content, const std::string& name) {
    if (message.size() > tarnwick::kMaxMessageBytes) violated();
    // The parser reports the depth of every value it reads.
    std::size_t deepest = 0;
    const Json parsed = Json::parse(
        message,
        [&](int depth, Json::parse_event_t event, Json&) {
            if (event == Json::parse_event_t::object_start ||
                event == Json::parse_event_t::array_start) {
                deepest = std::max(deepest, static_cast<std::size_t>(depth) + 1);
            }
            return true;
        },
        false);
    if (deepest > tarnwick::kMaxMessageDepth) violated();
    if (!own_content || !parsed.is_object() || parsed.value("key", Json()) != kKey ||
        parsed.value("command", Json()) != name) {
        violated();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool own_content = (data[0] & 1) != 0;
    std::string message(reinterpret_cast<const char*>(data + 1), size - 1);
    // The inputs stay short; this flag carries one past the size limit with trailing white
    // space, which leaves a message that would otherwise be admitted valid JSON.
    if ((data[0] & 2) != 0) message.resize(tarnwick::kMaxMessageBytes + 1, ' ');

    tarnwick::Dispatcher dispatcher(kKey);
    dispatcher.add(
        "store_refresh_token",
        tarnwick::immediate({{"value", ArgType::String}}, [&](const Json& args) -> Result<Json> {
            check_admitted(message, own_content, "store_refresh_token");
            if (!args.at("value").is_string()) violated();
            return Json(nullptr);
        }));
    dispatcher.add(
        "copy_email_signature",
        tarnwick::immediate({{"html", ArgType::String},
                             {"plain", ArgType::String},
                             {"sourceOnly", ArgType::Boolean}},
                            [&](const Json& args) -> Result<Json> {
                                check_admitted(message, own_content, "copy_email_signature");
                                if (!args.at("html").is_string() || !args.at("plain").is_string() ||
                                    !args.at("sourceOnly").is_boolean()) {
                                    violated();
                                }
                                return Json(nullptr);
                            }));
    // Optional arguments: whatever is present must have the declared type, null included.
    dispatcher.add(
        "notification.notify",
        tarnwick::immediate({{"title", ArgType::String}, {"body", ArgType::String, false}},
                            [&](const Json& args) -> Result<Json> {
                                check_admitted(message, own_content, "notification.notify");
                                if (!args.at("title").is_string() ||
                                    (args.contains("body") && !args.at("body").is_string())) {
                                    violated();
                                }
                                return Json(nullptr);
                            }));
    dispatcher.add(
        "updater.check",
        tarnwick::immediate(
            {{"timeoutMs", ArgType::Number, false}}, [&](const Json& args) -> Result<Json> {
                check_admitted(message, own_content, "updater.check");
                if (args.contains("timeoutMs") && !args.at("timeoutMs").is_number()) {
                    violated();
                }
                return Json(nullptr);
            }));
    dispatcher.add("window.minimize", tarnwick::immediate({}, [&](const Json&) -> Result<Json> {
                       check_admitted(message, own_content, "window.minimize");
                       return Json(nullptr);
                   }));

    int answers = 0;
    dispatcher.dispatch(message, own_content, [&](const Result<Json>&) { ++answers; });
    if (answers != 1) violated();
    return 0;
}
