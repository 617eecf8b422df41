// The embedded asset table: the client's built files, stored Brotli-compressed inside the
// program and served decompressed. The table itself is generated at build time from a folder.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick {

struct EmbeddedAsset {
    std::string_view path;  // absolute, "/index.html"
    const unsigned char* compressed;
    std::size_t compressed_size;
    std::size_t original_size;
};

// Implemented by the generated table the program links against.
std::span<const EmbeddedAsset> embedded_assets();

struct Asset {
    std::string bytes;
    std::string_view content_type;
};

// The content type the file's extension implies; unknown extensions are served as bytes.
std::string_view content_type_for(std::string_view path);

class AssetTable {
  public:
    explicit AssetTable(std::span<const EmbeddedAsset> entries) : entries_(entries) {}

    // The decompressed asset at an absolute path, or nothing when the table has no such entry
    // (or the stored bytes are damaged, which a build cannot produce but must not crash on).
    std::optional<Asset> find(std::string_view path) const;
    std::span<const EmbeddedAsset> entries() const { return entries_; }

  private:
    std::span<const EmbeddedAsset> entries_;
};

}  // namespace tarnwick
