// Linux backend of update/package_database.h: dpkg-query, dpkg-deb and dpkg run as child
// processes through run_tool (child_process.h), by absolute path and with a time limit.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/linux/child_process.h"
#include "update/package_database.h"
#include "update/startup_check.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDpkg = "/usr/bin/dpkg";
constexpr const char* kDpkgDeb = "/usr/bin/dpkg-deb";
constexpr const char* kDpkgQuery = "/usr/bin/dpkg-query";
// dpkg-query's exit status when no package owns the path.
constexpr int kNotFound = 1;

// dpkg's --root, left out for the system's own database.
std::vector<std::string> with_root(std::vector<std::string> argv, const PackageDatabase& database) {
    if (database.root != database.root.root_path()) {
        argv.insert(argv.begin() + 1, "--root=" + database.root.string());
    }
    return argv;
}

// The owners of every line of a dpkg-query -S listing whose path is the same file as `file`:
// "pkg: /path", "pkg1, pkg2: /path" or "pkg:amd64: /path"; diversion lines name no owner. The
// path is the one dpkg recorded, which may lead through a symbolic link (/opt moved to another
// disk) to the file the program runs as: the same file counts, whatever the way to it.
std::optional<std::string> owners_of_file(std::string_view listing, const fs::path& file,
                                          const PackageDatabase& database) {
    std::vector<std::string> owners;
    while (!listing.empty()) {
        const std::size_t end = listing.find('\n');
        const std::string_view line = listing.substr(0, end);
        listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
        const std::size_t separator = line.find(": /");
        if (separator == std::string_view::npos || line.starts_with("diversion by ") ||
            line.starts_with("local diversion")) {
            continue;
        }
        const fs::path listed(line.substr(separator + 2));
        std::error_code ec;
        if (!fs::equivalent(database.root / listed.relative_path(), file, ec) || ec) {
            continue;
        }
        std::string_view names = line.substr(0, separator);
        while (!names.empty()) {
            const std::size_t comma = names.find(", ");
            const std::string_view qualified = names.substr(0, comma);
            std::string name(qualified.substr(0, qualified.find(':')));
            if (std::ranges::find(owners, name) == owners.end()) {
                owners.push_back(std::move(name));
            }
            names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
        }
    }
    if (owners.empty()) {
        return std::nullopt;
    }
    std::string joined = owners.front();
    for (std::size_t i = 1; i < owners.size(); ++i) {
        joined += ", " + owners[i];
    }
    return joined;
}

// "Package: x\nVersion: y\n" as dpkg-deb -f prints the fields asked for.
std::string control_field(std::string_view fields, std::string_view name) {
    const std::string prefix = std::string(name) + ": ";
    while (!fields.empty()) {
        const std::size_t end = fields.find('\n');
        const std::string_view line = fields.substr(0, end);
        fields = end == std::string_view::npos ? std::string_view() : fields.substr(end + 1);
        if (line.starts_with(prefix)) {
            return std::string(line.substr(prefix.size()));
        }
    }
    return {};
}

Result<void> write_private_file(const fs::path& file, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return fail("Could not prepare the update package: " +
                    std::generic_category().message(errno));
    }
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            const int error = errno;
            ::close(fd);
            return fail("Could not prepare the update package: " +
                        std::generic_category().message(error));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) {
        return fail("Could not prepare the update package: " +
                    std::generic_category().message(errno));
    }
    return {};
}

// The .deb must be the helper's own package at exactly the version whose signature was checked:
// dpkg installs whatever package a file holds.
Result<void> check_package_fields(const fs::path& deb, const SignedPackage& package,
                                  const HelperIdentity& helper, const PackageDatabase& database) {
    auto fields =
        run_tool({kDpkgDeb, "-f", deb.string(), "Package", "Version"}, database.query_time_limit);
    if (!fields) {
        return fields.failure();
    }
    if (fields->status != 0) {
        return fail("The update package is not a Debian package: " + trimmed(fields->output));
    }
    const std::string name = control_field(fields->output, "Package");
    if (name != helper.package_name) {
        return fail("The update package holds the package \"" + name + "\", not " +
                    std::string(helper.package_name));
    }
    const std::string version = control_field(fields->output, "Version");
    if (version != package.version) {
        return fail("The update package holds version \"" + version + "\" of " + name +
                    ", not the announced " + std::string(package.version));
    }
    return {};
}

