// The update's libraries, loaded when an update is first checked for, downloaded or verified:
// libcurl (and with it OpenSSL, LDAP, SASL, SSH and RTMP), libarchive and libsodium. The program
// links these functions instead of the libraries; their tests and the install helper link the
// libraries themselves. A function the update starts to use is added here, or the program does
// not link.
#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/types.h>

#include "platform/linux/on_demand_libraries.h"
#include "platform/linux/on_demand_library.h"

// Hidden: the program exports its symbols (GTK's module loading asks for that), and these must
// not stand in for the libraries' own functions when the libraries call them themselves.
#pragma GCC visibility push(hidden)
#define CURL_DISABLE_TYPECHECK  // the forwarding functions are defined, not called, here
#define SODIUM_STATIC           // declares the functions without the library's visibility
#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <sodium.h>
#pragma GCC visibility pop

namespace tarnwick::platform {

// Gives the one object through which every curl function below is looked up. It is a local static,
// so it is built on the first call, under the language's own lock, and is ready even when a static
// initializer elsewhere calls a curl function. Calling this loads nothing: the library is opened
// only when `function` or `available` asks the object for its handle.
OnDemandLibrary& curl_library() {
    // The constructor keeps the pointer it is given, not a copy of the text, so the soname has to
    // stay valid as long as this object does.
    static OnDemandLibrary library(TARNWICK_SONAME_CURL);
    // By reference, since the `std::once_flag` inside cannot be copied. A second object would also
    // load and remember failures on its own.
    return library;
}

// Works as `curl_library` does, with a handle and a load-once flag of its own: when libarchive is
// missing, the curl and sodium functions still work.
OnDemandLibrary& archive_library() {
    static OnDemandLibrary library(TARNWICK_SONAME_ARCHIVE);
    return library;
}

// The same pattern for libsodium. The object never closes its handle, so the function pointers
// that the forwarding functions keep in their statics stay valid once found.
OnDemandLibrary& sodium_library() {
    static OnDemandLibrary library(TARNWICK_SONAME_SODIUM);
    return library;
}

}  // namespace tarnwick::platform

namespace {

using tarnwick::platform::archive_library;
using tarnwick::platform::curl_library;
using tarnwick::platform::sodium_library;

// The text `archive_error_string` answers with when it cannot be forwarded, so an error message
// built from it still has a reason to show. It ignores the archive it is asked about, which may be
// the null that `archive_read_new` falls back to.
constexpr const char* kNoArchiveLibrary = "libarchive cannot be loaded";

}  // namespace

// NOLINTBEGIN: definitions of the libraries' own C functions, with their own names and types

TARNWICK_ON_DEMAND(curl_library(), CURLcode, curl_global_init, CURLE_FAILED_INIT, (long flags),
                   (flags))
TARNWICK_ON_DEMAND(curl_library(), CURL*, curl_easy_init, nullptr, (void), ())
TARNWICK_ON_DEMAND(curl_library(), CURLcode, curl_easy_perform, CURLE_FAILED_INIT, (CURL * curl),
                   (curl))
TARNWICK_ON_DEMAND(curl_library(), void, curl_easy_cleanup, void(), (CURL * curl), (curl))
TARNWICK_ON_DEMAND(curl_library(), const char*, curl_easy_strerror, "libcurl cannot be loaded",
                   (CURLcode code), (code))
TARNWICK_ON_DEMAND(curl_library(), curl_slist*, curl_slist_append, nullptr,
                   (curl_slist * list, const char* data), (list, data))
TARNWICK_ON_DEMAND(curl_library(), void, curl_slist_free_all, void(), (curl_slist * list), (list))
TARNWICK_ON_DEMAND(curl_library(), void, curl_free, void(), (void* pointer), (pointer))
TARNWICK_ON_DEMAND(curl_library(), int, curl_strequal, 0, (const char* a, const char* b), (a, b))
TARNWICK_ON_DEMAND(curl_library(), curl_version_info_data*, curl_version_info, nullptr,
                   (CURLversion version), (version))
TARNWICK_ON_DEMAND(curl_library(), CURLU*, curl_url, nullptr, (void), ())
TARNWICK_ON_DEMAND(curl_library(), void, curl_url_cleanup, void(), (CURLU * url), (url))
TARNWICK_ON_DEMAND(curl_library(), CURLUcode, curl_url_get, CURLUE_OUT_OF_MEMORY,
                   (CURLU * url, CURLUPart part, char** text, unsigned int flags),
                   (url, part, text, flags))
