#include "commands/native_commands.h"

#include <utility>

namespace tarnwick {

namespace {

constexpr const char* kVaultUnavailable = "OS credential vault unavailable";
constexpr const char* kNoStoredCredential = "No stored credential";

}  // namespace

std::string signature_document(std::string_view html) {
    std::string document =
        "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\">"
        "</head><body>";
    document.append(html);
    document.append("</body></html>");
    return document;
}

bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length;
        char32_t point;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            point = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            point = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            point = lead & 0x07;
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and points past U+10FFFF are not UTF-8 text.
        if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) ||
            (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) {
            return false;
        }
        i += length;
    }
    return true;
}

NativeCommands::NativeCommands(CredentialVault& vault, Clipboard& clipboard)
    : vault_(vault), clipboard_(clipboard) {}

Result<nlohmann::json> NativeCommands::store_refresh_token(const std::string& value) {
    // Refused before the vault is touched, so a bad token can never replace or remove a good one.
    if (value.empty() || value.size() > kMaxRefreshTokenBytes) return fail("Invalid token");
    switch (vault_.store(value)) {
        case VaultStatus::Ok:
            return nlohmann::json(nullptr);
        case VaultStatus::Unavailable:
            return fail(kVaultUnavailable);
        case VaultStatus::NotFound:
        case VaultStatus::Failed:
            break;
    }
    return fail("Cannot store credential");
}

Result<nlohmann::json> NativeCommands::read_refresh_token() {
    VaultRead read = vault_.read();
    if (read.status == VaultStatus::Unavailable) return fail(kVaultUnavailable);
    // An empty secret can only come from another program writing the item; the page must never
    // receive an empty token. Bytes that are not UTF-8 cannot travel as a JSON string either.
    if (read.status != VaultStatus::Ok || read.secret.empty() || !is_valid_utf8(read.secret)) {
        return fail(kNoStoredCredential);
    }
    return nlohmann::json(std::move(read.secret));
}

Result<nlohmann::json> NativeCommands::delete_refresh_token() {
    switch (vault_.remove()) {
        case VaultStatus::Ok:
        case VaultStatus::NotFound:
            return nlohmann::json(nullptr);
        case VaultStatus::Unavailable:
            return fail(kVaultUnavailable);
        case VaultStatus::Failed:
            break;
    }
    return fail("Cannot remove credential");
}

Result<nlohmann::json> NativeCommands::copy_email_signature(const std::string& html,
                                                            const std::string& plain,
                                                            bool source_only) {
    // Both limits hold in both modes, and before the clipboard is touched, so an oversized
    // signature leaves whatever the user had copied before.
    if (html.size() > kMaxSignatureHtmlBytes || plain.size() > kMaxSignaturePlainBytes) {
        return fail("Signature too large");
    }
    if (!clipboard_.available()) return fail("Clipboard unavailable");
    if (source_only) {
        if (!clipboard_.write_text(html)) return fail("Cannot copy HTML source");
    } else if (!clipboard_.write_html(signature_document(html), plain)) {
        return fail("Cannot copy formatted signature");
    }
    return nlohmann::json(nullptr);
}

}  // namespace tarnwick
