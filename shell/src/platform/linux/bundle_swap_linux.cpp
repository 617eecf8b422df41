// Linux backend of update/bundle_swap.h and update/privileged_install.h: renameat2
// RENAME_EXCHANGE for the atomic swap, /proc/self/exe for the running program, pkexec for
// administrator rights.
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "update/bundle_swap.h"
#include "update/privileged_install.h"

extern char** environ;

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

// pkexec's own exit codes: the prompt was dismissed, or authorisation failed or was refused.
constexpr int kPkexecDismissed = 126;
constexpr int kPkexecNotAuthorised = 127;

// 0, or the errno of opening or flushing `path`.
int flush(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return errno;
    }
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// Every file and folder of the tree at `root`, the root last; links are written with their folder.
int flush_tree(const fs::path& root) {
    std::error_code ec;
    for (fs::recursive_directory_iterator entry(root, ec), end; !ec && entry != end;
         entry.increment(ec)) {
        const fs::file_status status = entry->symlink_status(ec);
        if (!ec && (fs::is_regular_file(status) || fs::is_directory(status))) {
            if (const int flushed = flush(entry->path()); flushed != 0) {
                return flushed;
            }
        }
    }
    return ec ? ec.value() : flush(root);
}

// Freshly written files may still be only in memory when the exchange that names them is on disk:
// after a power cut the new bundle would be in place with empty files, and the old one removed by
// then. So the new tree (`a`, just unpacked) reaches the disk before the exchange, and the exchange
// before the caller removes the old copy.
int exchange_paths(const fs::path& a, const fs::path& b) {
    if (const int flushed = flush_tree(a); flushed != 0) {
        return flushed;
    }
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) != 0) {
        return errno;
    }
    // Done either way: a failure to flush the folder now cannot undo the exchange, and the system's
    // own next flush writes it.
    (void)flush(b.parent_path());
    return 0;
}

std::string trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

PathMoves native_path_moves() { return PathMoves{exchange_paths}; }

Result<fs::path> running_program_path() {
    std::error_code ec;
    fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return fail("Could not find the running program: " + ec.message());
    }
    return program;
}

ElevatedInstall default_elevated_install(const fs::path& bundle) {
    return ElevatedInstall{"/usr/bin/pkexec", bundle / "bin" / "tarnwick-hq-swap"};
}

Result<void> install_elevated(const SignedPackage& package, const fs::path& bundle,
                              const ElevatedInstall& how) {
    if (::access(how.launcher.c_str(), X_OK) != 0) {
        return fail("Installing the update needs administrator rights, but " +
                    how.launcher.string() + " is not available");
    }
    if (::access(how.helper.c_str(), X_OK) != 0) {
        return fail("Installing the update needs administrator rights, but the helper " +
                    how.helper.string() + " is missing");
    }
    // The package travels as the helper's standard input, which pkexec passes on: the helper
    // reads it once and verifies what it read, so nothing it uses can change behind it.
    const int package_fd = ::memfd_create("tarnwick-hq-update", MFD_CLOEXEC);
    if (package_fd < 0) {
        return fail("Could not start the installer helper: " +
                    std::generic_category().message(errno));
    }
    for (std::size_t written = 0; written < package.bytes.size();) {
        const ssize_t n =
            ::write(package_fd, package.bytes.data() + written, package.bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(package_fd);
            return fail("Could not start the installer helper: " +
                        std::generic_category().message(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    ::lseek(package_fd, 0, SEEK_SET);
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        ::close(package_fd);
        return fail("Could not start the installer helper: " +
                    std::generic_category().message(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, package_fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
    const std::string launcher = how.launcher.string();
    const std::string helper = how.helper.string();
    const std::string target = bundle.string();
    const std::string version(package.version);
    const std::string signature(package.signature);
    std::vector<char*> argv = {
        const_cast<char*>(launcher.c_str()),  const_cast<char*>(helper.c_str()),
        const_cast<char*>(target.c_str()),    const_cast<char*>(version.c_str()),
        const_cast<char*>(signature.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, launcher.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    ::close(package_fd);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return fail("Could not start " + launcher + ": " +
                    std::generic_category().message(spawned));
    }
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        output.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        return {};
    }
    if (WIFEXITED(status) &&
        (WEXITSTATUS(status) == kPkexecDismissed || WEXITSTATUS(status) == kPkexecNotAuthorised)) {
        return fail("Administrator rights were not granted; the update was not installed");
    }
    output = trim(std::move(output));
    if (!output.empty()) {
        return fail(output);
    }
    return fail("The installer helper failed; the update was not installed");
}

}  // namespace tarnwick::update
