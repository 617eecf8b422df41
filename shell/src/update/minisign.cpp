/*
 * Checks that update bytes were signed with the expected minisign key, and that the signed comment
 * names the release and platform wanted. The two parsers turn Base64 text into a key and a
 * signature; a SignatureCheck built from them takes the package through update, and finish answers
 * the trusted comment once both signatures hold. That answered comment is the one to hand to the
 * version and platform checks, since the parsed one is unproven until then. Chunks must be fed in
 * package order, because a prehashed signature is checked against the running hash.
 */
#include "update/minisign.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "update/semver.h"

namespace tarnwick::update {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void ensure_sodium() {
    // sodium_init is idempotent and thread-safe; it only fails when no entropy source exists, which
    // verification does not need.
    static const int once = sodium_init();
    (void)once;
}

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text, const char* ignore) {
    // Room for the longest possible result, rounded up: 56 characters give 45 bytes of room for 42
    // decoded ones. The vector is cut to the real length afterwards.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Because an end pointer is passed, libsodium reports success even when it stops early at a
    // foreign character; comparing the end with the text's own end is what refuses trailing
    // garbage. Characters in `ignore` are skipped, and a null `ignore` allows none.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), ignore, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    out.resize(length);
    return out;
}

// Lines of a decoded key or signature file, without their line endings.
std::vector<std::string_view> lines_of(std::string_view text) {
    // The views point into `text`, so the decoded bytes must outlive them. A final newline adds no
    // empty line: "a\nb\n" gives two lines, while "a\n\nb" gives three.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The global signature covers the 64 raw signature bytes followed by the comment without its
// "trusted comment: " prefix. This ties the comment to one signature, so it cannot be moved to
// another package's.
std::vector<std::uint8_t> signed_comment(const MinisignSignature& sig) {
    std::vector<std::uint8_t> message(sig.signature.begin(), sig.signature.end());
    message.insert(message.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    return message;
}

}  // namespace

std::string key_id_hex(const std::array<std::uint8_t, 8>& key_id) {
    std::uint64_t value = 0;
    // Starts at the last byte, the most significant one: an id of 34 12 followed by six zero bytes
    // prints as "1234". The buffer holds 16 digits and the terminator.
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | key_id[static_cast<std::size_t>(i)];
    }
    char out[17];
    std::snprintf(out, sizeof out, "%" PRIX64, value);
    return out;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_key_file) {
    auto file = decode_base64(base64_key_file, " \t\r\n");
    if (!file) {
        return fail("The update public key is not valid Base64");
    }
    auto lines = lines_of(as_text(*file));
    if (lines.size() < 2 || !starts_with(lines[0], kUntrustedPrefix)) {
        return fail("The update public key is not a minisign public key file");
    }
    auto key_line = decode_base64(lines[1], nullptr);
    // The key line decodes to 42 bytes: the two letters "Ed", 8 bytes of key id and 32 bytes of
    // Ed25519 key, hence the offsets 2 and 10 below.
    if (!key_line || key_line->size() != 42 || (*key_line)[0] != 'E' || (*key_line)[1] != 'd') {
        return fail("The update public key is not a minisign Ed25519 public key");
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), key_line->data() + 2, 8);
    std::memcpy(key.key.data(), key_line->data() + 10, 32);
    return key;
}

Result<MinisignSignature> parse_minisign_signature(std::string_view base64_signature_file) {
    auto file = decode_base64(base64_signature_file, " \t\r\n");
    if (!file) {
        return fail("The update signature is not valid Base64");
    }
    auto lines = lines_of(as_text(*file));
    // Four lines are needed: untrusted comment, signature, trusted comment, global signature.
    // Further lines are ignored. The untrusted comment's text is covered by neither signature, so
    // only its prefix is looked at.
    if (lines.size() < 4 || !starts_with(lines[0], kUntrustedPrefix) ||
        !starts_with(lines[2], kTrustedPrefix)) {
        return fail("The update signature is not a minisign signature");
    }
    auto sig_line = decode_base64(lines[1], nullptr);
    // 74 bytes are 2 of algorithm, 8 of key id and 64 of signature.
    if (!sig_line || sig_line->size() != 74) {
        return fail("The update signature is not a minisign signature");
    }
    MinisignSignature sig;
    // The two algorithms differ only in the case of the second letter; "Ed" leaves `prehashed` at
    // its default of false.
    const std::string_view algorithm = as_text(*sig_line).substr(0, 2);
    if (algorithm == "ED") {
        sig.prehashed = true;
    } else if (algorithm != "Ed") {
        return fail("The update signature uses an unsupported algorithm");
    }
    std::memcpy(sig.key_id.data(), sig_line->data() + 2, 8);
    std::memcpy(sig.signature.data(), sig_line->data() + 10, 64);
    // Copied into a string because the line is a view into `file`, which is gone once this
    // returns.
    sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
    auto global = decode_base64(lines[3], nullptr);
    if (!global || global->size() != 64) {
        return fail("The update signature is not a minisign signature");
    }
    std::memcpy(sig.global_signature.data(), global->data(), 64);
    return sig;
}

