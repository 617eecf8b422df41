// Downloading an update package: progress events while the bytes arrive, the minisign check fed
// chunk by chunk, then the signed-version rule. Blocking; runs on a background thread and calls
// `on_event` there.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "update/https_client.h"
#include "util/result.h"

namespace tarnwick::update {

struct DownloadEvent {
    enum class Kind { kStarted, kProgress, kFinished };
    Kind kind = Kind::kStarted;
    std::optional<std::uint64_t> content_length;  // kStarted: as announced by the server
    std::uint64_t chunk_length = 0;               // kProgress: bytes since the previous event
};

// {"event": "Started", "data": {"contentLength": n|null}}, {"event": "Progress", "data":
// {"chunkLength": n}}, {"event": "Finished"}: the shape the page's channel receives.
nlohmann::json to_json(const DownloadEvent& event);

struct PackageRequest {
    std::string url;
    std::string signature;   // Base64 of the .minisig text, from the manifest
    std::string public_key;  // Base64 of the minisign public key file
    std::string announced_version;
    std::string platform;  // what the signature must be for: "<target>-<arch>-<bundle type>"
    std::optional<std::chrono::milliseconds> time_limit;
    std::string user_agent;
    const std::atomic<bool>* cancelled = nullptr;
    std::uint64_t max_bytes = 0;  // the largest package accepted, announced or received
};

struct VerifiedPackage {
    std::vector<std::uint8_t> bytes;
    std::string trusted_comment;
    // What the privileged installer checks again for itself: it trusts no verdict of this process.
    std::string signature;  // Base64 of the .minisig text
    std::string version;    // the announced version the signature was found to name
};

// Nothing is answered unless the signature, its trusted comment and the signed version all
// check; on any failure the received bytes are dropped.
Result<std::shared_ptr<const VerifiedPackage>> download_package(
    const PackageRequest& request, const TlsTrust& trust,
    const std::function<void(const DownloadEvent&)>& on_event);

}  // namespace tarnwick::update
