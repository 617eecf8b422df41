/*
 * Runs signed bundle updates through the installer helper and through the staging and commit
 * functions behind it, and checks after each run which version is installed and what lies beside
 * it. The fixture builds a private folder with an installed bundle, packs and signs releases
 * there, and starts the helper as a separate process with the target, version and signature as
 * arguments. Tests that must tamper between verification and the swap call stage_signed_package
 * and commit_staged_bundle in this process instead. Refusals are judged by the exact message, by
 * the installed program's unchanged text and by a listing of the parent folder, where a forgotten
 * staging folder would show up.
 */
#include "update/privileged_install.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "test_support.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

using testing::listing;

// Whether this process may raise a hard resource limit (CAP_SYS_RESOURCE), as root has under
// pkexec; a container may keep it even from root.
bool can_raise_limits() {
    // The kernel prints the effective capabilities as 16 hexadecimal digits after an 8-character
    // label, hence the offset of 8 and the length of 16.
    const std::string status = testing::read_text("/proc/self/status");
    const std::size_t at = status.find("CapEff:\t");
    // The shift binds tighter than the mask, so this tests bit 24, the number of CAP_SYS_RESOURCE.
    // A mask of 0000000001000000 gives true and 0000000000000000 gives false; a status text
    // without the label also gives false.
    return at != std::string::npos &&
           (std::stoull(status.substr(at + 8, 16), nullptr, 16) >> 24 & 1) != 0;
}