SignatureCheck::SignatureCheck(MinisignPublicKey key, MinisignSignature signature)
    : key_(key), signature_(std::move(signature)) {
    ensure_sodium();
    // Unkeyed, with a 64-byte result. The state is prepared for legacy signatures too, though they
    // leave it unused.
    crypto_generichash_init(&hash_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

Result<void> SignatureCheck::check_key() const {
    // Matching ids only show which key the signature claims; the proof is the verification in
    // finish.
    if (signature_.key_id != key_.key_id) {
        return fail("The update was signed with another key (key id " +
                    key_id_hex(signature_.key_id) + ", expected " + key_id_hex(key_.key_id) + ")");
    }
    return {};
}

void SignatureCheck::update(std::span<const std::uint8_t> chunk) {
    if (signature_.prehashed) {
        crypto_generichash_update(&hash_, chunk.data(), chunk.size());
    }
}

Result<std::string> SignatureCheck::finish(std::span<const std::uint8_t> whole_package) {
    // Repeated here so that callers which go straight to finish, as verify_minisign does, still
    // get the clearer message about a different key.
    if (auto key = check_key(); !key) {
        return key.failure();
    }
    int verdict = 0;
    if (signature_.prehashed) {
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        // Finalising uses up the hash state, which is set up only in the constructor, so a
        // prehashed check can be finished once and takes no more chunks afterwards.
        crypto_generichash_final(&hash_, digest.data(), digest.size());
        verdict = crypto_sign_verify_detached(signature_.signature.data(), digest.data(),
                                              digest.size(), key_.key.data());
    } else {
        verdict = crypto_sign_verify_detached(signature_.signature.data(), whole_package.data(),
                                              whole_package.size(), key_.key.data());
    }
    if (verdict != 0) {
        return fail("The update signature does not match the package");
    }
    // The package signature says nothing about the comment, so the comment is verified separately
    // before it is answered.
    const auto comment = signed_comment(signature_);
    if (crypto_sign_verify_detached(signature_.global_signature.data(), comment.data(),
                                    comment.size(), key_.key.data()) != 0) {
        return fail("The update signature's trusted comment does not verify");
    }
    return signature_.trusted_comment;
}

Result<std::string> verify_minisign(std::string_view base64_key_file,
                                    std::string_view base64_signature_file,
                                    std::span<const std::uint8_t> bytes) {
    auto key = parse_minisign_public_key(base64_key_file);
    if (!key) {
        return key.failure();
    }
    auto sig = parse_minisign_signature(base64_signature_file);
    if (!sig) {
        return sig.failure();
    }
    SignatureCheck check(*key, std::move(*sig));
    // The bytes go to both calls: update reads them for a prehashed signature, finish for a legacy
    // one.
    check.update(bytes);
    return check.finish(bytes);
}

namespace {

// The value of the trusted comment's tab-separated field "<name>:", if there is one.
std::optional<std::string_view> signed_field(std::string_view trusted_comment,
                                             std::string_view name) {
    std::string_view rest = trusted_comment;
    while (true) {
        const std::size_t tab = rest.find('\t');
        const std::string_view field = rest.substr(0, tab);
        // The size test keeps the index below in range, and the colon must follow the name
        // directly: "versions:2" is no match for "version". In "file:a\tversion:1.2.3" the second
        // field gives "1.2.3". The first match wins, and its value may be empty.
        if (field.size() > name.size() && field.substr(0, name.size()) == name &&
            field[name.size()] == ':') {
            return field.substr(name.size() + 1);
        }
        if (tab == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(tab + 1);
    }
}

}  // namespace

Result<void> check_signed_platform(std::string_view trusted_comment,
                                   std::string_view expected_platform) {
    const auto signed_platform = signed_field(trusted_comment, "platform");
    if (!signed_platform) {
        return fail(
            "The update signature does not say which platform it was made for; signed updates "
            "must name their platform");
    }
    // An exact, case-sensitive comparison, so a field left empty is refused for any non-empty
    // expected platform.
    if (*signed_platform != expected_platform) {
        return fail("The package is signed for " + std::string(*signed_platform) + ", not for " +
                    std::string(expected_platform) +
                    "; the update manifest may have been altered to force a different package");
    }
    return {};
}

Result<void> check_signed_version(std::string_view trusted_comment,
                                  std::string_view announced_version) {
    const auto signed_field_value = signed_field(trusted_comment, "version");
    if (!signed_field_value) {
        return fail(
            "The update signature does not say which version it was made for; signed updates must "
            "name their version");
    }
    // Both sides are stripped alike, so a "v" on only one of them is no mismatch, and the message
    // shows both in the same form.
    const std::string_view signed_version = strip_leading_v(*signed_field_value);
    const std::string_view announced = strip_leading_v(announced_version);
    if (!same_release(signed_version, announced)) {
        return fail("The package is signed for version " + std::string(signed_version) +
                    " but the update server announced version " + std::string(announced) +
                    "; the update manifest may have been altered to force a different release");
    }
    return {};
}

}  // namespace tarnwick::update