TARNWICK_ON_DEMAND(curl_library(), CURLUcode, curl_url_set, CURLUE_OUT_OF_MEMORY,
                   (CURLU * url, CURLUPart part, const char* text, unsigned int flags),
                   (url, part, text, flags))

// The option's number says the type of its one argument, which is how curl itself reads it.
extern "C" CURLcode(curl_easy_setopt)(CURL* curl, CURLoption option, ...) {
    // Written out because TARNWICK_ON_DEMAND cannot pass on a `...`: C has no way to hand unnamed
    // arguments to another variadic function, so the value is read here with its type and passed
    // again. The look-up runs once, and a null result is kept too, so a failed load is not tried
    // again on the next call.
    static auto* const loaded =
        curl_library().function<decltype(curl_easy_setopt)>("curl_easy_setopt");
    // Before `va_start`, so this early return owes no `va_end`.
    if (loaded == nullptr) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result = CURLE_OK;
    // The option types start at rising multiples of 10000, and each test relies on the ones before
    // it having taken the lower numbers, so their order matters. CURLOPT_URL, 10002, fails this
    // test and passes the next, so its value is read as an object pointer.
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        // The caller must really pass a `long` (1L, not 1): reading an argument as another type
        // than the one passed is undefined.
        result = loaded(curl, option, va_arg(arguments, long));
    } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
        // Strings, lists and callback data all travel as an untyped pointer, null included; curl
        // gives it its real type back.
        result = loaded(curl, option, va_arg(arguments, void*));
    } else if (option < CURLOPTTYPE_OFF_T) {
        // The callback's real signature does not matter here, because the pointer is only handed
        // on and not called through this type.
        result = loaded(curl, option, va_arg(arguments, void (*)()));
    } else if (option < CURLOPTTYPE_BLOB) {
        // Kept apart from the `long` options because `curl_off_t` has 64 bits even where `long`
        // has 32; a size of 5 GB would not fit there.
        result = loaded(curl, option, va_arg(arguments, curl_off_t));
    } else {
        // Blob options take a pointer to a `curl_blob` structure, which is passed on as it is.
        result = loaded(curl, option, va_arg(arguments, void*));
    }
    // The branches store their result instead of returning it, so that each of them reaches this
    // `va_end`.
    va_end(arguments);
    return result;
}