// Uses lstat, so a symbolic link is reported itself and not its target. The mask 07777 keeps the
// set-id and sticky bits along with the permissions, so an unexpected special bit fails a
// comparison with 0755. If lstat fails, the test is marked failed and the zeroed struct yields
// mode 0.
mode_t mode_of(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// One signed release in two forms: the file is what a helper process is given, while the bytes go
// into a SignedPackage for calls made in this process. sign() writes both from the same archive; a
// test that changes one of them does not change the other.
struct Package {
    fs::path file;
    std::vector<std::uint8_t> bytes;
    std::string signature;
};

// An installed bundle holding the program (version 1.0.0) and a copy of the test helper, which
// finds its bundle from where it runs; the helper has the test key pair compiled in.
class PrivilegedInstall : public ::testing::Test {
  protected:
    // Also called by hand from tests that have wiped apps(). The old tree has to be gone first,
    // because copy_file without an overwrite option fails when the helper is already there.
    void SetUp() override {
        fs::create_directories(bundle() / "bin");
        // The installed program is plain text and not a script, so installed() can compare it
        // directly and no test may try to run it before an update has gone in.
        testing::write_text(bundle() / "bin" / "tarnwick-hq", "1.0.0");
        fs::copy_file(TARNWICK_SWAP_HELPER, helper());
        fs::permissions(helper(), fs::perms::owner_all);
    }
    fs::path apps() const { return dir_ / "apps"; }
    fs::path bundle() const { return apps() / "tarnwick-hq"; }
    fs::path helper() const { return bundle() / "bin" / "tarnwick-hq-swap"; }
    // Returns the whole file, not a parsed version: "1.0.0" while the fixture's bundle stands, and
    // the script text "#!/bin/sh\necho 1.0.1\n" once the default 1.0.1 release has replaced it.
    std::string installed() const { return testing::read_text(bundle() / "bin" / "tarnwick-hq"); }

    // The release's tree with a copy of the helper, as scripts/release-bundle packs it.
    std::vector<ArchiveEntry> release(const std::string& version,
                                      const std::string& program = {}) const {
        // An empty program leaves the choice to bundle_entries, whose script prints the version; a
        // non-empty one lets a test ship a program that disagrees with the version the package is
        // signed for.
        auto entries = testing::bundle_entries("tarnwick-hq", version, program);
        // The new bundle must carry a helper of its own, since the swap replaces the whole folder
        // and the next update is started from the bundle then installed.
        entries.push_back({"tarnwick-hq/bin/tarnwick-hq-swap", Kind::kFile,
                           testing::read_text(TARNWICK_SWAP_HELPER), 0755});
        return entries;
    }
    // The signed version is passed separately from the entries, so a test can sign contents under
    // any version. With the defaults the signed text for 1.0.1 reads "timestamp:1",
    // "version:1.0.1" and "platform:linux-x86_64-app", separated by tabs; the platform argument
    // brings its own leading tab.
    Package sign(const std::vector<ArchiveEntry>& entries, const std::string& signed_version,
                 const testing::MinisignKey& key,
                 const std::string& platform = "\tplatform:linux-x86_64-app") {
        // The counter gives each package its own file name, because several are often signed
        // before the first is used. The files lie in dir_ and not in apps(), so they never appear
        // in the listings that look for leftovers.
        Package package{dir_ / ("package-" + std::to_string(++packages_) + ".tar.gz"),
                        testing::make_tar_gz(entries),
                        {}};
        // The archive has to be on disk before signing, because the key is handed the path and not
        // the bytes.
        testing::write_text(package.file, std::string(package.bytes.begin(), package.bytes.end()));
        package.signature =
            key.sign(package.file, "timestamp:1\tversion:" + signed_version + platform);
        return package;
    }
    Package sign(const std::vector<ArchiveEntry>& entries, const std::string& signed_version) {
        return sign(entries, signed_version, key_);
    }
    // `caller`: what the helper is started through, which hands it its process state.
    testing::CommandResult run_helper(const fs::path& program, const fs::path& target,
                                      const std::string& version, const Package& package,
                                      std::vector<std::string> caller = {}) {
        // The helper's command line is appended to the caller's, so an empty caller starts the
        // helper directly and a prefix such as env or prlimit runs first and then executes it. The
        // package is not among the arguments; its path goes to run_command separately.
        caller.insert(caller.end(),
                      {program.string(), target.string(), version, package.signature});
        return testing::run_command(caller, package.file);
    }
    // Stands for what a helper process knows about itself, for tests that stage in this process.
    // The installed version is a parameter, so it can differ from the text in the bundle on disk.
    static HelperIdentity identity(const std::string& public_key,
                                   std::string_view installed = "1.0.0") {
        return HelperIdentity{public_key, installed, "tarnwick-hq", "tarnwick-hq", "linux-x86_64"};
    }

    // The root has to be a private one: the helper refuses a bundle when a folder above it can be
    // changed by others, so under a world-writable folder like /tmp each install here would be
    // refused.
    testing::TempDir dir_{testing::private_temp_root(TARNWICK_PRIVATE_TEMP)};
    // Must be the pair whose public half the helper was built with, or packages signed here would
    // not verify in the helper process.
    testing::MinisignKey key_{TARNWICK_HELPER_PUBLIC_KEY, TARNWICK_HELPER_SECRET_KEY};
    int packages_ = 0;
};

TEST_F(PrivilegedInstall, HelperInstallsAVerifiedPackageThatEveryUserCanRun) {
    auto entries = release("1.0.1");
    // Modes that would let others change the installed program are never installed.
    entries.push_back({"tarnwick-hq/share/loose.txt", Kind::kFile, "x", 0666});
    // Together with the 0666 file above, this covers both kinds of entry: the file must arrive as
    // 0644 and the folder as 0755, so the write bits for group and others are dropped while read
    // and search remain.
    entries.push_back({"tarnwick-hq/open/", Kind::kDirectory, "", 0777});
    const Package package = sign(entries, "1.0.1");
    const auto run = run_helper(helper(), bundle(), "1.0.1", package);
    ASSERT_EQ(run.status, 0) << run.output;
    // Started through bin/hq, which is a link in the release, so this also shows that links
    // survive unpacking and that the program can be executed.
    EXPECT_EQ(testing::run_command({(bundle() / "bin" / "hq").string()}).output, "1.0.1\n");
    // The bundle must be alone in its parent: neither the staging folder nor the replaced bundle,
    // which takes the staging name in the exchange, may remain.
    EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"});
    EXPECT_EQ(mode_of(bundle()), 0755u);
    EXPECT_EQ(mode_of(bundle() / "bin"), 0755u);
    EXPECT_EQ(mode_of(bundle() / "bin" / "tarnwick-hq"), 0755u);
    EXPECT_EQ(mode_of(bundle() / "share" / "notes.txt"), 0644u);
    EXPECT_EQ(mode_of(bundle() / "share" / "loose.txt"), 0644u);
    EXPECT_EQ(mode_of(bundle() / "open"), 0755u);
}

TEST_F(PrivilegedInstall, HelperRefusesWhatItCannotTrustAndReplacesNothing) {
    // A second application beside the bundle. Its program is read again after each case, so a
    // helper that followed a foreign target would be noticed there.
    fs::create_directories(apps() / "other" / "bin");
    testing::write_text(apps() / "other" / "bin" / "tarnwick-hq", "other");
    // Makes a key pair of its own in the test folder, so its signatures are well formed but do not
    // match the key the helper holds.
    const testing::MinisignKey stranger(dir_.path());
    const Package good = sign(release("1.0.1"), "1.0.1");
    Package altered = good;
    testing::write_text(altered.file, testing::read_text(good.file) + "tail");
    struct Case {
        const char* name;
        fs::path program;
        fs::path target;
        std::string version;
        Package package;
        std::string failure;
    };
    // An empty failure text means that only the exit status and the untouched folders are checked.
    // The target is compared as it is written: a path through "x/.." is refused although it names
    // the same bundle, and the message quotes it unresolved.
    const std::vector<Case> cases = {
        {"another application's folder", helper(), apps() / "other", "1.0.1", good,
         "The installer helper replaces only the bundle it belongs to, " + bundle().string() +
             ", not " + (apps() / "other").string()},
        {"the same folder named another way", helper(), apps() / "x" / ".." / "tarnwick-hq",
         "1.0.1", good,
         "The installer helper replaces only the bundle it belongs to, " + bundle().string() +
             ", not " + (apps() / "x" / ".." / "tarnwick-hq").string()},
        {"a helper outside any bundle", TARNWICK_SWAP_HELPER, bundle(), "1.0.1", good,
         "The running program " + fs::canonical(TARNWICK_SWAP_HELPER).string() +
             " is not inside an installed bundle (<bundle>/bin/" +
             fs::path(TARNWICK_SWAP_HELPER).filename().string() + ")"},
        {"signed with another key", helper(), bundle(), "1.0.1",
         sign(release("1.0.1"), "1.0.1", stranger), ""},
        {"changed after signing", helper(), bundle(), "1.0.1", altered, ""},
        {"signed for another version", helper(), bundle(), "1.0.2", good, ""},
        {"signed for another architecture", helper(), bundle(), "1.0.1",
         sign(release("1.0.1"), "1.0.1", key_, "\tplatform:linux-aarch64-app"),
         "The package is signed for linux-aarch64-app, not for linux-x86_64-app; the update "
         "manifest may have been altered to force a different package"},
        {"signed as dpkg's package", helper(), bundle(), "1.0.1",
         sign(release("1.0.1"), "1.0.1", key_, "\tplatform:linux-x86_64-deb"),
         "The package is signed for linux-x86_64-deb, not for linux-x86_64-app; the update "
         "manifest may have been altered to force a different package"},
        {"signed without a platform", helper(), bundle(), "1.0.1",
         sign(release("1.0.1"), "1.0.1", key_, "\tfile:tarnwick-hq-1.0.1-linux-x86_64.tar.gz"),
         "The update signature does not say which platform it was made for; signed updates "
         "must name their platform"},
        {"not newer than the installed version", helper(), bundle(), "1.0.0",
         sign(release("1.0.0"), "1.0.0"),
         "The update package holds version 1.0.0, which is not newer than the installed 1.0.0"},
    };
    for (const Case& c : cases) {
        const auto run = run_helper(c.program, c.target, c.version, c.package);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.output;
        if (!c.failure.empty()) {
            EXPECT_EQ(run.output, c.failure + "\n") << c.name;
        }
        EXPECT_EQ(installed(), "1.0.0") << c.name;
        EXPECT_EQ(testing::read_text(apps() / "other" / "bin" / "tarnwick-hq"), "other") << c.name;
        EXPECT_EQ(listing(apps()), (std::vector<std::string>{"other", "tarnwick-hq"})) << c.name;
    }
    // Passes the target alone, without version and signature. That must end with status 1 as well,
    // and the wording is left open.
    const auto usage = testing::run_command({helper().string(), bundle().string()});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(installed(), "1.0.0");
}

TEST_F(PrivilegedInstall, HelperRefusesABundleBelowAFolderOthersCanChange) {
    const Package good = sign(release("1.0.1"), "1.0.1");
    struct Case {
        const char* name;
        fs::path folder;
        mode_t mode;
        uid_t owner;
    };
    // Each mode adds a way for others to write: 0775 the group bit, 0757 the bit for others. The
    // sticky bit in 01777 must not excuse the folder, and the last case shows that the check
    // climbs beyond the direct parent.
    std::vector<Case> cases = {
        {"parent writable by the group", apps(), 0775, ::geteuid()},
        {"parent writable by others", apps(), 0757, ::geteuid()},
        {"parent like /tmp", apps(), 01777, ::geteuid()},
        {"a folder further up writable by others", dir_.path(), 0777, ::geteuid()},
    };
    // Only root may give a folder away, so this case is added just for root. The mode is a
    // harmless 0755, which leaves the owner as the sole reason to refuse.
    if (::geteuid() == 0) {
        cases.push_back({"parent owned by another user", apps(), 0755, 65534});
    }
    for (const Case& c : cases) {
        // A group of -1 leaves the group as it is, so only the owner changes.
        ASSERT_EQ(::chown(c.folder.c_str(), c.owner, static_cast<gid_t>(-1)), 0) << c.name;
        ASSERT_EQ(::chmod(c.folder.c_str(), c.mode), 0) << c.name;
        const auto run = run_helper(helper(), bundle(), "1.0.1", good);
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.output, "The folder " + c.folder.string() +
                                  " can be changed by users other than the administrator, so "
                                  "the update was not installed into " +
                                  bundle().string() + "\n")
            << c.name;
        EXPECT_EQ(installed(), "1.0.0") << c.name;
        EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"}) << c.name;
        // Owner and mode are put back before the next case; otherwise that case could be refused
        // for this folder and the message would name the wrong one.
        ASSERT_EQ(::chown(c.folder.c_str(), ::geteuid(), static_cast<gid_t>(-1)), 0) << c.name;
        ASSERT_EQ(::chmod(c.folder.c_str(), 0755), 0) << c.name;
    }
    // The same package now installs, which shows that the refusals above came from the folders and
    // not from the package.
    const auto run = run_helper(helper(), bundle(), "1.0.1", good);
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(PrivilegedInstall, HelperRemovesWhatAStoppedRunOfItsOwnLeftBehind) {
    // A run stopped while unpacking leaves a staging folder; one stopped right after the
    // exchange leaves the old bundle under the staging name.
    for (const char* name : {".tarnwick-hq.new-1", ".tarnwick-hq.new-2", ".tarnwick-hq.old-3",
                             ".other.new-4", "tarnwick-hq.new-5"}) {
        fs::create_directories(apps() / name / "bin");
        testing::write_text(apps() / name / "bin" / "tarnwick-hq", "left");
    }
    // A link that carries a staging name but points outside. The sweep must neither follow it and
    // delete "keep" nor remove the link itself.
    fs::create_directories(dir_ / "elsewhere");
    testing::write_text(dir_ / "elsewhere" / "keep", "x");
    fs::create_directory_symlink(dir_ / "elsewhere", apps() / ".tarnwick-hq.new-6");
    // Written in the sorted order listing() returns. What stays is another bundle's staging
    // folder, the link, the bundle, and a name without the leading dot; new-1, new-2 and old-3 are
    // expected to go.
    std::vector<std::string> kept = {".other.new-4", ".tarnwick-hq.new-6", "tarnwick-hq",
                                     "tarnwick-hq.new-5"};
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((apps() / ".tarnwick-hq.new-2").c_str(), 65534, 65534), 0);
        // A leftover owned by another user is not the helper's own and must stay. Index 1 puts it
        // after ".other.new-4" and before ".tarnwick-hq.new-6", which keeps the list sorted.
        kept.insert(kept.begin() + 1, ".tarnwick-hq.new-2");
    }
    // At its start, whatever becomes of the package.
    const auto run = run_helper(helper(), bundle(), "1.0.0", sign(release("1.0.0"), "1.0.0"));
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_EQ(listing(apps()), kept);
    EXPECT_EQ(testing::read_text(dir_ / "elsewhere" / "keep"), "x");
    EXPECT_EQ(installed(), "1.0.0");
}

