// Linux backend of update/privileged_install.h, the helper's side: staging that only the helper
// can write and the checks before the swap, on POSIX owners and modes.
#include <fcntl.h>
#include <linux/close_range.h>
#include <signal.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "update/bundle_install.h"
#include "update/minisign.h"
#include "update/package_unpack.h"
#include "update/privileged_install.h"
#include "update/semver.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kWritableByOthers = S_IWGRP | S_IWOTH;

Result<void> check_newer(std::string_view offered, std::string_view installed) {
    const auto next = parse_semver(strip_leading_v(offered));
    const auto current = parse_semver(strip_leading_v(installed));
    if (!next || !current || std::is_lteq(compare_precedence(*next, *current))) {
        return fail("The update package holds version " + std::string(offered) +
                    ", which is not newer than the installed " + std::string(installed));
    }
    if (!offered_over(*next, *current)) {
        return fail("The update package holds the pre-release " + std::string(offered) +
                    ", which replaces only a pre-release, not the installed " +
                    std::string(installed));
    }
    return {};
}

void hash_bytes(crypto_generichash_state& state, std::string_view bytes) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size());
}

// A digest of everything an installed bundle is made of: names, types, modes, link targets and
// file contents. It also refuses a tree that anyone but this process's user owns or can write.
Result<std::array<std::uint8_t, 32>> tree_digest(const fs::path& root) {
    std::vector<fs::path> names{fs::path()};
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().lexically_relative(root));
    }
    if (ec) {
        return fail("Could not read the staged update: " + ec.message());
    }
    std::ranges::sort(names);

    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 32);
    const uid_t owner = ::geteuid();
    for (const fs::path& name : names) {
        const fs::path path = root / name;
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            return fail("Could not read the staged update: " +
                        std::generic_category().message(errno));
        }
        if (info.st_uid != owner ||
            (!S_ISLNK(info.st_mode) && (info.st_mode & kWritableByOthers))) {
            return fail("The staged update can be changed by another user: " + name.string());
        }
        hash_bytes(state, name.string());
        const std::string mode = std::to_string(info.st_mode);
        hash_bytes(state, std::string_view(mode.c_str(), mode.size() + 1));
        if (S_ISLNK(info.st_mode)) {
            hash_bytes(state, fs::read_symlink(path, ec).string());
        } else if (S_ISREG(info.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            std::vector<char> block(std::size_t{1} << 16);
            while (in.read(block.data(), static_cast<std::streamsize>(block.size())) ||
                   in.gcount() > 0) {
                hash_bytes(state,
                           std::string_view(block.data(), static_cast<std::size_t>(in.gcount())));
            }
            if (in.bad()) {
                return fail("Could not read the staged update: " + name.string());
            }
        }
        hash_bytes(state, std::string_view("\0", 1));
    }
    std::array<std::uint8_t, 32> digest{};
    crypto_generichash_final(&state, digest.data(), digest.size());
    return digest;
}

struct Limit {
    int resource;
    rlim_t soft;
    rlim_t hard;
    // A limit that stops dpkg half way when it is reached (a signal that kills it): the run is
    // refused when it cannot be lifted.
    bool required;
};

// Generous where a caller's lower value could stop dpkg half way, the usual defaults otherwise.
constexpr Limit kLimits[] = {
    {RLIMIT_CPU, RLIM_INFINITY, RLIM_INFINITY, true},
    {RLIMIT_FSIZE, RLIM_INFINITY, RLIM_INFINITY, true},
    {RLIMIT_DATA, RLIM_INFINITY, RLIM_INFINITY, false},
    {RLIMIT_AS, RLIM_INFINITY, RLIM_INFINITY, false},
    {RLIMIT_RSS, RLIM_INFINITY, RLIM_INFINITY, false},
    {RLIMIT_NPROC, RLIM_INFINITY, RLIM_INFINITY, false},
    {RLIMIT_LOCKS, RLIM_INFINITY, RLIM_INFINITY, false},
    {RLIMIT_RTTIME, RLIM_INFINITY, RLIM_INFINITY, false},
    {RLIMIT_STACK, rlim_t{8} << 20, RLIM_INFINITY, false},
    {RLIMIT_NOFILE, 1024, 4096, false},
    {RLIMIT_MEMLOCK, rlim_t{8} << 20, rlim_t{8} << 20, false},
    // A root process leaves no core file for its caller to read.
    {RLIMIT_CORE, 0, 0, false},
};

