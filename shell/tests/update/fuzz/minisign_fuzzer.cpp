// libFuzzer target: any signature text from a manifest is refused with a text or parsed; a parsed
// one is checked against a fixed key and package without crashing and never verifies, since the
// fuzzer cannot sign with the key. The trusted comment rule runs on every input too.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/minisign.h"

namespace {

// A throwaway public key; its secret half was discarded, so nothing can verify against it.
constexpr std::string_view kPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgM0YzQTA4RkVBNzJCODY5ClJXUnB1SExxajZEekF6"
    "YmNZTlV1c1h0cmpSOVFscUhtaFluaHlUYkQ3WGlxZUt0V2JrTjRibjY2Cg==";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const auto key = tarnwick::update::parse_minisign_public_key(kPublicKey);
    if (!key.ok()) std::abort();
    auto signature = tarnwick::update::parse_minisign_signature(input);
    if (signature.ok()) {
        tarnwick::update::SignatureCheck check(key.value(), std::move(signature.value()));
        check.update({data, size});
        if (check.finish({data, size}).ok()) std::abort();
    }
    static_cast<void>(tarnwick::update::parse_minisign_public_key(input));
    static_cast<void>(tarnwick::update::check_signed_version(input, "1.0.1"));
    return 0;
}
