// The shell's own commands offered to the page: keeping the refresh token in the desktop's
// secret store and putting an e-mail signature on the clipboard. The bridge checks argument
// presence and types before calling in; everything here answers with a JSON value or one of the
// fixed English texts the page may show. UI thread only. The clipboard copy answers before it
// returns; the token commands answer when the vault does, one after another in the order they
// were asked, so a store and a delete never interleave.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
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
    using Answer = std::function<void(Result<nlohmann::json>)>;

    NativeCommands(CredentialVault& vault, Clipboard& clipboard);

    void store_refresh_token(const std::string& value, Answer answer);
    void read_refresh_token(Answer answer);
    void delete_refresh_token(Answer answer);
    Result<nlohmann::json> copy_email_signature(const std::string& html, const std::string& plain,
                                                bool source_only);

  private:
    // Runs `call` once the vault calls asked before it have answered; `call` gets the function
    // that lets the next one run.
    void queue_vault_call(std::function<void(const std::function<void()>& next)> call);
    void run_next_vault_call();

    CredentialVault& vault_;
    Clipboard& clipboard_;
    std::deque<std::function<void(const std::function<void()>&)>> waiting_;
    bool vault_busy_ = false;
    bool draining_ = false;
};

}  // namespace tarnwick
