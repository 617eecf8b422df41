#include "commands/native_commands.h"

#include <memory>
#include <utility>

namespace tarnwick {

namespace {

constexpr const char* kVaultUnavailable = "OS credential vault unavailable";
constexpr const char* kNoStoredCredential = "No stored credential";

Result<nlohmann::json> store_answer(VaultStatus status) {
    switch (status) {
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

Result<nlohmann::json> read_answer(VaultRead read) {
    if (read.status == VaultStatus::Unavailable) return fail(kVaultUnavailable);
    // An empty secret can only come from another program writing the item; the page must never
    // receive an empty token. Bytes that are not UTF-8 cannot travel as a JSON string either.
    if (read.status != VaultStatus::Ok || read.secret.empty() || !is_valid_utf8(read.secret)) {
        return fail(kNoStoredCredential);
    }
    return nlohmann::json(std::move(read.secret));
}

Result<nlohmann::json> delete_answer(VaultStatus status) {
    switch (status) {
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

void NativeCommands::queue_vault_call(std::function<void(const std::function<void()>&)> call) {
    waiting_.push_back(std::move(call));
    if (!vault_busy_) run_next_vault_call();
}

void NativeCommands::run_next_vault_call() {
    // A loop rather than recursion: a vault that answers at once lets the next call run from
    // here, not from inside the previous call's answer.
    if (draining_) return;
    draining_ = true;
    while (!waiting_.empty() && !vault_busy_) {
        vault_busy_ = true;
        auto call = std::move(waiting_.front());
        waiting_.pop_front();
        auto done = std::make_shared<bool>(false);
        call([this, done] {
            if (*done) return;
            *done = true;
            vault_busy_ = false;
            run_next_vault_call();
        });
    }
    draining_ = false;
}

void NativeCommands::store_refresh_token(const std::string& value, Answer answer) {
    // Refused before the vault is touched, so a bad token can never replace or remove a good one.
    if (value.empty() || value.size() > kMaxRefreshTokenBytes) return answer(fail("Invalid token"));
    queue_vault_call([this, value, answer = std::move(answer)](const std::function<void()>& next) {
        vault_.store(value, [answer, next](VaultStatus status) {
            answer(store_answer(status));
            next();
        });
    });
}

void NativeCommands::read_refresh_token(Answer answer) {
    queue_vault_call([this, answer = std::move(answer)](const std::function<void()>& next) {
        vault_.read([answer, next](VaultRead read) {
            answer(read_answer(std::move(read)));
            next();
        });
    });
}

void NativeCommands::delete_refresh_token(Answer answer) {
    queue_vault_call([this, answer = std::move(answer)](const std::function<void()>& next) {
        vault_.remove([answer, next](VaultStatus status) {
            answer(delete_answer(status));
            next();
        });
    });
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
