/*
 * Exposes the update service to the page as bridge operations. Each handler turns JSON arguments
 * into handles, a time limit and, for downloads, a progress channel, then calls the service, whose
 * callback answers the page. The handlers keep a reference to the service, which must outlive
 * them, but their own copy of the channel opener.
 */
#include "bridge/update_operations.h"

#include <chrono>
#include <limits>
#include <optional>

namespace tarnwick {

namespace {

// Handles are 32-bit; a number outside that range names no handle rather than a wrapped one.
std::optional<update::Rid> rid_of(const Json& args, const char* name) {
    // An unsigned value too large for long long turns negative here and is rejected below with the
    // other negatives. Without the range test, 4294967296 would be cast to handle 0.
    const auto value = args[name].get<long long>();
    if (value < 0 || value > std::numeric_limits<update::Rid>::max()) return std::nullopt;
    return static_cast<update::Rid>(value);
}

Failure unknown_handle() { return fail("Unknown resource handle"); }

// These apply when the page gives no usable limit; it may ask for longer, up to kLongestTimeLimit.
constexpr std::chrono::milliseconds kCheckLimit{15000};
constexpr std::chrono::milliseconds kDownloadLimit{180000};

}  // namespace

std::chrono::milliseconds time_limit(const Json& args, std::chrono::milliseconds own) {
    const auto limit = args.find("timeoutMs");
    if (limit == args.end() || !limit->is_number()) return own;
    // Compared as a double before any conversion: a value past the integer range would be
    // undefined behaviour to convert.
    const double asked = limit->get<double>();
    // Written as a negation so that NaN also falls back to the operation's own limit, as 0.5 does.
    if (!(asked >= 1)) return own;
    if (asked >= static_cast<double>(kLongestTimeLimit.count())) return kLongestTimeLimit;
    // The value is now at least 1 and below the cap, so the conversion fits; the fraction is
    // dropped and 1500.9 gives 1500 ms.
    return std::chrono::milliseconds(static_cast<long long>(asked));
}

// Answers a reply with null on success or the component's text on failure.
template <typename T>
auto answer_null(Reply reply) {
    // The callback owns its reply, because it may run after the handler that made it has returned.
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
                                 service.check(
                                     time_limit(args, kCheckLimit), [reply](const auto& result) {
                                         if (!result) return reply(result.failure());
                                         const auto& found = result.value();
                                         // Finding no update is a success answered with null,
                                         // which the page can tell from a failed check.
                                         reply(found ? update::to_json(*found) : Json(nullptr));
                                     });
                             }});

    // Calling sink opens the page's channel at once, while args is still alive. The function it
    // returns keeps only the sender, so progress events can arrive after the message is gone.
    const auto sink = [open_channel](const Json& args) {
        auto send = open_channel(args["onEvent"].get<long long>());
        return [send = std::move(send)](const update::DownloadEvent& event) {
            send(update::to_json(event));
        };
    };
    // onEvent is required, so the page must supply a channel number for either download operation.
    const std::vector<ArgSpec> download_args{{"rid", ArgType::Integer},
                                             {"timeoutMs", ArgType::Number, false},
                                             {"onEvent", ArgType::Integer}};
    dispatcher.add("updater.download",
                   Operation{download_args, [&service, sink](const Json& args, const Reply& reply) {
                                 const auto rid = rid_of(args, "rid");
                                 // Returning before sink is called means a bad handle never opens
                                 // a channel.
                                 if (!rid) return reply(unknown_handle());
                                 service.download(*rid, time_limit(args, kDownloadLimit),
                                                  sink(args),
                                                  [reply](const Result<update::Rid>& result) {
                                                      if (!result) return reply(result.failure());
                                                      // The answer is itself a handle, of the type that
                                                      // updater.install takes as packageRid.
                                                      reply(Json(result.value()));
                                                  });
                             }});
    dispatcher.add("updater.download_and_install",
                   Operation{download_args, [&service, sink](const Json& args, const Reply& reply) {
                                 const auto rid = rid_of(args, "rid");
                                 if (!rid) return reply(unknown_handle());
                                 service.download_and_install(*rid,
                                                              time_limit(args, kDownloadLimit),
                                                              sink(args), answer_null<void>(reply));
                             }});
    dispatcher.add("updater.install",
                   Operation{{{"rid", ArgType::Integer}, {"packageRid", ArgType::Integer}},
                             [&service](const Json& args, const Reply& reply) {
                                 const auto rid = rid_of(args, "rid");
                                 const auto package = rid_of(args, "packageRid");
                                 // Both handles must be in range before the service is called, and
                                 // the reply does not say which one was wrong.
                                 if (!rid || !package) return reply(unknown_handle());
                                 service.install(*rid, *package, answer_null<void>(reply));
                             }});
    dispatcher.add("resource.close", immediate({{"rid", ArgType::Integer}},
                                               [&service](const Json& args) -> Result<Json> {
                                                   const auto rid = rid_of(args, "rid");
                                                   if (!rid) return unknown_handle();
                                                   // Closing is answered at once, with the service's
                                                   // own failure if it reports one.
                                                   if (auto closed = service.close(*rid); !closed)
                                                       return closed.failure();
                                                   return Json(nullptr);
                                               }));
}

}  // namespace tarnwick
