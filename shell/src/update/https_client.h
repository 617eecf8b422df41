// A GET over HTTPS with libcurl: certificates and host names always verified, redirects only to
// HTTPS, an optional time limit for the whole transfer. Blocking; runs on the calling (background)
// thread and calls its callbacks there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/result.h"

namespace tarnwick::update {

struct TlsTrust {
    // One PEM certificate, as text, trusted in addition to the system's authorities (a demo
    // server's own certificate); empty for none.
    std::string extra_certificate;
    // The hosts it is trusted for; any other host is checked against the system's authorities
    // alone. A request it is trusted for follows no redirect, which could lead to another host.
    // Empty: every host.
    std::vector<std::string> hosts;
};

struct HttpsGet {
    std::string url;
    std::vector<std::string> headers;  // "Name: value"
    std::optional<std::chrono::milliseconds> time_limit;
    std::string user_agent;
    // Called once for a 2xx answer before its first chunk, with the announced length if any.
    std::function<void(std::optional<std::uint64_t> content_length)> on_start;
    // Body chunks of a 2xx answer as they arrive; without it the body is collected in the answer.
    std::function<void(std::span<const std::uint8_t> chunk)> on_chunk;
    const std::atomic<bool>* cancelled = nullptr;
    // The most a 2xx body may hold, announced or received; the transfer ends as soon as either
    // is larger.
    std::optional<std::uint64_t> max_body;
};

struct HttpsAnswer {
    long status = 0;
    std::vector<std::uint8_t> body;  // only for 2xx answers without on_chunk
};

// Fails (with the text to show) on a non-HTTPS address, a transport or TLS failure, a time limit
// that passes, a body above its limit or cancellation; any HTTP status is an answer for the caller
// to judge.
Result<HttpsAnswer> https_get(const HttpsGet& request, const TlsTrust& trust);

}  // namespace tarnwick::update
