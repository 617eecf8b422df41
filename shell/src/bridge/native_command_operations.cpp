/*
 * Connects the bridge to a NativeCommands object. The token handlers hand the reply on, so the
 * answer may come after they return, while the signature copy is answered before its handler
 * returns. The handlers hold the object by reference, so it must outlive the dispatcher's use of
 * them.
 */
#include "bridge/native_command_operations.h"

namespace tarnwick {

void add_native_commands(Dispatcher& dispatcher, NativeCommands& commands) {
    // The token commands answer when the vault does, which may be after an unlock prompt.
    dispatcher.add(
        "store_refresh_token",
        Operation{{{"value", ArgType::String}}, [&commands](const Json& args, const Reply& reply) {
                      // Indexing a const JSON object requires the key to exist; dispatch has
                      // already refused a message without a string here.
                      commands.store_refresh_token(args["value"].get<std::string>(), reply);
                  }});
    dispatcher.add("read_refresh_token",
                   Operation{{}, [&commands](const Json&, const Reply& reply) {
                                 commands.read_refresh_token(reply);
                             }});
    dispatcher.add("delete_refresh_token",
                   Operation{{}, [&commands](const Json&, const Reply& reply) {
                                 commands.delete_refresh_token(reply);
                             }});
    // All three arguments are required, so the handler reads them without checks of its own.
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