TEST_F(PrivilegedInstall, AStagedTreeChangedAfterVerificationIsNotInstalled) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& staged)> change;
    };
    // One change each to contents, the set of files, a link target and a mode, so the comparison
    // made at commit has to cover all four.
    const std::vector<Case> cases = {
        {"program replaced",
         [](const fs::path& staged) {
             testing::write_text(staged / "bin" / "tarnwick-hq", "#!/bin/sh\necho unsigned\n");
         }},
        {"file added",
         [](const fs::path& staged) { testing::write_text(staged / "bin" / "extra", "x"); }},
        {"link retargeted",
         [](const fs::path& staged) {
             // The link must be removed first, because create_symlink fails on an existing name.
             // The new target is a real file of the same bundle, so checking merely that the link
             // resolves would not catch the change.
             fs::remove(staged / "bin" / "hq");
             fs::create_symlink("tarnwick-hq-swap", staged / "bin" / "hq");
         }},
        {"made writable by others",
         [](const fs::path& staged) {
             fs::permissions(staged / "bin", fs::perms::others_write, fs::perm_options::add);
         }},
    };
    const Package package = sign(release("1.0.1"), "1.0.1");
    const std::string public_key = key_.public_key_base64();
    for (const Case& c : cases) {
        // Staged afresh for each case, since a refused commit also removes the staged folder, as
        // the listing at the end of the loop requires.
        auto staged = stage_signed_package(SignedPackage{package.bytes, package.signature, "1.0.1"},
                                           identity(public_key), bundle());
        ASSERT_TRUE(staged.ok()) << c.name << ": " << staged.error();
        EXPECT_EQ(mode_of(staged->folder), 0755u) << c.name;
        c.change(staged->folder);
        EXPECT_EQ(commit_staged_bundle(*staged, bundle(), native_path_moves()).error(),
                  "The staged update changed after it was verified; nothing was installed")
            << c.name;
        EXPECT_EQ(installed(), "1.0.0") << c.name;
        EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"}) << c.name;
    }
}