// The program the package brings, run from a copy of the package's files before dpkg replaces
// the installed ones: dpkg would install a release that cannot start here just the same. The copy
// is removed again before dpkg runs, so dpkg has the room it took.
Result<void> check_packaged_program_starts(const fs::path& deb, const fs::path& staging,
                                           const fs::path& bundle, const SignedPackage& package,
                                           const HelperIdentity& helper,
                                           const PackageDatabase& database) {
    const fs::path unpacked = staging / "unpacked";
    auto checked = [&]() -> Result<void> {
        auto extracted = run_tool({kDpkgDeb, "-x", deb.string(), unpacked.string()},
                                  database.install_time_limit);
        if (!extracted) {
            return extracted.failure();
        }
        if (extracted->status != 0) {
            return fail("Could not unpack the update package to check it: " +
                        trimmed(extracted->output));
        }
        // The bundle below whichever folder the package puts it in (/opt), as dpkg will install
        // it. A link is never followed: it could lead out of the copy to the installed program.
        std::error_code ec;
        for (fs::recursive_directory_iterator it(unpacked, ec), end; !ec && it != end;
             it.increment(ec)) {
            const fs::path& path = it->path();
            if (path.filename() == helper.program_name && path.parent_path().filename() == "bin" &&
                path.parent_path().parent_path().filename() == bundle.filename() &&
                fs::is_regular_file(it->symlink_status(ec))) {
                return check_program_starts(path, package.version);
            }
        }
        return fail("The update package holds no program " + bundle.filename().string() + "/bin/" +
                    std::string(helper.program_name));
    }();
    std::error_code ignored;
    fs::remove_all(unpacked, ignored);
    return checked;
}

// Where a verified package is kept when dpkg was left needing it again; the sweep of a stopped
// run's staging leaves it alone, the next successful install removes it.
fs::path repair_folder(const fs::path& bundle) {
    return bundle.parent_path() / ("." + bundle.filename().string() + ".repair");
}

enum class PackageState {
    kInstalledNew,    // the update is installed after all
    kConsistent,      // dpkg put the installed version back
    kNeedsConfigure,  // unpacked, not configured: a dependency or a script is missing
    kNeedsReinstall,  // half unpacked: only the package itself repairs it
    kUnknown,
};

struct Repair {
    PackageState state = PackageState::kUnknown;
    std::string advice;  // the exact command that repairs what is left
};

// dpkg's three-letter state ("ii ", "iU ", "iHR") and the version it lists, or nothing when the
// database cannot be read.
std::optional<std::pair<std::string, std::string>> package_status(std::string_view name,
                                                                  const PackageDatabase& database) {
    auto query = run_tool(
        with_root({kDpkgQuery, "-W", "-f=${db:Status-Abbrev}|${Version}", std::string(name)},
                  database),
        database.query_time_limit);
    if (!query || query->status != 0) {
        return std::nullopt;
    }
    const std::size_t bar = query->output.find('|');
    if (bar == std::string::npos) {
        return std::nullopt;
    }
    return std::pair{query->output.substr(0, bar), trimmed(query->output.substr(bar + 1))};
}

std::string root_option(const PackageDatabase& database) {
    return database.root == database.root.root_path() ? "" : " --root=" + database.root.string();
}

