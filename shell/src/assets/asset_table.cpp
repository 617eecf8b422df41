/*
 * Looks up files embedded in the program by path and unpacks them with Brotli. AssetTable::find
 * decompresses into a fresh string on each call, keeping no cache, and takes the content type from
 * the path's extension. An unknown path and data that does not unpack both give an empty result.
 */
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace tarnwick {

std::string_view content_type_for(std::string_view path) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 13> kTypes{{
        {".html", "text/html"},
        {".js", "text/javascript"},
        {".mjs", "text/javascript"},
        {".css", "text/css"},
        {".png", "image/png"},
        {".webp", "image/webp"},
        {".svg", "image/svg+xml"},
        {".ico", "image/x-icon"},
        {".ttf", "font/ttf"},
        {".woff2", "font/woff2"},
        {".txt", "text/plain"},
        {".json", "application/json"},
        {".map", "application/json"},
    }};
    const auto slash = path.rfind('/');
    // Only the last path segment is searched, so a dot in a folder name is not an extension:
    // "a.b/c" gets the fallback type.
    const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // The last dot decides: "app.js.map" is looked up as ".map".
    const auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        const auto extension = name.substr(dot);
        for (const auto& [suffix, type] : kTypes) {
            // Only the path's side is lowered, so the suffixes in the table must be lower case.
            if (std::ranges::equal(extension, suffix, [](char a, char b) {
                    return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b;
                })) {
                return type;
            }
        }
    }
    return "application/octet-stream";
}

std::optional<Asset> AssetTable::find(std::string_view path) const {
    const auto entry = std::ranges::find(entries_, path, &EmbeddedAsset::path);
    if (entry == entries_.end()) return std::nullopt;

    std::string bytes(entry->original_size, '\0');
    // Holds the buffer's capacity going in and the number of bytes written coming out.
    std::size_t decoded_size = bytes.size();
    const auto result = BrotliDecoderDecompress(
        entry->compressed_size, entry->compressed, &decoded_size,
        reinterpret_cast<std::uint8_t*>(bytes.data()));  // NOLINT: byte view of std::string
    // A stream that unpacks cleanly but shorter than the recorded size is refused too; otherwise
    // the string would end in leftover zero bytes.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != entry->original_size) {
        return std::nullopt;
    }
    return Asset{.bytes = std::move(bytes), .content_type = content_type_for(path)};
}

}  // namespace tarnwick