TEST_F(PrivilegedInstall, NothingIsStagedBeforeThePackageVerifies) {
    const Package package = sign(release("1.0.1"), "1.0.1");
    std::vector<std::uint8_t> altered = package.bytes;
    // Flips a single bit of the last byte in memory, so the length still matches and only the
    // signature check can tell the difference.
    altered.back() ^= 1;
    const auto staged = stage_signed_package(SignedPackage{altered, package.signature, "1.0.1"},
                                             identity(key_.public_key_base64()), bundle());
    ASSERT_FALSE(staged.ok());
    EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"});
}

TEST_F(PrivilegedInstall, ElevatedInstallRunsTheHelperThroughTheLauncher) {
    const Package package = sign(release("1.0.1"), "1.0.1");
    const SignedPackage signed_package{package.bytes, package.signature, "1.0.1"};
    // env stands in for pkexec: it runs the helper with the arguments and input it was given.
    const auto done = install_elevated(signed_package, bundle(), {"/usr/bin/env", helper()});
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(installed(), "#!/bin/sh\necho 1.0.1\n");

    const fs::path dismissed = dir_ / "dismissed";
    // pkexec exits with 126 when the user dismisses the authentication dialog. This script
    // imitates that without starting the helper, and the status must become a message about rights
    // rather than a general failure.
    testing::write_text(dismissed, "#!/bin/sh\nexit 126\n");
    fs::permissions(dismissed, fs::perms::owner_all);
    EXPECT_EQ(install_elevated(signed_package, bundle(), {dismissed, helper()}).error(),
              "Administrator rights were not granted; the update was not installed");
    // The helper's own refusal is the text shown.
    const Package older = sign(release("1.0.0"), "1.0.0");
    // The bundle now holds 1.0.1, yet the message names 1.0.0: the helper takes the installed
    // version from itself, and the release carried a copy of the same helper. The newline that
    // ends the helper's output is not part of the error.
    EXPECT_EQ(install_elevated(SignedPackage{older.bytes, older.signature, "1.0.0"}, bundle(),
                               {"/usr/bin/env", helper()})
                  .error(),
              "The update package holds version 1.0.0, which is not newer than the installed "
              "1.0.0");
    EXPECT_EQ(
        install_elevated(signed_package, bundle(), {"/usr/bin/env", dir_ / "no-helper"}).error(),
        "Installing the update needs administrator rights, but the helper " +
            (dir_ / "no-helper").string() + " is missing");
}

