// Answers requests for the shell's own scheme from the embedded asset table. Plain structs in
// and out; the web-view backend converts at its edge. Runs on the UI thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_table.h"

namespace tarnwick {

struct SchemeRequest {
    std::string uri;  // "tarnwick://localhost/index.html?x"
};

struct SchemeResponse {
    int status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class SchemeHandler {
  public:
    SchemeHandler(const AssetTable& assets, std::string_view entry_path,
                  std::string content_security_policy)
        : assets_(assets),
          entry_path_(entry_path),
          content_security_policy_(std::move(content_security_policy)) {}

    SchemeResponse handle(const SchemeRequest& request) const;

  private:
    const AssetTable& assets_;
    std::string_view entry_path_;
    std::string content_security_policy_;
};

// The absolute asset path of a URI on the shell's own origin; empty for any other origin.
std::string asset_path_of(std::string_view uri);

}  // namespace tarnwick
