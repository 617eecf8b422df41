/*
 * Turns the JSON body of an update manifest into an UpdateManifest, or into a failure that names
 * the first problem found. The fields common to all platforms are read first; then the platform
 * keys from package_choice, tried in order, select the object that supplies the address and the
 * signature. Malformed JSON and wrong field types come back as failures, not as exceptions. The
 * address and signature are only required to be texts that are not empty; their content is not
 * examined here.
 */
#include "update/update_manifest.h"

namespace tarnwick::update {
namespace {

using nlohmann::json;

Failure invalid(const std::string& detail) { return fail("Invalid update manifest: " + detail); }

// Checks the length itself, so a caller may name a position past the end and gets false. After a
// failure `out` may hold a partial number.
bool digits(std::string_view s, std::size_t pos, std::size_t count, int& out) {
    if (pos + count > s.size()) {
        return false;
    }
    out = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// `month` must already be known to lie in 1 to 12, as it indexes the table. Century years are leap
// only when divisible by 400: February has 28 days in 1900 and 29 in 2000.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads an optional text field; null counts as absent, any other non-text type is an error.
Result<std::optional<std::string>> optional_text(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return std::optional<std::string>{};
    }
    if (!it->is_string()) {
        return invalid(std::string("\"") + key + "\" is not a text");
    }
    return std::optional<std::string>{it->get<std::string>()};
}

Result<std::string> required_text(const json& object, const char* key, const std::string& where) {
    auto value = optional_text(object, key);
    if (!value) {
        return value.failure();
    }
    // An empty text is reported just like a missing or null field.
    if (!value->has_value() || (*value)->empty()) {
        return invalid("no \"" + std::string(key) + "\"" + where);
    }
    return **value;
}

}  // namespace

bool is_rfc3339_date_time(std::string_view s) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // The shortest valid form, "2024-01-31T10:20:30Z", has 20 characters; once that length is
    // established, every fixed index up to s[19] is in range.
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) ||
        s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
        !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
        !digits(s, 17, 2, second)) {
        return false;
    }
    // The month is tested before days_in_month uses it. Second 60 is let through for leap seconds.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 60) {
        return false;
    }
    std::size_t pos = 19;
    if (s[pos] == '.') {
        const std::size_t start = ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            ++pos;
        }
        // A dot needs at least one digit after it.
        if (pos == start) {
            return false;
        }
    }
    if (pos < s.size() && (s[pos] == 'Z' || s[pos] == 'z')) {
        return pos + 1 == s.size();
    }
    int offset_hour = 0, offset_minute = 0;
    // A numeric offset such as "+02:00" is exactly six characters. That length is tested first
    // because `pos` may have reached the end after a fraction, as in "2024-01-31T10:20:30.5",
    // which is refused for having no zone.
    return pos + 6 == s.size() && (s[pos] == '+' || s[pos] == '-') &&
           digits(s, pos + 1, 2, offset_hour) && s[pos + 3] == ':' &&
           digits(s, pos + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

PackageChoice package_choice(std::string_view target, std::string_view arch,
                             std::string_view bundle_type) {
    std::string base = std::string(target) + "-" + std::string(arch);
    // For "linux", "x86_64" and "app" the keys are "linux-x86_64-app", then "linux-x86_64", and
    // the top level may serve too. For "deb" there is only "linux-x86_64-deb", so a package listed
    // without its type is never taken for a deb.
    PackageChoice choice{{base + "-" + std::string(bundle_type)}, bundle_type == "app"};
    if (choice.top_level) {
        choice.platform_keys.push_back(std::move(base));
    }
    return choice;
}

Result<UpdateManifest> parse_update_manifest(std::string_view body, const PackageChoice& choice) {
    const std::vector<std::string>& platform_keys = choice.platform_keys;
    json raw = json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (raw.is_discarded()) {
        return invalid("not JSON");
    }
    if (!raw.is_object()) {
        return invalid("not a JSON object");
    }

    UpdateManifest manifest;
    auto version = required_text(raw, "version", "");
    if (!version) {
        return version.failure();
    }
    // The manifest keeps the stripped version, while the failure below quotes the text as it was
    // received.
    manifest.version = std::string(strip_leading_v(*version));
    auto semver = parse_semver(manifest.version);
    if (!semver) {
        return invalid("\"" + *version + "\" is not a semantic version");
    }
    manifest.semver = std::move(*semver);

    auto notes = optional_text(raw, "notes");
    if (!notes) {
        return notes.failure();
    }
    manifest.notes = std::move(*notes);

    auto pub_date = optional_text(raw, "pub_date");
    if (!pub_date) {
        return pub_date.failure();
    }
    if (pub_date->has_value() && !is_rfc3339_date_time(**pub_date)) {
        return invalid("\"pub_date\" is not a date-time: " + **pub_date);
    }
    manifest.pub_date = std::move(*pub_date);

    // Without a "platforms" field the address and signature are read from the top level, provided
    // the choice allows that.
    const json* entry = &raw;
    std::string where;
    auto platforms = raw.find("platforms");
    const bool listed = platforms != raw.end() && !platforms->is_null();
    // Once platforms are listed, the top level no longer serves as a fallback. A choice that
    // excludes the top level also enters here when none are listed; the loop then has no keys to
    // try and the failure below follows.
    if (listed || !choice.top_level) {
        if (listed && !platforms->is_object()) {
            return invalid("\"platforms\" is not an object");
        }
        entry = nullptr;
        for (const std::string& key : listed ? platform_keys : std::vector<std::string>{}) {
            if (auto found = platforms->find(key); found != platforms->end()) {
                if (!found->is_object()) {
                    return invalid("platform \"" + key + "\" is not an object");
                }
                // The first key present is final: if its entry lacks an address or signature,
                // parsing fails and later keys are not tried.
                entry = &*found;
                where = " for platform \"" + key + "\"";
                break;
            }
        }
        if (entry == nullptr) {
            std::string names;
            for (const std::string& key : platform_keys) {
                names += (names.empty() ? "" : " or ") + key;
            }
            return fail("The update manifest offers no package for " + names);
        }
    }
    auto url = required_text(*entry, "url", where);
    if (!url) {
        return url.failure();
    }
    auto signature = required_text(*entry, "signature", where);
    if (!signature) {
        return signature.failure();
    }
    manifest.url = std::move(*url);
    manifest.signature = std::move(*signature);
    // `entry` points into `raw`, so `raw` may be moved away only after the address and signature
    // have been read.
    manifest.raw = std::move(raw);
    return manifest;
}

}  // namespace tarnwick::update