// Pre-releases go only over pre-releases: a signed release candidate never reaches a copy that
// runs a release, while one that runs a candidate moves on to the next candidate or the release.
TEST_F(PrivilegedInstall, OnlyAReleaseNewerThanTheInstalledOneIsStaged) {
    const std::string public_key = key_.public_key_base64();
    const std::string pre_release_only = "pre-release";
    struct Case {
        const char* installed;
        const char* version;
        std::string refusal;  // empty: staged
    };
    // A marker that selects the expected message, which is put together in the loop from the two
    // versions of the case.
    const std::string older = "older";
    // Follows semantic versioning: 1.0.0-rc.1 comes before 1.0.0, and build metadata does not
    // count, so 1.0.0+2 equals 1.0.0 and is not newer. 1.0.1-rc.1 is newer than 1.0.0 but still
    // refused there, with the other message, while over 1.0.1-rc.1 both rc.2 and the final 1.0.1
    // are staged.
    const std::vector<Case> cases = {
        {"1.0.0", "0.9.0", older},
        {"1.0.0", "1.0.0-rc.1", older},
        {"1.0.0", "1.0.0+2", older},
        {"1.0.0", "1.0.0", older},
        {"1.0.0", "1.0.1-rc.1", pre_release_only},
        {"1.0.0", "1.0.1", ""},
        {"1.0.0", "1.1.0", ""},
        {"1.0.1-rc.1", "1.0.1-rc.1", older},
        {"1.0.1-rc.1", "1.0.1-rc.2", ""},
        {"1.0.1-rc.1", "1.0.1", ""},
    };
    for (const Case& c : cases) {
        const std::string name = std::string(c.version) + " over " + c.installed;
        const Package package = sign(release(c.version), c.version);
        auto staged =
            stage_signed_package(SignedPackage{package.bytes, package.signature, c.version},
                                 identity(public_key, c.installed), bundle());
        if (c.refusal.empty()) {
            ASSERT_TRUE(staged.ok()) << name << ": " << staged.error();
            // A successful staging leaves its folder beside the bundle for a commit that never
            // comes here, so the test removes it before the listing below.
            fs::remove_all(staged->folder);
        } else {
            ASSERT_FALSE(staged.ok()) << name << " was staged";
            EXPECT_EQ(staged.error(),
                      c.refusal == older
                          ? "The update package holds version " + std::string(c.version) +
                                ", which is not newer than the installed " + c.installed
                          : "The update package holds the pre-release " + std::string(c.version) +
                                ", which replaces only a pre-release, not the installed " +
                                c.installed)
                << name;
        }
        EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"}) << name;
    }
    EXPECT_EQ(installed(), "1.0.0");
}

