/*
 * Fetches an update package into memory and hands it out only after its signature, signed version
 * and signed platform have been checked. The request's key and signature are parsed first; then
 * each chunk from the HTTPS client goes to the signature check, the package buffer and the
 * caller's event callback. The final checks run once the transfer has ended, and a failure at any
 * step returns its reason in place of the package.
 */
#include "update/package_download.h"

#include "update/minisign.h"
#include "update/update_endpoint.h"

namespace tarnwick::update {

nlohmann::json to_json(const DownloadEvent& event) {
    switch (event.kind) {
        case DownloadEvent::Kind::kStarted:
            return {{"event", "Started"},
                    {"data",
                     {{"contentLength", event.content_length ? nlohmann::json(*event.content_length)
                                                             : nlohmann::json(nullptr)}}}};
        case DownloadEvent::Kind::kProgress:
            return {{"event", "Progress"}, {"data", {{"chunkLength", event.chunk_length}}}};
        case DownloadEvent::Kind::kFinished:
            // Finished carries no data, so it leaves the switch for the return below it.
            break;
    }
    return {{"event", "Finished"}};
}

Result<std::shared_ptr<const VerifiedPackage>> download_package(
    const PackageRequest& request, const TlsTrust& trust,
    const std::function<void(const DownloadEvent&)>& on_event) {
    // Decoding and the key id are settled before a byte is fetched: a package signed with another
    // key is refused without downloading it.
    auto key = parse_minisign_public_key(request.public_key);
    if (!key) {
        return key.failure();
    }
    auto signature = parse_minisign_signature(request.signature);
    if (!signature) {
        return signature.failure();
    }
    SignatureCheck check(*key, std::move(*signature));
    if (auto same_key = check.check_key(); !same_key) {
        return same_key.failure();
    }
    if (!is_https_url(request.url)) {
        return fail("The update package address must use HTTPS: " + request.url);
    }

    auto package = std::make_shared<VerifiedPackage>();
    HttpsGet get;
    get.url = request.url;
    get.time_limit = request.time_limit;
    get.user_agent = request.user_agent;
    get.cancelled = request.cancelled;
    // This sets a limit in every case: `max_bytes` left at 0 means an empty body at most, not an
    // unlimited one.
    get.max_body = request.max_bytes;
    // The callbacks hold references to locals, which is sound because https_get blocks until the
    // transfer is over. Without an announced length the buffer simply grows with the chunks.
    get.on_start = [&](std::optional<std::uint64_t> length) {
        // Within the limit, which the client has already checked it against.
        if (length) {
            package->bytes.reserve(static_cast<std::size_t>(*length));
        }
        on_event({DownloadEvent::Kind::kStarted, length, 0});
    };
    get.on_chunk = [&](std::span<const std::uint8_t> chunk) {
        // The hash and the buffer take the same bytes in the same order, so the verdict applies to
        // what is handed out.
        check.update(chunk);
        package->bytes.insert(package->bytes.end(), chunk.begin(), chunk.end());
        on_event({DownloadEvent::Kind::kProgress, std::nullopt, chunk.size()});
    };

    auto answer = https_get(get, trust);
    if (!answer) {
        return fail("Downloading the update failed: " + answer.error());
    }
    // Any HTTP status counts as an answer to the client. For one outside 2xx neither callback has
    // run, so no event was sent and the buffer is empty.
    if (answer->status < 200 || answer->status > 299) {
        return fail("Downloading the update failed: the server answered with status " +
                    std::to_string(answer->status));
    }
    // Finished means that the bytes have arrived, not that they are accepted: the checks below can
    // still refuse the package, so the outcome is the returned result.
    on_event({DownloadEvent::Kind::kFinished, std::nullopt, 0});

    auto comment = check.finish(package->bytes);
    if (!comment) {
        return comment.failure();
    }
    // From here on the comment is the verified one answered by finish, so its fields can be relied
    // on.
    if (auto version = check_signed_version(*comment, request.announced_version); !version) {
        return version.failure();
    }
    if (auto platform = check_signed_platform(*comment, request.platform); !platform) {
        return platform.failure();
    }
    package->trusted_comment = std::move(*comment);
    package->signature = request.signature;
    package->version = request.announced_version;
    // Handed out as const, so holders sharing the package cannot change the verified bytes through
    // it.
    return std::shared_ptr<const VerifiedPackage>(std::move(package));
}

}  // namespace tarnwick::update
