/*
 * Performs one blocking HTTPS GET through libcurl and turns its outcome into an answer or an error
 * text. https_get sets up the handle and a Transfer on its stack; curl then calls on_write for
 * body data and on_progress for cancellation, both while curl_easy_perform runs. The callbacks can
 * only tell curl to stop, so on_write leaves the reason in the Transfer's flags, which https_get
 * reads afterwards. An extra certificate can be added to the system's authorities, for chosen
 * hosts or for all.
 */
#include "update/https_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <sstream>

#include "update/update_endpoint.h"

namespace tarnwick::update {
namespace {

// The static local makes concurrent first calls wait for a single curl_global_init.
void ensure_curl() {
    // Thread-safe since curl 7.84; done once for the process.
    static const CURLcode once = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)once;
}

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The system's authorities plus the extra certificate, as one PEM bundle: CURLOPT_CAINFO alone
// would replace the system's list rather than add to it.
Result<std::string> trust_bundle(const TlsTrust& trust) {
    if (trust.extra_certificate.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        return fail("The trusted certificate is not a PEM certificate");
    }
    std::string bundle;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // cainfo is null when curl has no default bundle file. Then, or when the file cannot be
    // opened, the bundle holds the extra certificate alone.
    if (info->cainfo != nullptr) {
        if (auto system = read_file(info->cainfo)) {
            bundle = std::move(*system);
        }
    }
    // The newline keeps the BEGIN line on a line of its own if the system's file does not end with
    // one.
    bundle += "\n" + trust.extra_certificate;
    return bundle;
}

struct Transfer {
    const HttpsGet* request = nullptr;
    CURL* curl = nullptr;
    HttpsAnswer answer;
    bool checked_status = false;
    bool success_status = false;
    bool out_of_memory = false;
    bool too_large = false;
    std::uint64_t received = 0;

    // Decides once per transfer, at the first body data or after the transfer, whether the body is
    // wanted. Curl does not deliver the bodies of redirects it follows, so the status is that of
    // the final answer: 200 or 204 starts a body, 404 does not.
    bool begin_body() {
        if (checked_status) {
            return success_status;
        }
        checked_status = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        success_status = answer.status >= 200 && answer.status <= 299;
        if (success_status && request->on_start) {
            request->on_start(content_length());
        }
        return success_status;
    }

    std::optional<std::uint64_t> content_length() const {
        // Curl reports -1 when the server announced no length, as with a chunked answer; 0 is a
        // real length and is passed on.
        curl_off_t length = -1;
        if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK ||
            length < 0) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(length);
    }
};

// Returning anything other than the length makes curl end the transfer with a write error, so the
// flag set before each return of 0 is what keeps the real cause.
std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    // No exception may unwind through curl's C frames; a body too large to hold ends the transfer.
    try {
        if (!transfer->begin_body()) {
            return length;  // an error page: judged by status, not kept
        }
        // Counted before the chunk is passed on. With a limit of 10 bytes and two chunks of 6, the
        // first is delivered and the second, making 12, is not; exactly 10 is accepted.
        transfer->received += length;
        if (transfer->request->max_body && transfer->received > *transfer->request->max_body) {
            transfer->too_large = true;
            return 0;
        }
        std::span<const std::uint8_t> chunk(reinterpret_cast<const std::uint8_t*>(data), length);
        // With on_chunk set, answer.body stays empty. Chunks delivered before a later failure are
        // not taken back, so the receiver must wait for the result of https_get before relying on
        // them.
        if (transfer->request->on_chunk) {
            transfer->request->on_chunk(chunk);
        } else {
            transfer->answer.body.insert(transfer->answer.body.end(), chunk.begin(), chunk.end());
        }
    } catch (const std::bad_alloc&) {
        transfer->out_of_memory = true;
        return 0;
    }
    return length;
}

// Curl also calls this while no data arrives, so a stalled transfer can be cancelled. A nonzero
// answer ends it with CURLE_ABORTED_BY_CALLBACK.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::atomic<bool>*>(user);
    return cancelled != nullptr && cancelled->load() ? 1 : 0;
}

}  // namespace

// Success means that an HTTP answer arrived, whatever its status: a 404 is returned with an empty
// body, and the caller has to look at status.
Result<HttpsAnswer> https_get(const HttpsGet& request, const TlsTrust& trust) {
    if (!is_https_url(request.url)) {
        return fail("Refusing a non-HTTPS address: " + request.url);
    }
    ensure_curl();

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        return fail("Could not start an HTTPS request");
    }
    // Curl keeps a pointer to this list without copying it, so it must live until the transfer is
    // over.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr,
                                                                        curl_slist_free_all);
    for (const std::string& header : request.headers) {
        headers.reset(curl_slist_append(headers.release(), header.c_str()));
    }

    Transfer transfer;
    transfer.request = &request;
    transfer.curl = curl.get();
    char error[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for timeouts, which would be unsuitable in a program with
    // several threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // Progress reporting is off by default, and on_progress would not be called without this.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, request.cancelled);
    if (!request.user_agent.empty()) {
        curl_easy_setopt(c, CURLOPT_USERAGENT, request.user_agent.c_str());
    }
    if (request.max_body) {
        // An announced length above the limit ends the transfer before its body is read.
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*request.max_body));
    }
    // Covers the whole request, from connecting to the last byte. Curl takes 0 as no limit.
    if (request.time_limit) {
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.time_limit->count()));
    }
    // Declared outside the block below because CURL_BLOB_NOCOPY leaves curl reading this string's
    // memory during the transfer.
    std::string bundle;
    curl_blob blob{};
    const bool scoped = !trust.hosts.empty();
    if (!trust.extra_certificate.empty() &&
        (!scoped || std::ranges::find(trust.hosts, url_host(request.url)) != trust.hosts.end())) {
        // The certificate is meant for the listed hosts only, and a redirect could carry it to
        // another one. The 3xx status then comes back as the answer.
        if (scoped) {
            curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        }
        auto made = trust_bundle(trust);
        if (!made) {
            return made.failure();
        }
        bundle = std::move(*made);
        blob = curl_blob{bundle.data(), bundle.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
    }

    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OPERATION_TIMEDOUT && request.time_limit) {
        return fail("The request timed out after " + std::to_string(request.time_limit->count()) +
                    " ms");
    }
    // Checked before the general errors, since a stop by on_write reaches here as a mere write
    // error. Both conditions need max_body to be set, so it can be dereferenced.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return fail("The answer is larger than the " + std::to_string(*request.max_body) +
                    " bytes allowed");
    }
    if (transfer.out_of_memory) {
        return fail("The answer is too large to hold in memory");
    }
    if (code == CURLE_ABORTED_BY_CALLBACK) {
        return fail("The request was cancelled");
    }
    if (code != CURLE_OK) {
        const std::string detail = error[0] != '\0' ? error : curl_easy_strerror(code);
        switch (code) {
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_CONNECT:
                return fail("Could not reach the update server: " + detail);
            case CURLE_PEER_FAILED_VERIFICATION:
                return fail("The update server's certificate was not accepted: " + detail);
            // The first address was checked to be HTTPS above, so only a redirect can lead here.
            case CURLE_UNSUPPORTED_PROTOCOL:
                return fail("The update server redirected to a non-HTTPS address: " + detail);
            default:
                return fail("The connection to the update server failed: " + detail);
        }
    }
    // An empty 2xx body never reaches the write callback; the start still has to be announced.
    transfer.begin_body();
    // A member is not moved implicitly on return; without std::move the whole body would be
    // copied.
    return std::move(transfer.answer);
}

}  // namespace tarnwick::update
