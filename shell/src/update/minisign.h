// minisign public keys and signatures (the "Ed" legacy and the prehashed "ED" algorithms) checked
// with libsodium, plus the signed-version rule for update packages. A SignatureCheck is fed by one
// thread at a time (the download's); the free functions are pure.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "util/result.h"

namespace tarnwick::update {

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the file
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// `base64_key_file`: Base64 of the whole key file (comment line, then the key line).
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view base64_key_file);

// `base64_signature_file`: Base64 of the whole .minisig text, as update manifests carry it.
Result<MinisignSignature> parse_minisign_signature(std::string_view base64_signature_file);

// Upper-case hex of the little-endian key id without leading zeros, as minisign prints it.
std::string key_id_hex(const std::array<std::uint8_t, 8>& key_id);

// Verifies a package while it arrives: prehashed signatures hash each chunk as it comes, so the
// package is never read twice; legacy signatures need the whole package once it is complete.
class SignatureCheck {
  public:
    SignatureCheck(MinisignPublicKey key, MinisignSignature signature);
    SignatureCheck(const SignatureCheck&) = delete;
    SignatureCheck& operator=(const SignatureCheck&) = delete;

    // Fails early, before any byte is fetched, when the signature names another key.
    Result<void> check_key() const;
    void update(std::span<const std::uint8_t> chunk);
    // `whole_package` is only read for legacy signatures. Answers the verified trusted comment.
    Result<std::string> finish(std::span<const std::uint8_t> whole_package);

    const MinisignSignature& signature() const { return signature_; }

  private:
    MinisignPublicKey key_;
    MinisignSignature signature_;
    crypto_generichash_state hash_{};
};

// One-shot verification of complete bytes; answers the verified trusted comment.
Result<std::string> verify_minisign(std::string_view base64_key_file,
                                    std::string_view base64_signature_file,
                                    std::span<const std::uint8_t> bytes);

// The trusted comment's tab-separated "version:" field must name the announced version (leading
// "v"s and build metadata aside), so a manifest cannot pass off a validly signed other release.
Result<void> check_signed_version(std::string_view trusted_comment,
                                  std::string_view announced_version);

// The trusted comment's "platform:" field must name exactly the kind of package the caller
// installs, "<target>-<arch>-<bundle type>" ("linux-x86_64-deb"): a validly signed package of
// another architecture, or a bundle where dpkg's package belongs, would install a program that
// cannot run or a tree dpkg does not know.
Result<void> check_signed_platform(std::string_view trusted_comment,
                                   std::string_view expected_platform);

}  // namespace tarnwick::update
