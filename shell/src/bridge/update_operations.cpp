#include "bridge/update_operations.h"

#include <chrono>
#include <optional>

namespace tarnwick {

namespace {

std::optional<std::chrono::milliseconds> time_limit(const Json& args) {
    const auto limit = args.find("timeoutMs");
    if (limit == args.end() || !limit->is_number()) return std::nullopt;
    return std::chrono::milliseconds(limit->get<long long>());
}

update::Rid rid_of(const Json& args, const char* name) {
    return static_cast<update::Rid>(args[name].get<long long>());
}

Failure failure_of(const std::string& message) { return fail(message); }

}  // namespace

void add_update_operations(Dispatcher& dispatcher, update::UpdateService& service,
                           ChannelEmitter emit) {
    dispatcher.add("updater.check",
                   Operation{{{"timeoutMs", ArgType::Number, false}},
                             [&service](const Json& args, const Reply& reply) {
                                 service.check(time_limit(args), [reply](auto result) {
                                     if (!result) return reply(failure_of(result.error()));
                                     const auto& found = result.value();
                                     reply(found ? update::to_json(*found) : Json(nullptr));
                                 });
                             }});

    const auto sink = [emit](const Json& args) {
        const long long channel = args["onEvent"].get<long long>();
        return [emit, channel](const update::DownloadEvent& event) {
            emit(channel, update::to_json(event));
        };
    };
    dispatcher.add("updater.download",
                   Operation{{{"rid", ArgType::Integer},
                              {"timeoutMs", ArgType::Number, false},
                              {"onEvent", ArgType::Integer}},
                             [&service, sink](const Json& args, const Reply& reply) {
                                 service.download(rid_of(args, "rid"), time_limit(args), sink(args),
                                                  [reply](auto result) {
                                                      if (!result) {
                                                          return reply(failure_of(result.error()));
                                                      }
                                                      reply(Json(result.value()));
                                                  });
                             }});
    dispatcher.add("updater.install",
                   Operation{{{"rid", ArgType::Integer}, {"packageRid", ArgType::Integer}},
                             [&service](const Json& args, const Reply& reply) {
                                 service.install(rid_of(args, "rid"), rid_of(args, "packageRid"),
                                                 [reply](auto result) {
                                                     if (!result) {
                                                         return reply(failure_of(result.error()));
                                                     }
                                                     reply(Json(nullptr));
                                                 });
                             }});
    dispatcher.add("updater.download_and_install",
                   Operation{{{"rid", ArgType::Integer},
                              {"timeoutMs", ArgType::Number, false},
                              {"onEvent", ArgType::Integer}},
                             [&service, sink](const Json& args, const Reply& reply) {
                                 service.download_and_install(
                                     rid_of(args, "rid"), time_limit(args), sink(args),
                                     [reply](auto result) {
                                         if (!result) return reply(failure_of(result.error()));
                                         reply(Json(nullptr));
                                     });
                             }});
    dispatcher.add(
        "resource.close",
        immediate({{"rid", ArgType::Integer}}, [&service](const Json& args) -> Result<Json> {
            if (auto closed = service.close(rid_of(args, "rid")); !closed) {
                return fail(closed.error());
            }
            return Json(nullptr);
        }));
}

}  // namespace tarnwick