// pkexec hands the helper the signal dispositions, mask and limits of whoever ran it, and its
// terminal; dpkg would inherit them all. Each caller state is reset before anything else.
TEST_F(PrivilegedInstall, TheHelperSetsItsOwnProcessStateWhateverItsCallerHandsIt) {
    const fs::path report = dir_ / "state";
    // Only SIGPIPE stays ignored: a caller gone away must not end the run half way.
    const std::string clean =
        "SigBlk:\t0000000000000000\nSigIgn:\t0000000000001000\nFileSize:\tunlimited\n"
        "OwnSession:\tyes\n";
    // A file-size limit that cannot be lifted is refused before anything is done.
    const bool lifts = can_raise_limits();
    const std::string unliftable =
        "The installer helper was started under a limit on file sizes that it cannot lift; "
        "nothing was changed\n";
    // lifted_limit marks a case whose clean report depends on raising a hard limit. Without that
    // capability the helper refuses instead, and the loop then compares its message and not the
    // report.
    struct Case {
        const char* name;
        std::vector<std::string> caller;
        bool lifted_limit = false;
    };
    // Blocked and ignored signals and resource limits survive exec, so each prefix passes its
    // state on to the helper. The last caller makes itself a process group leader, for which
    // setsid fails, yet the helper must still end up in a session of its own.
    const std::vector<Case> cases = {
        {"every signal blocked", {"/usr/bin/env", "--block-signal"}},
        {"every signal ignored, SIGCHLD and ^C among them", {"/usr/bin/env", "--ignore-signal"}},
        {"a file-size limit", {"/usr/bin/prlimit", "--fsize=4096", "--"}, true},
        {"the leader of the terminal's job",
         {TARNWICK_PYTHON3, "-c",
          "import os,sys; os.setpgid(0,0); os.execv(sys.argv[1],sys.argv[1:])"}},
    };
    const Package package = sign(release("1.0.1"), "1.0.1");
    for (const Case& c : cases) {
        // Without this, the report of the previous case could satisfy the check when the helper
        // wrote none.
        fs::remove(report);
        std::vector<std::string> caller = c.caller;
        // This second env only sets the variable that names the report file. It stands after the
        // caller under test, so that caller's signal state and limits reach the helper through it.
        caller.insert(caller.end(),
                      {"/usr/bin/env", "TARNWICK_TEST_PROCESS_STATE=" + report.string()});
        // Announced as 1.0.0, which the signature does not name: refused after the report.
        const auto run = run_helper(helper(), bundle(), "1.0.0", package, caller);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.output;
        if (c.lifted_limit && !lifts) {
            EXPECT_EQ(run.output, unliftable) << c.name;
        } else {
            EXPECT_EQ(testing::read_text(report), clean) << c.name;
        }
        EXPECT_EQ(installed(), "1.0.0") << c.name;
    }
    // With every signal blocked and ignored and a file-size limit below the package's size.
    const auto run = run_helper(helper(), bundle(), "1.0.1", package,
                                {"/usr/bin/prlimit", "--fsize=512", "--", "/usr/bin/env",
                                 "--block-signal", "--ignore-signal"});
    if (lifts) {
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(testing::run_command({(bundle() / "bin" / "hq").string()}).output, "1.0.1\n");
    } else {
        EXPECT_EQ(run.output, unliftable);
        EXPECT_EQ(installed(), "1.0.0");
    }
    EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"});
}