// After dpkg -i failed (or was stopped): dpkg's database must not stay half way because of this
// run. What dpkg was doing is done once more (configure what it unpacked, or install the same
// verified file again over a half-unpacked one); what still is not whole is named with the exact
// command that repairs it.
Repair repair_package_state(const fs::path& deb, const fs::path& bundle,
                            const SignedPackage& package, const HelperIdentity& helper,
                            const PackageDatabase& database, int update_lock) {
    for (int attempt = 0;; ++attempt) {
        const auto status = package_status(helper.package_name, database);
        if (!status) {
            return {PackageState::kUnknown,
                    "dpkg's database could not be read afterwards; run: sudo dpkg" +
                        root_option(database) + " --audit"};
        }
        const std::string& state = status->first;
        if (state == "ii ") {
            return {status->second == package.version ? PackageState::kInstalledNew
                                                      : PackageState::kConsistent,
                    {}};
        }
        const bool half_unpacked =
            state.size() < 3 || state[2] == 'R' ||
            (state[1] != 'U' && state[1] != 'F' && state[1] != 'W' && state[1] != 't');
        if (attempt > 0) {
            const std::string package_name(helper.package_name);
            if (half_unpacked) {
                return {PackageState::kNeedsReinstall,
                        "dpkg left " + package_name +
                            " half-installed; to repair it, run: sudo dpkg" +
                            root_option(database) + " -i " +
                            (repair_folder(bundle) / deb.filename()).string()};
            }
            return {PackageState::kNeedsConfigure,
                    "dpkg left " + package_name +
                        " unpacked but not configured; once the cause above is fixed, run: sudo "
                        "dpkg" +
                        root_option(database) + " --configure " + package_name};
        }
        const std::vector<std::string> again =
            half_unpacked
                ? std::vector<std::string>{kDpkg, "-i", deb.string()}
                : std::vector<std::string>{kDpkg, "--configure", std::string(helper.package_name)};
        static_cast<void>(run_tool(with_root(again, database), database.install_time_limit, nullptr,
                                   update_lock));
    }
}

}  // namespace

Result<std::optional<std::string>> owning_package(const fs::path& file,
                                                  const PackageDatabase& database) {
    // dpkg knows a file only by the path it was installed under, which need not be the path the
    // program finds itself at: it is asked for every path ending like this one, and the answer
    // is read for the same file.
    const std::string pattern =
        "*/" + file.parent_path().filename().string() + "/" + file.filename().string();
    int spawn_error = 0;
    auto query = run_tool(with_root({kDpkgQuery, "-S", pattern}, database),
                          database.query_time_limit, &spawn_error);
    if (!query) {
        if (spawn_error == ENOENT) {
            return std::optional<std::string>{};
        }
        return query.failure();
    }
    auto owner = owners_of_file(query->output, file, database);
    if (query->status != 0 && (query->status != kNotFound || owner)) {
        return fail("Could not ask dpkg which package installed " + file.string() + ": " +
                    trimmed(query->output));
    }
    return owner;
}

Result<void> install_signed_debian_package(const SignedPackage& package,
                                           const HelperIdentity& helper, const fs::path& bundle,
                                           const PackageDatabase& database, int update_lock) {
    if (auto checked = check_signed_package(package, helper, "deb"); !checked) {
        return checked;
    }
    // Only this process can enter the folder, so the file dpkg installs is the one verified.
    auto staging = make_staging_folder(bundle);
    if (!staging) {
        return staging.failure();
    }
    const fs::path deb = *staging / "update.deb";
    bool keep_for_repair = false;
    auto installed = [&]() -> Result<void> {
        if (auto written = write_private_file(deb, package.bytes); !written) {
            return written;
        }
        if (auto fields = check_package_fields(deb, package, helper, database); !fields) {
            return fields;
        }
        if (auto starts =
                check_packaged_program_starts(deb, *staging, bundle, package, helper, database);
            !starts) {
            return starts;
        }
        const auto install = with_root({kDpkg, "-i", deb.string()}, database);
        auto run = run_tool(install, database.install_time_limit, nullptr, update_lock);
        if (run && run->status == -1) {
            // Stopped by a signal, not failed: what it was doing is done once more from the start.
            run = run_tool(install, database.install_time_limit, nullptr, update_lock);
        }
        if (run && run->status == 0) {
            return {};
        }
        const std::string failure =
            run ? "dpkg could not install the update: " + trimmed(run->output) : run.error();
        auto repaired = repair_package_state(deb, bundle, package, helper, database, update_lock);
        if (repaired.state == PackageState::kInstalledNew) {
            return {};
        }
        if (repaired.state == PackageState::kConsistent) {
            return fail(failure);
        }
        keep_for_repair = repaired.state == PackageState::kNeedsReinstall;
        return fail(failure + "\n" + repaired.advice);
    }();
    std::error_code ignored;
    if (keep_for_repair) {
        // The verified package stays where the repair command names it; the next successful run
        // removes it.
        const fs::path kept = repair_folder(bundle);
        fs::remove_all(kept, ignored);
        fs::rename(*staging, kept, ignored);
        if (!ignored) {
            return installed;
        }
    }
    fs::remove_all(*staging, ignored);
    if (installed) {
        fs::remove_all(repair_folder(bundle), ignored);
    }
    return installed;
}

}  // namespace tarnwick::update
