#include "bridge/update_operations.h"

#include <chrono>
#include <limits>
#include <optional>

namespace tarnwick {

namespace {

std::optional<std::chrono::milliseconds> time_limit(const Json& args) {
    const auto limit = args.find("timeoutMs");
    if (limit == args.end() || !limit->is_number()) return std::nullopt;
    return std::chrono::milliseconds(limit->get<long long>());
}

// Handles are 32-bit; a number outside that range names no handle rather than a wrapped one.
std::optional<update::Rid> rid_of(const Json& args, const char* name) {
    const auto value = args[name].get<long long>();
    if (value < 0 || value > std::numeric_limits<update::Rid>::max()) return std::nullopt;
    return static_cast<update::Rid>(value);
}

Failure unknown_handle() { return fail("Unknown resource handle"); }

}  // namespace

// Answers a reply with null on success or the component's text on failure.
template <typename T>
auto answer_null(Reply reply) {
    return [reply = std::move(reply)](const Result<T>& result) {
        if (!result) return reply(result.failure());
        reply(Json(nullptr));
    };
}

void add_update_operations(Dispatcher& dispatcher, update::UpdateService& service,
                           const ChannelOpener& open_channel) {
    dispatcher.add("updater.check",
                   Operation{{{"timeoutMs", ArgType::Number, false}},
                             [&service](const Json& args, const Reply& reply) {
                                 service.check(time_limit(args), [reply](const auto& result) {
                                     if (!result) return reply(result.failure());
                                     const auto& found = result.value();
                                     reply(found ? update::to_json(*found) : Json(nullptr));
                                 });
                             }});

    const auto sink = [open_channel](const Json& args) {
        auto send = open_channel(args["onEvent"].get<long long>());
        return [send = std::move(send)](const update::DownloadEvent& event) {
            send(update::to_json(event));
        };
    };
    const std::vector<ArgSpec> download_args{{"rid", ArgType::Integer},
                                             {"timeoutMs", ArgType::Number, false},
                                             {"onEvent", ArgType::Integer}};
    dispatcher.add("updater.download",
                   Operation{download_args, [&service, sink](const Json& args, const Reply& reply) {
                                 const auto rid = rid_of(args, "rid");
                                 if (!rid) return reply(unknown_handle());
                                 service.download(*rid, time_limit(args), sink(args),
                                                  [reply](const Result<update::Rid>& result) {
                                                      if (!result) return reply(result.failure());
                                                      reply(Json(result.value()));
                                                  });
                             }});
    dispatcher.add("updater.download_and_install",
                   Operation{download_args, [&service, sink](const Json& args, const Reply& reply) {
                                 const auto rid = rid_of(args, "rid");
                                 if (!rid) return reply(unknown_handle());
                                 service.download_and_install(*rid, time_limit(args), sink(args),
                                                              answer_null<void>(reply));
                             }});
    dispatcher.add("updater.install",
                   Operation{{{"rid", ArgType::Integer}, {"packageRid", ArgType::Integer}},
                             [&service](const Json& args, const Reply& reply) {
                                 const auto rid = rid_of(args, "rid");
                                 const auto package = rid_of(args, "packageRid");
                                 if (!rid || !package) return reply(unknown_handle());
                                 service.install(*rid, *package, answer_null<void>(reply));
                             }});
    dispatcher.add("resource.close", immediate({{"rid", ArgType::Integer}},
                                               [&service](const Json& args) -> Result<Json> {
                                                   const auto rid = rid_of(args, "rid");
                                                   if (!rid) return unknown_handle();
                                                   if (auto closed = service.close(*rid); !closed)
                                                       return closed.failure();
                                                   return Json(nullptr);
                                               }));
}

}  // namespace tarnwick
