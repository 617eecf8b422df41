// The shell's own commands offered to the page: keeping the refresh token in the desktop's
// secret store and putting an e-mail signature on the clipboard. The bridge checks argument
// presence and types before calling in; everything here answers with a JSON value or one of the
// fixed English texts the page may show. UI thread only; every call finishes before it returns.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "commands/clipboard.h"
#include "commands/credential_vault.h"
#include "util/result.h"

namespace tarnwick {

// Limits in UTF-8 bytes.
inline constexpr std::size_t kMaxRefreshTokenBytes = 200;
inline constexpr std::size_t kMaxSignatureHtmlBytes = 131072;
inline constexpr std::size_t kMaxSignaturePlainBytes = 32768;

// The HTML flavour of a formatted copy: a minimal document that declares its encoding, so that
// editors pasting it do not guess a legacy charset for the non-ASCII parts of the signature.
std::string signature_document(std::string_view html);

bool is_valid_utf8(std::string_view text);

class NativeCommands {
  public:
    NativeCommands(CredentialVault& vault, Clipboard& clipboard);

    Result<nlohmann::json> store_refresh_token(const std::string& value);
    Result<nlohmann::json> read_refresh_token();
    Result<nlohmann::json> delete_refresh_token();
    Result<nlohmann::json> copy_email_signature(const std::string& html, const std::string& plain,
                                                bool source_only);

  private:
    CredentialVault& vault_;
    Clipboard& clipboard_;
};

}  // namespace tarnwick