// A run under way holds the lock of the bundle's folder and has its staging folder beside the
// bundle; a second run must neither sweep that folder as stale nor swap in between.
TEST_F(PrivilegedInstall, ASecondRunWhileOneIsUnderWayChangesNothing) {
    // flock belongs to the open file description, so this lock conflicts with the one the helper
    // takes through its own open of the folder. O_CLOEXEC keeps the descriptor out of the helper
    // process, which leaves this test as the sole holder.
    const int under_way = ::open(apps().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(under_way, 0);
    ASSERT_EQ(::flock(under_way, LOCK_EX), 0);
    // Carries the staging name the sweep looks for, so only the lock tells it apart from an
    // abandoned folder.
    fs::create_directories(apps() / ".tarnwick-hq.new-live" / "bin");
    const Package package = sign(release("1.0.1"), "1.0.1");
    const auto second = run_helper(helper(), bundle(), "1.0.1", package);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.output, "Another installation into " + bundle().string() +
                                 " is still running; nothing was changed\n");
    EXPECT_EQ(listing(apps()), (std::vector<std::string>{".tarnwick-hq.new-live", "tarnwick-hq"}));
    EXPECT_EQ(installed(), "1.0.0");

    ::close(under_way);
    const auto next = run_helper(helper(), bundle(), "1.0.1", package);
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"});
}

// An owner is not part of the tree's digest, so only the owner check stands between a staged
// tree handed to another user and the installed bundle.
TEST_F(PrivilegedInstall, AStagedTreeGivenToAnotherOwnerIsNotInstalled) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    constexpr uid_t kSomeoneElse = 65534;
    // A file, a folder, a link and, as the empty part, the staged folder itself, so the owner
    // check has to cover the root of the tree as well as its entries.
    const std::vector<std::string> parts = {"bin/tarnwick-hq", "bin", "bin/hq", ""};
    const Package package = sign(release("1.0.1"), "1.0.1");
    for (const std::string& part : parts) {
        auto staged = stage_signed_package(SignedPackage{package.bytes, package.signature, "1.0.1"},
                                           identity(key_.public_key_base64()), bundle());
        ASSERT_TRUE(staged.ok()) << part << ": " << staged.error();
        // Joining an empty part would append a slash to the folder's path, so the root is used as
        // it is.
        const fs::path path = part.empty() ? staged->folder : staged->folder / part;
        // lchown changes the link bin/hq itself; chown would follow it and hand over its target
        // instead.
        ASSERT_EQ(::lchown(path.c_str(), kSomeoneElse, static_cast<gid_t>(-1)), 0) << path;
        EXPECT_EQ(commit_staged_bundle(*staged, bundle(), native_path_moves()).error(),
                  "The staged update changed after it was verified; nothing was installed")
            << part;
        EXPECT_EQ(installed(), "1.0.0") << part;
        EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"}) << part;
    }
}

// A bundle install stopped dead at a step of the swap (the exchange itself is one atomic step):
// the bundle afterwards is one whole version, old or new, and the next run sweeps what the
// stopped one left beside it and installs.
TEST_F(PrivilegedInstall, AnInstallStoppedAtAnyStepLeavesOneWholeVersion) {
    struct Case {
        const char* step;
        std::string installed_after;
    };
    const std::vector<Case> cases = {{"before-exchange", "1.0.0"},
                                     {"after-exchange", "#!/bin/sh\necho 1.0.1\n"}};
    for (const Case& c : cases) {
        // The previous case ends with 1.0.2 installed, so the bundle is rebuilt to start again
        // from 1.0.0.
        fs::remove_all(apps());
        SetUp();
        const auto stopped =
            run_helper(helper(), bundle(), "1.0.1", sign(release("1.0.1"), "1.0.1"),
                       {"/usr/bin/env", std::string("TARNWICK_TEST_STOP_AT=") + c.step});
        // A status of -1 sets the stopped run apart from a refusal, which ends with 1.
        EXPECT_EQ(stopped.status, -1) << c.step << ": " << stopped.output;
        EXPECT_EQ(installed(), c.installed_after) << c.step;
        // Two entries: the bundle and the folder under the staging name. Before the exchange that
        // folder holds the new version, after it the old one.
        EXPECT_EQ(listing(apps()).size(), 2u) << c.step;

        // Uses 1.0.2, so its output cannot be mistaken for the 1.0.1 that the stopped run may
        // already have put in place.
        const auto next = run_helper(helper(), bundle(), "1.0.2", sign(release("1.0.2"), "1.0.2"));
        EXPECT_EQ(next.status, 0) << c.step << ": " << next.output;
        EXPECT_EQ(testing::run_command({(bundle() / "bin" / "hq").string()}).output, "1.0.2\n")
            << c.step;
        EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"}) << c.step;
    }
}