Result<void> lift_limits() {
    for (const Limit& limit : kLimits) {
        rlimit now{};
        if (::getrlimit(limit.resource, &now) != 0) {
            continue;
        }
        // A hard limit is only ever raised here: lowering it could not be undone. The core size
        // is the exception, lowered on purpose.
        rlimit wanted{limit.soft, limit.resource == RLIMIT_CORE
                                      ? limit.hard
                                      : std::max(limit.hard, now.rlim_max)};
        if (::setrlimit(limit.resource, &wanted) == 0) {
            continue;
        }
        // Without the right to raise a hard limit (CAP_SYS_RESOURCE), as far as it goes.
        const rlimit reachable{std::min(limit.soft, now.rlim_max), now.rlim_max};
        static_cast<void>(::setrlimit(limit.resource, &reachable));
        if (limit.required && reachable.rlim_cur < limit.soft) {
            return fail(
                "The installer helper was started under a limit on " +
                std::string(limit.resource == RLIMIT_FSIZE ? "file sizes" : "processor time") +
                " that it cannot lift; nothing was changed");
        }
    }
    return {};
}

// The kernel's own sigaction: the C library refuses the signals it keeps for itself (32, 33),
// which a caller may still have left ignored.
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    std::uint64_t mask;
};

void reset_signals() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal == SIGKILL || signal == SIGSTOP) {
            continue;
        }
        const KernelSigaction action{signal == SIGPIPE ? SIG_IGN : SIG_DFL, 0, nullptr, 0};
        static_cast<void>(
            ::syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask));
    }
}

// A session of its own, away from the caller's terminal. A process that leads its group (started
// from a shell as a job) cannot start one; it hands the run to a child and waits for it, deaf to
// the terminal's signals, so its caller still learns the outcome.
Result<void> leave_caller_session() {
    if (::setsid() >= 0) {
        return {};
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return fail("The installer helper could not leave its caller's session: " +
                    std::generic_category().message(errno));
    }
    if (child == 0) {
        if (::setsid() < 0) {
            std::_Exit(1);
        }
        return {};
    }
    for (const int signal : {SIGINT, SIGQUIT, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU}) {
        ::signal(signal, SIG_IGN);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            std::_Exit(1);
        }
    }
    std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
}

fs::path staging_beside(const fs::path& bundle) {
    std::random_device random;
    return bundle.parent_path() / ("." + bundle.filename().string() + ".new-" +
                                   std::to_string(random()) + std::to_string(random()));
}

}  // namespace

Result<void> take_over_process_state() {
    reset_signals();
    if (auto limits = lift_limits(); !limits) {
        return limits;
    }
    if (auto session = leave_caller_session(); !session) {
        return session;
    }
    if (::chdir("/") != 0) {
        return fail("The installer helper could not leave its caller's working folder");
    }
    // Nothing the caller left open reaches dpkg or its scripts.
    static_cast<void>(::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC));
    return {};
}

Result<int> acquire_update_lock(const fs::path& bundle) {
    // The folder holding the bundle, not the bundle, which the run exchanges for another.
    const int folder = ::open(bundle.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return fail("Could not lock the folder " + bundle.parent_path().string() + ": " +
                    std::generic_category().message(errno));
    }
    if (::flock(folder, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(folder);
        if (error == EWOULDBLOCK) {
            return fail("Another installation into " + bundle.string() +
                        " is still running; nothing was changed");
        }
        return fail("Could not lock the folder " + bundle.parent_path().string() + ": " +
                    std::generic_category().message(error));
    }
    return folder;
}

Result<fs::path> bundle_of_helper(const fs::path& helper) {
    auto location = locate_bundle(helper);
    if (!location) {
        return location.failure();
    }
    return location->bundle;
}

Result<void> check_bundle_parents(const fs::path& bundle) {
    const uid_t self = ::geteuid();
    for (fs::path folder = bundle.parent_path();; folder = folder.parent_path()) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0) {
            return fail("Could not check the folder " + folder.string() + ": " +
                        std::generic_category().message(errno));
        }
        if (!S_ISDIR(info.st_mode) || (info.st_uid != 0 && info.st_uid != self) ||
            (info.st_mode & kWritableByOthers) != 0) {
            return fail("The folder " + folder.string() +
                        " can be changed by users other than the administrator, so the update "
                        "was not installed into " +
                        bundle.string());
        }
        if (folder == folder.root_path()) {
            return {};
        }
    }
}

