// The update endpoint's address: placeholder substitution and the HTTPS-only rule. Pure functions.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick::update {

struct EndpointValues {
    std::string current_version;  // "1.0.0"
    std::string target;           // "linux"
    std::string arch;             // "x86_64"
    std::string bundle_type;      // "app"
};

// The operating system and processor names of this build, as update manifests spell them.
constexpr const char* native_target() {
#if defined(__APPLE__)
    return "darwin";
#elif defined(_WIN32)
    return "windows";
#else
    return "linux";
#endif
}

constexpr const char* native_arch() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
    return "i686";
#elif defined(__arm__)
    return "armv7";
#else
    return "unknown";
#endif
}

// Replaces "{{current_version}}", "{{target}}", "{{arch}}" and "{{bundle_type}}", written plainly
// or percent-encoded ("%7B%7Btarget%7D%7D", either hex case), with their values.
std::string substitute_placeholders(std::string_view endpoint, const EndpointValues& values);

// True for an absolute https:// address with a host; the scheme is matched case-insensitively.
bool is_https_url(std::string_view url);

// The host of an absolute address, lower case (IPv6 in brackets); empty when there is none.
std::string url_host(std::string_view url);

}  // namespace tarnwick::update