// The disk holding the bundle fills up while the release is unpacked beside it: the run fails
// saying so, the old version stays whole with nothing left beside it, and once there is room the
// next update installs.
TEST_F(PrivilegedInstall, AnUnpackThatFillsTheDiskLeavesTheOldVersion) {
    fs::remove_all(apps());
    // Mounted before SetUp() runs again, so the bundle and the staging folder beside it both lie
    // on the small disk. The package files stay in dir_ outside it, and signing them takes none of
    // its room.
    testing::SmallDisk disk(apps());
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.why_not();
    }
    SetUp();
    // Room for the installed bundle and 1 MiB more, less than the release's tree takes (its copy
    // of the helper alone is larger, even where the unpack leaves holes in it).
    ASSERT_TRUE(disk.leave_room(std::uintmax_t{1} << 20));

    const auto full = run_helper(helper(), bundle(), "1.0.1", sign(release("1.0.1"), "1.0.1"));
    EXPECT_EQ(full.status, 1) << full.output;
    // Searches for the system's text for ENOSPC only, because the rest of the message is not fixed
    // here.
    EXPECT_NE(full.output.find("No space left on device"), std::string::npos) << full.output;
    EXPECT_EQ(installed(), "1.0.0");
    EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"});

    // The full run has already removed its partial tree, as the listing above shows, so the retry
    // starts from the old bundle alone.
    ASSERT_TRUE(disk.make_room());
    const auto next = run_helper(helper(), bundle(), "1.0.1", sign(release("1.0.1"), "1.0.1"));
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(testing::run_command({(bundle() / "bin" / "hq").string()}).output, "1.0.1\n");
    EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"});
}

// The release verifies but its program does not start here, or calls itself another version:
// the helper checks it from staging before the swap, so the installed version stays, nothing is
// left beside it, and a release that starts installs next.
TEST_F(PrivilegedInstall, AReleaseWhoseProgramFailsItsStartUpCheckIsNotInstalled) {
    struct Case {
        const char* name;
        std::string program;
        std::string failure;
    };
    const std::string refused =
        "The new version failed its start-up check, so it was not installed and the installed "
        "version was kept: tarnwick-hq --version ";
    // Both packages are correctly signed as 1.0.1, so only starting the program reveals the fault.
    // The first case must pass on the exit status and the error text; the second must pick "1.0.2"
    // out of "Tarnwick HQ 1.0.2" and compare it with the announced version.
    const std::vector<Case> cases = {
        {"cannot load", "#!/bin/sh\necho 'cannot open shared object file' >&2\nexit 127\n",
         refused + "ended with status 127: cannot open shared object file\n"},
        {"another version inside", "#!/bin/sh\necho 'Tarnwick HQ 1.0.2'\n",
         refused + "reports version \"1.0.2\", not the announced 1.0.1\n"},
    };
    for (const Case& c : cases) {
        const auto run =
            run_helper(helper(), bundle(), "1.0.1", sign(release("1.0.1", c.program), "1.0.1"));
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_EQ(run.output, c.failure) << c.name;
        EXPECT_EQ(installed(), "1.0.0") << c.name;
        EXPECT_EQ(listing(apps()), std::vector<std::string>{"tarnwick-hq"}) << c.name;
    }
    // The default program prints just "1.0.1" with no name before it, and the start-up check must
    // accept that form too.
    const auto next = run_helper(helper(), bundle(), "1.0.1", sign(release("1.0.1"), "1.0.1"));
    EXPECT_EQ(next.status, 0) << next.output;
    EXPECT_EQ(testing::run_command({(bundle() / "bin" / "hq").string()}).output, "1.0.1\n");
}

}  // namespace
}  // namespace tarnwick::update
