#include "assets/scheme_handler.h"

#include "config/shell_config.h"

namespace tarnwick {

std::string asset_path_of(std::string_view uri) {
    const std::string origin = std::string(kAssetOrigin);
    if (!uri.starts_with(origin)) return {};
    auto rest = uri.substr(origin.size());
    if (rest.empty()) return "/";
    if (rest.front() != '/') return {};  // "tarnwick://localhostile/..." is another host
    rest = rest.substr(0, rest.find_first_of("?#"));
    return std::string(rest);
}

SchemeResponse SchemeHandler::handle(const SchemeRequest& request) const {
    std::string path = asset_path_of(request.uri);
    if (path == "/") path = std::string(entry_path_);

    auto asset = path.empty() ? std::nullopt : assets_.find(path);
    if (!asset) {
        return {.status = 404, .content_type = "text/plain", .body = "Not found", .headers = {}};
    }
    SchemeResponse response{.status = 200,
                            .content_type = std::string(asset->content_type),
                            .body = std::move(asset->bytes),
                            .headers = {}};
    // The client's build writes UTF-8 only; without the charset a text file shown as a document
    // would be read in a legacy encoding.
    if (response.content_type.starts_with("text/")) response.content_type += "; charset=utf-8";
    if (path == entry_path_) {
        response.headers.emplace_back("Content-Security-Policy", content_security_policy_);
    }
    return response;
}

}  // namespace tarnwick
