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
    remove_stale_copies(*bundle);
    const auto package = read_package();
    if (!package) {
        return refuse(package.error());
    }
    const HelperIdentity identity{kPublicKey, tarnwick::build::kVersion, kProgramName,
                                  kPackageName};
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
        if (auto done = install_signed_debian_package(signed_package, identity, *bundle, database);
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
    if (auto done = commit_staged_bundle(*staged, *bundle, native_path_moves()); !done) {
        return refuse(done.error());
    }
    return 0;
}
