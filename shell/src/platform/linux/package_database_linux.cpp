// Linux backend of update/package_database.h: dpkg-query, dpkg-deb and dpkg run as child
// processes. They get no shell, no environment of the caller (whoever started the helper through
// pkexec chooses none of dpkg's variables, such as DPKG_ADMINDIR), no terminal to prompt on, and
// a time limit after which their whole process group is killed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "update/package_database.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kDpkg = "/usr/bin/dpkg";
constexpr const char* kDpkgDeb = "/usr/bin/dpkg-deb";
constexpr const char* kDpkgQuery = "/usr/bin/dpkg-query";
// What is kept of a tool's output: enough for the failure text, never the helper's memory.
constexpr std::size_t kMaxOutputBytes = std::size_t{1} << 13;
// dpkg-query's exit status when no package owns the path.
constexpr int kNotFound = 1;

struct ToolRun {
    int status = -1;  // the exit status, or -1 when the tool did not exit by itself
    std::string output;
};

// Output beyond the limit keeps its end, where dpkg says what went wrong.
void keep_output(std::string& output, std::string_view more) {
    output.append(more);
    if (output.size() > kMaxOutputBytes) {
        output.erase(0, output.size() - kMaxOutputBytes);
    }
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// Standard output and standard error together, read until the tool closes them or the time is
// up. A tool that is missing fails with ENOENT, so callers can tell "no dpkg here".
Result<ToolRun> run_tool(const std::vector<std::string>& argv, std::chrono::seconds limit,
                         int* spawn_error = nullptr) {
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return fail("Could not start " + argv.front() + ": " +
                    std::generic_category().message(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so a tool that runs out of time is stopped with everything it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // dpkg needs ldconfig and its other tools from the system folders, and nothing else.
    char path_variable[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char locale_variable[] = "LC_ALL=C";
    char* environment[] = {path_variable, locale_variable, nullptr};
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, args.front(), &actions, &attributes, args.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        if (spawn_error != nullptr) {
            *spawn_error = spawned;
        }
        return fail("Could not start " + argv.front() + ": " +
                    std::generic_category().message(spawned));
    }

    ToolRun run;
    const auto deadline = Clock::now() + limit;
    bool timed_out = false;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd ready{pipe_fds[0], POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            timed_out = polled == 0;
            break;
        }
        const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        keep_output(run.output, std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    ::close(pipe_fds[0]);
    if (timed_out) {
        ::kill(-pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timed_out) {
        return fail(argv.front() + " did not finish within " + std::to_string(limit.count()) +
                    " seconds and was stopped");
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// dpkg's --root, left out for the system's own database.
std::vector<std::string> with_root(std::vector<std::string> argv, const PackageDatabase& database) {
    if (database.root != database.root.root_path()) {
        argv.insert(argv.begin() + 1, "--root=" + database.root.string());
    }
    return argv;
}

// "pkg: /path", "pkg1, pkg2: /path" or "pkg:amd64: /path"; diversion lines name no owner.
std::optional<std::string> owner_in_listing(std::string_view listing, std::string_view path) {
    const std::string suffix = ": " + std::string(path);
    while (!listing.empty()) {
        const std::size_t end = listing.find('\n');
        const std::string_view line = listing.substr(0, end);
        listing = end == std::string_view::npos ? std::string_view() : listing.substr(end + 1);
        if (!line.ends_with(suffix) || line.starts_with("diversion by ") ||
            line.starts_with("local diversion")) {
            continue;
        }
        std::string owners;
        std::string_view names = line.substr(0, line.size() - suffix.size());
        while (!names.empty()) {
            const std::size_t comma = names.find(", ");
            std::string_view name = names.substr(0, comma);
            name = name.substr(0, name.find(':'));
            owners += (owners.empty() ? "" : ", ") + std::string(name);
            names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
        }
        return owners;
    }
    return std::nullopt;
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

}  // namespace

Result<std::optional<std::string>> owning_package(const fs::path& file,
                                                  const PackageDatabase& database) {
    // dpkg lists paths as seen from its root; the file is named as seen from ours.
    const fs::path listed = fs::path("/") / file.lexically_relative(database.root);
    int spawn_error = 0;
    auto query = run_tool(with_root({kDpkgQuery, "-S", listed.string()}, database),
                          database.query_time_limit, &spawn_error);
    if (!query) {
        if (spawn_error == ENOENT) {
            return std::optional<std::string>{};
        }
        return query.failure();
    }
    // dpkg-query takes the path for a pattern, which may match other paths: only the line that
    // names exactly this one counts.
    auto owner = owner_in_listing(query->output, listed.string());
    if (query->status != 0 && (query->status != kNotFound || owner)) {
        return fail("Could not ask dpkg which package installed " + listed.string() + ": " +
                    trimmed(query->output));
    }
    return owner;
}

Result<void> install_signed_debian_package(const SignedPackage& package,
                                           const HelperIdentity& helper, const fs::path& bundle,
                                           const PackageDatabase& database) {
    if (auto checked = check_signed_package(package, helper); !checked) {
        return checked;
    }
    // Only this process can enter the folder, so the file dpkg installs is the one verified.
    auto staging = make_staging_folder(bundle);
    if (!staging) {
        return staging.failure();
    }
    const fs::path deb = *staging / "update.deb";
    auto installed = [&]() -> Result<void> {
        if (auto written = write_private_file(deb, package.bytes); !written) {
            return written;
        }
        if (auto fields = check_package_fields(deb, package, helper, database); !fields) {
            return fields;
        }
        auto run =
            run_tool(with_root({kDpkg, "-i", deb.string()}, database), database.install_time_limit);
        if (!run) {
            return run.failure();
        }
        if (run->status != 0) {
            return fail("dpkg could not install the update: " + trimmed(run->output));
        }
        return {};
    }();
    std::error_code ignored;
    fs::remove_all(*staging, ignored);
    return installed;
}

}  // namespace tarnwick::update