void remove_stale_copies(const fs::path& bundle) {
    const std::string name = "." + bundle.filename().string();
    const uid_t self = ::geteuid();
    std::error_code ec;
    std::vector<fs::path> stale;
    for (fs::directory_iterator it(bundle.parent_path(), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (!entry.starts_with(name + ".new-") && !entry.starts_with(name + ".old-")) {
            continue;
        }
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            info.st_uid == self) {
            stale.push_back(it->path());
        }
    }
    for (const fs::path& folder : stale) {
        fs::remove_all(folder, ec);
    }
}

Result<void> check_signed_package(const SignedPackage& package, const HelperIdentity& helper,
                                  std::string_view bundle_type) {
    auto comment = verify_minisign(helper.public_key, package.signature, package.bytes);
    if (!comment) {
        return comment.failure();
    }
    if (auto signed_version = check_signed_version(*comment, package.version); !signed_version) {
        return signed_version;
    }
    if (auto platform = check_signed_platform(
            *comment, std::string(helper.platform) + "-" + std::string(bundle_type));
        !platform) {
        return platform;
    }
    return check_newer(package.version, helper.installed_version);
}

Result<fs::path> make_staging_folder(const fs::path& bundle) {
    // Made here, by this process, and never taken over from anyone: mkdir fails on a name that
    // already exists, whoever made it.
    fs::path folder = staging_beside(bundle);
    if (::mkdir(folder.c_str(), S_IRWXU) != 0) {
        return fail("Could not prepare the update beside " + bundle.string() + ": " +
                    std::generic_category().message(errno));
    }
    return folder;
}

Result<StagedBundle> stage_signed_package(const SignedPackage& package,
                                          const HelperIdentity& helper, const fs::path& bundle) {
    if (auto checked = check_signed_package(package, helper, "app"); !checked) {
        return checked.failure();
    }
    auto folder = make_staging_folder(bundle);
    if (!folder) {
        return folder.failure();
    }
    StagedBundle staged{std::move(*folder), {}};
    auto prepared = [&]() -> Result<void> {
        if (auto unpacked = unpack_bundle(package.bytes, staged.folder); !unpacked) {
            return unpacked;
        }
        if (auto replaceable =
                check_staged_bundle(staged.folder, bundle, helper.program_name, package.version);
            !replaceable) {
            return replaceable;
        }
        auto digest = tree_digest(staged.folder);
        if (!digest) {
            return digest.failure();
        }
        staged.digest = *digest;
        return {};
    }();
    if (!prepared) {
        std::error_code ignored;
        fs::remove_all(staged.folder, ignored);
        return prepared.failure();
    }
    return staged;
}

Result<void> commit_staged_bundle(const StagedBundle& staged, const fs::path& bundle,
                                  const PathMoves& moves) {
    std::error_code ignored;
    const auto now = tree_digest(staged.folder);
    if (!now || *now != staged.digest) {
        fs::remove_all(staged.folder, ignored);
        return fail("The staged update changed after it was verified; nothing was installed");
    }
    const SwapOutcome outcome = swap_bundle(staged.folder, bundle, moves);
    if (outcome.status == SwapOutcome::Status::kDone) {
        return {};
    }
    fs::remove_all(staged.folder, ignored);
    if (outcome.status == SwapOutcome::Status::kPermissionDenied) {
        return fail("Even with administrator rights the bundle folder " + bundle.string() +
                    " could not be changed");
    }
    return fail(outcome.message);
}

}  // namespace tarnwick::update
