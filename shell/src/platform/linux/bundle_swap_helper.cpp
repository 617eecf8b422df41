// tarnwick-hq-swap <installed-bundle> <version> <signature>, the package on standard input: the
// bundle as a gzip tar, or the Debian package for a copy that package installed.
// The install run through pkexec when the installed bundle's folder needs administrator rights.
// It trusts nothing its caller controls: it verifies the package with the key compiled into it,
// unpacks it into a staging folder only it can write, and replaces only the bundle it belongs to
// (found from its own /proc/self/exe), and only where no one but root can change the folders above
// it. What a stopped earlier run left beside the bundle it removes first. A bundle that dpkg lists
// as installed by a package (asked of the system's own database, never of the caller) is updated
// only through dpkg, from the signed .deb, so the package database stays true; any other bundle is
// swapped. Its one line on the standard error stream is the failure text the page shows.
// Whatever process state its caller hands it (signals, mask, limits, terminal) is reset first,
// and one run at a time holds the lock of the bundle's folder.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "config/build_settings.h"
#include "update/package_database.h"
#include "update/privileged_install.h"
#include "update/update_endpoint.h"

namespace {

namespace fs = std::filesystem;
using namespace tarnwick::update;

#ifdef TARNWICK_TEST_HELPER_KEY
// A test build: the tests sign their packages with a key of their own.
constexpr std::string_view kPublicKey = TARNWICK_TEST_HELPER_KEY;
#else
constexpr std::string_view kPublicKey = tarnwick::build::kUpdatePublicKey;
#endif
constexpr std::string_view kProgramName = "tarnwick-hq";
constexpr std::string_view kPackageName = "tarnwick-hq";

PackageDatabase package_database() {
    PackageDatabase database;
#ifdef TARNWICK_TEST_HELPER_KEY
    // A test build installs into a throwaway dpkg root instead of the machine's.
    if (const char* root = std::getenv("TARNWICK_TEST_DPKG_ROOT"); root != nullptr) {
        database.root = root;
    }
#endif
    return database;
}

#ifdef TARNWICK_TEST_HELPER_KEY
// A test build says what process state it runs with (the tests cannot look inside a run that
// pkexec started), and can be stopped dead at a step of the swap, as a power cut would.
void report_process_state() {
    const char* report = std::getenv("TARNWICK_TEST_PROCESS_STATE");
    if (report == nullptr) {
        return;
    }
    std::string state;
    std::FILE* status = std::fopen("/proc/self/status", "r");
    for (char line[256]; status != nullptr && std::fgets(line, sizeof line, status) != nullptr;) {
        if (std::string_view(line).starts_with("SigBlk:") ||
            std::string_view(line).starts_with("SigIgn:")) {
            state += line;
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    rlimit file_size{};
    ::getrlimit(RLIMIT_FSIZE, &file_size);
    state += std::string("FileSize:\t") +
             (file_size.rlim_cur == RLIM_INFINITY ? "unlimited" : "limited") + "\n";
    state += std::string("OwnSession:\t") + (::getsid(0) == ::getpid() ? "yes" : "no") + "\n";
    if (std::FILE* out = std::fopen(report, "w"); out != nullptr) {
        std::fputs(state.c_str(), out);
        std::fclose(out);
    }
}

PathMoves moves_for_tests() {
    const char* stop = std::getenv("TARNWICK_TEST_STOP_AT");
    const std::string step = stop == nullptr ? "" : stop;
    PathMoves moves = native_path_moves();
    return PathMoves{[step, exchange = moves.exchange](const fs::path& a, const fs::path& b) {
        if (step == "before-exchange") {
            ::raise(SIGKILL);
        }
        const int exchanged = exchange(a, b);
        if (step == "after-exchange") {
            ::raise(SIGKILL);
        }
        return exchanged;
    }};
}
#endif

int refuse(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
}

tarnwick::Result<std::vector<std::uint8_t>> read_package() {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> block(std::size_t{1} << 16);
    for (ssize_t n; (n = ::read(STDIN_FILENO, block.data(), block.size())) != 0;) {
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return tarnwick::fail("The installer helper could not read the update package");
        }
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxPackageBytes) {
            return tarnwick::fail("The update package is too large");
        }
        bytes.insert(bytes.end(), block.begin(), block.begin() + n);
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (auto state = take_over_process_state(); !state) {
        return refuse(state.error());
    }
#ifdef TARNWICK_TEST_HELPER_KEY
    report_process_state();
    const PathMoves moves = moves_for_tests();
#else
    const PathMoves moves = native_path_moves();
#endif
    // The installed tree must be usable by every user whatever umask the session had.
    ::umask(022);
    if (argc != 4) {
        return refuse("usage: tarnwick-hq-swap <installed-bundle> <version> <signature>");
    }
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return refuse("The installer helper cannot find itself: " + ec.message());
    }
    const auto bundle = bundle_of_helper(self);
    if (!bundle) {
        return refuse(bundle.error());
    }
    if (fs::path(argv[1]) != *bundle) {
        return refuse("The installer helper replaces only the bundle it belongs to, " +
                      bundle->string() + ", not " + argv[1]);
    }
    if (auto parents = check_bundle_parents(*bundle); !parents) {
        return refuse(parents.error());
    }
    const auto lock = acquire_update_lock(*bundle);
    if (!lock) {
        return refuse(lock.error());
    }
    remove_stale_copies(*bundle);
    const auto package = read_package();
    if (!package) {
        return refuse(package.error());
    }
    const std::string platform = std::string(native_target()) + "-" + native_arch();
    const HelperIdentity identity{kPublicKey, tarnwick::build::kVersion, kProgramName, kPackageName,
                                  platform};
    const PackageDatabase database = package_database();
    const auto owner = owning_package(*bundle / "bin" / kProgramName, database);
    if (!owner) {
        return refuse(owner.error());
    }
    if (owner->has_value()) {
        if (**owner != kPackageName) {
            return refuse("The bundle " + bundle->string() + " was installed by the package " +
                          **owner + ", which the update does not replace");
        }
        const SignedPackage signed_package{*package, argv[3], argv[2]};
        if (auto done =
                install_signed_debian_package(signed_package, identity, *bundle, database, *lock);
            !done) {
            return refuse(done.error());
        }
        return 0;
    }
    const auto staged =
        stage_signed_package(SignedPackage{*package, argv[3], argv[2]}, identity, *bundle);
    if (!staged) {
        return refuse(staged.error());
    }
    if (auto done = commit_staged_bundle(*staged, *bundle, moves); !done) {
        return refuse(done.error());
    }
    return 0;
}
