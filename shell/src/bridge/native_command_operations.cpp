#include "bridge/native_command_operations.h"

namespace tarnwick {

void add_native_commands(Dispatcher& dispatcher, NativeCommands& commands) {
    dispatcher.add("store_refresh_token",
                   immediate({{"value", ArgType::String}}, [&commands](const Json& args) {
                       return commands.store_refresh_token(args["value"].get<std::string>());
                   }));
    dispatcher.add("read_refresh_token", immediate({}, [&commands](const Json&) {
                       return commands.read_refresh_token();
                   }));
    dispatcher.add("delete_refresh_token", immediate({}, [&commands](const Json&) {
                       return commands.delete_refresh_token();
                   }));
    dispatcher.add("copy_email_signature", immediate({{"html", ArgType::String},
                                                      {"plain", ArgType::String},
                                                      {"sourceOnly", ArgType::Boolean}},
                                                     [&commands](const Json& args) {
                                                         return commands.copy_email_signature(
                                                             args["html"].get<std::string>(),
                                                             args["plain"].get<std::string>(),
                                                             args["sourceOnly"].get<bool>());
                                                     }));
}

}  // namespace tarnwick
