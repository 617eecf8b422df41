/*
 * Fills the placeholders of an endpoint address and answers questions about addresses with
 * libcurl's URL parser. The parser only takes the text apart; no connection is made. Each question
 * sets up and releases its own parser handle, so the functions share no state.
 */
#include "update/update_endpoint.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace tarnwick::update {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted value, so a value that contains `from` is not
    // expanded again and the loop comes to an end.
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
}

}  // namespace

std::string substitute_placeholders(std::string_view endpoint, const EndpointValues& values) {
    const std::array<std::pair<std::string_view, const std::string*>, 4> names = {{
        {"current_version", &values.current_version},
        {"target", &values.target},
        {"arch", &values.arch},
        {"bundle_type", &values.bundle_type},
    }};
    std::string out(endpoint);
    for (const auto& [name, value] : names) {
        const std::string n(name);
        replace_all(out, "{{" + n + "}}", *value);
        replace_all(out, "%7B%7B" + n + "%7D%7D", *value);
        replace_all(out, "%7b%7b" + n + "%7d%7d", *value);
    }
    return out;
}

bool is_https_url(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle) {
        return false;
    }
    // curl reads a zero-terminated string, which a string_view does not promise to be.
    const std::string text(url);
    // Without a default scheme curl refuses relative or scheme-less addresses outright.
    if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return false;
    }
    // Both start as null because the second lookup is skipped when the first fails, and curl_free
    // accepts null.
    char* scheme = nullptr;
    char* host = nullptr;
    bool https = false;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        https = curl_strequal(scheme, "https") != 0 && host[0] != '\0';
    }
    curl_free(scheme);
    curl_free(host);
    return https;
}

std::string url_host(std::string_view url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    const std::string text(url);
    char* host = nullptr;
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK ||
        curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK) {
        return {};
    }
    std::string out(host);
    curl_free(host);
    // Only A to Z are changed, by arithmetic, so the result does not depend on the process's
    // locale as std::tolower would.
    std::ranges::transform(out, out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return out;
}

}  // namespace tarnwick::update
