/*
 * Replaces an installed copy with the contents of a package. The package is unpacked into a hidden
 * folder beside the bundle, checked against the installed folder and by starting its program, and
 * then the two folders change places. A Debian-packaged copy, or a bundle that may not be changed
 * with the present rights, goes to the elevate function of InstallTools instead. The first failing
 * step ends the install with its text.
 */
#include "update/bundle_install.h"

#include <random>
#include <system_error>

#include "update/package_database.h"
#include "update/package_unpack.h"
#include "update/startup_check.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

// Picks out the errors that administrator rights may cure; install_bundle answers these with
// elevated() and other causes with a plain failure.
bool is_permission(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted;
}

std::string random_tag() {
    std::random_device random;
    return std::to_string(random()) + std::to_string(random());
}

// Removes a staging folder when the install ends, whichever way it ends.
class StagingFolder {
  public:
    explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    ~StagingFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// /usr is refused because its parent is the root, while /opt/example passes. The two names catch
// deeper prefixes such as /usr/local and a home folder's .local.
bool is_shared_prefix(const fs::path& bundle) {
    const std::string name = bundle.filename().string();
    return bundle == bundle.root_path() || bundle.parent_path() == bundle.root_path() ||
           name == "local" || name == ".local";
}

// The whole folder is replaced, so everything at its top must come back with the new version. A
// folder holding more (a home folder reached through ~/bin, a shared prefix) is not a bundle, and
// replacing it would lose what the update does not bring.
Result<void> check_replaceable(const fs::path& bundle, const fs::path& staging) {
    std::error_code ec;
    // Only names at the top level are compared. symlink_status looks at a link itself, so a
    // dangling link in the staged tree still counts as brought. An iterator error ends the loop
    // through ec and is reported after it.
    for (fs::directory_iterator it(bundle, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path name = it->path().filename();
        if (!fs::exists(fs::symlink_status(staging / name, ec))) {
            return fail("The folder " + bundle.string() + " holds " + name.string() +
                        ", which the update does not bring; it is not a Tarnwick HQ bundle of its "
                        "own, so it is not replaced");
        }
    }
    if (ec) {
        return fail("Could not read the installed bundle " + bundle.string() + ": " + ec.message());
    }
    return {};
}

}  // namespace

Result<BundleLocation> locate_bundle(const fs::path& program) {
    std::error_code ec;
    // Links are resolved first, so a link in some other bin folder that points to
    // /opt/example/bin/app gives the bundle /opt/example.
    const fs::path real = fs::canonical(program, ec);
    if (ec) {
        return fail("Could not find the running program " + program.string());
    }
    const fs::path bin = real.parent_path();
    if (bin.filename() != "bin") {
        return fail("The running program " + real.string() +
                    " is not inside an installed bundle (<bundle>/bin/" + real.filename().string() +
                    ")");
    }
    const fs::path bundle = bin.parent_path();
    if (is_shared_prefix(bundle)) {
        return fail("Tarnwick HQ is installed in the shared folder " + bundle.string() +
                    ", not in a bundle folder of its own; it cannot replace that folder");
    }
    return BundleLocation{bundle, real.filename().string(), real};
}

std::string_view bundle_type_of(InstallKind kind) {
    return kind == InstallKind::kDebianPackage ? "deb" : "app";
}

InstallKind installed_kind(const fs::path& program) {
    const auto owner = owning_package(program, PackageDatabase{});
    // Unknown counts as a bundle: the helper decides for itself and refuses a bundle for a
    // packaged copy.
    return owner && owner->has_value() ? InstallKind::kDebianPackage : InstallKind::kBundle;
}

InstallTools native_install_tools(const BundleLocation& location) {
    // Captured by value below, since the lambda outlives this call.
    ElevatedInstall how = default_elevated_install(location.bundle);
    return InstallTools{native_path_moves(),
                        [how](const SignedPackage& package, const fs::path& bundle) {
                            return install_elevated(package, bundle, how);
                        }};
}

Result<void> check_staged_bundle(const fs::path& staging, const fs::path& bundle,
                                 std::string_view program_name, std::string_view version) {
    std::error_code ec;
    const fs::path new_program = staging / "bin" / program_name;
    // status follows links, and a missing file or an error gives a type that is not regular, so ec
    // needs no check of its own.
    const fs::file_status status = fs::status(new_program, ec);
    if (!fs::is_regular_file(status) ||
        (status.permissions() & fs::perms::owner_exec) == fs::perms::none) {
        return fail("The update package holds no program bin/" + std::string(program_name));
    }
    if (auto replaceable = check_replaceable(bundle, staging); !replaceable) {
        return replaceable;
    }
    // Last, since it runs the new program: only a tree that may replace the bundle gets that far.
    return check_program_starts(new_program, version);
}

Result<void> install_bundle(const SignedPackage& package, const BundleLocation& location,
                            const InstallTools& tools) {
    std::error_code ec;
    const fs::path& bundle = location.bundle;
    // Beside the bundle, so the final step is a rename within one file system.
    const fs::path staging =
        bundle.parent_path() / ("." + bundle.filename().string() + ".new-" + random_tag());
    // Hands over the signed package, not the staged tree. Without an elevate function this is an
    // ordinary failure instead of a std::bad_function_call.
    const auto elevated = [&]() -> Result<void> {
        if (!tools.elevate) {
            return fail("Installing the update needs administrator rights");
        }
        return tools.elevate(package, bundle);
    };
    if (location.kind == InstallKind::kDebianPackage) {
        return elevated();
    }
    // Creating the folder doubles as the test for write permission, and a refusal here leaves
    // nothing to clean up. A folder that already exists also answers false, so its contents are
    // not mixed with the new tree.
    if (!fs::create_directory(staging, ec)) {
        if (!is_permission(ec)) {
            return fail("Could not prepare the update beside " + bundle.string() + ": " +
                        ec.message());
        }
        return elevated();
    }
    // Takes charge only once this install has created the folder. After a completed swap the path
    // is normally gone already, and removing a missing path is no error.
    StagingFolder cleanup(staging);

    if (auto unpacked = unpack_bundle(package.bytes, staging); !unpacked) {
        return unpacked;
    }
    if (auto replaceable =
            check_staged_bundle(staging, bundle, location.program_name, package.version);
        !replaceable) {
        return replaceable;
    }
    const SwapOutcome outcome = swap_bundle(staging, bundle, tools.moves);
    if (outcome.status == SwapOutcome::Status::kDone) {
        return {};
    }
    if (outcome.status == SwapOutcome::Status::kFailed) {
        return fail(outcome.message);
    }
    // Only kPermissionDenied is left: the folder could be created, but the exchange was refused.
    // The staging folder is removed after elevated() has returned.
    return elevated();
}

}  // namespace tarnwick::update