// Every piece of information is answered through a pointer.
extern "C" CURLcode(curl_easy_getinfo)(CURL* curl, CURLINFO info, ...) {
    static auto* const loaded =
        curl_library().function<decltype(curl_easy_getinfo)>("curl_easy_getinfo");
    // Nothing is written through the caller's pointer in this case, so its variable holds an
    // answer only when the returned code is CURLE_OK.
    if (loaded == nullptr) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    // One type serves every kind of information: a `long*` for the response code or a `char**` for
    // the effective URL is passed on unchanged, and the library writes the answer through it.
    const CURLcode result = loaded(curl, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

// Without libarchive a caller gets null here, and the functions below ignore the archive they are
// given: the steps that return a status answer ARCHIVE_FATAL, `archive_errno` answers -1, the
// entry's getters null or 0, and the setters, whose fallback is `void()`, do nothing. Each
// function keeps its own pointer, so a single name the library lacks makes only that function fall
// back.
TARNWICK_ON_DEMAND(archive_library(), archive*, archive_read_new, nullptr, (void), ())
TARNWICK_ON_DEMAND(archive_library(), int, archive_read_free, ARCHIVE_FATAL, (archive * a), (a))
TARNWICK_ON_DEMAND(archive_library(), int, archive_read_support_filter_gzip, ARCHIVE_FATAL,
                   (archive * a), (a))
TARNWICK_ON_DEMAND(archive_library(), int, archive_read_support_format_tar, ARCHIVE_FATAL,
                   (archive * a), (a))
TARNWICK_ON_DEMAND(archive_library(), int, archive_read_open_memory, ARCHIVE_FATAL,
                   (archive * a, const void* buffer, size_t size), (a, buffer, size))
TARNWICK_ON_DEMAND(archive_library(), int, archive_read_next_header, ARCHIVE_FATAL,
                   (archive * a, archive_entry** entry), (a, entry))
TARNWICK_ON_DEMAND(archive_library(), int, archive_read_data_block, ARCHIVE_FATAL,
                   (archive * a, const void** buffer, size_t* size, la_int64_t* offset),
                   (a, buffer, size, offset))
TARNWICK_ON_DEMAND(archive_library(), archive*, archive_write_disk_new, nullptr, (void), ())
TARNWICK_ON_DEMAND(archive_library(), int, archive_write_disk_set_options, ARCHIVE_FATAL,
                   (archive * a, int flags), (a, flags))
TARNWICK_ON_DEMAND(archive_library(), int, archive_write_header, ARCHIVE_FATAL,
                   (archive * a, archive_entry* entry), (a, entry))
TARNWICK_ON_DEMAND(archive_library(), la_ssize_t, archive_write_data_block, ARCHIVE_FATAL,
                   (archive * a, const void* buffer, size_t size, la_int64_t offset),
                   (a, buffer, size, offset))
TARNWICK_ON_DEMAND(archive_library(), int, archive_write_finish_entry, ARCHIVE_FATAL, (archive * a),
                   (a))
TARNWICK_ON_DEMAND(archive_library(), int, archive_write_close, ARCHIVE_FATAL, (archive * a), (a))
TARNWICK_ON_DEMAND(archive_library(), int, archive_write_free, ARCHIVE_FATAL, (archive * a), (a))
TARNWICK_ON_DEMAND(archive_library(), int, archive_errno, -1, (archive * a), (a))
TARNWICK_ON_DEMAND(archive_library(), const char*, archive_error_string, kNoArchiveLibrary,
                   (archive * a), (a))
TARNWICK_ON_DEMAND(archive_library(), const char*, archive_entry_pathname, nullptr,
                   (archive_entry * entry), (entry))
TARNWICK_ON_DEMAND(archive_library(), const char*, archive_entry_hardlink, nullptr,
                   (archive_entry * entry), (entry))
TARNWICK_ON_DEMAND(archive_library(), const char*, archive_entry_symlink, nullptr,
                   (archive_entry * entry), (entry))
TARNWICK_ON_DEMAND(archive_library(), __LA_MODE_T, archive_entry_filetype, 0,
                   (archive_entry * entry), (entry))
TARNWICK_ON_DEMAND(archive_library(), __LA_MODE_T, archive_entry_perm, 0, (archive_entry * entry),
                   (entry))
TARNWICK_ON_DEMAND(archive_library(), la_int64_t, archive_entry_size, 0, (archive_entry * entry),
                   (entry))
TARNWICK_ON_DEMAND(archive_library(), void, archive_entry_set_pathname, void(),
                   (archive_entry * entry, const char* name), (entry, name))
TARNWICK_ON_DEMAND(archive_library(), void, archive_entry_set_hardlink, void(),
                   (archive_entry * entry, const char* name), (entry, name))
TARNWICK_ON_DEMAND(archive_library(), void, archive_entry_set_perm, void(),
                   (archive_entry * entry, __LA_MODE_T mode), (entry, mode))

// Without the library nothing verifies: every check fails.
TARNWICK_ON_DEMAND(sodium_library(), int, sodium_init, -1, (void), ())
TARNWICK_ON_DEMAND(sodium_library(), int, crypto_sign_verify_detached, -1,
                   (const unsigned char* signature, const unsigned char* message,
                    unsigned long long length, const unsigned char* key),
                   (signature, message, length, key))
TARNWICK_ON_DEMAND(sodium_library(), int, crypto_generichash_init, -1,
                   (crypto_generichash_state * state, const unsigned char* key, size_t key_length,
                    size_t out_length),
                   (state, key, key_length, out_length))
TARNWICK_ON_DEMAND(sodium_library(), int, crypto_generichash_update, -1,
                   (crypto_generichash_state * state, const unsigned char* in,
                    unsigned long long length),
                   (state, in, length))
TARNWICK_ON_DEMAND(sodium_library(), int, crypto_generichash_final, -1,
                   (crypto_generichash_state * state, unsigned char* out, size_t length),
                   (state, out, length))
TARNWICK_ON_DEMAND(sodium_library(), int, sodium_base642bin, -1,
                   (unsigned char* bin, size_t bin_max, const char* b64, size_t b64_length,
                    const char* ignore, size_t* bin_length, const char** b64_end, int variant),
                   (bin, bin_max, b64, b64_length, ignore, bin_length, b64_end, variant))

// NOLINTEND
