// The installer helper over a copy the Debian package installed, with the real dpkg in a throwaway
// root (dpkg --root): the package database, the installed files and dpkg's own verification are
// what the tests look at. dpkg installs only as root.
#include "update/package_database.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "test_support.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;

using testing::listing;

struct Deb {
    fs::path file;
    std::string signature;
};

class PackagedCopy : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "dpkg installs only as root";
        }
        make_database(root());
        const auto installed = dpkg({"-i", build_deb("tarnwick-hq", "1.0.0").string()});
        ASSERT_EQ(installed.status, 0) << installed.output;
    }

    fs::path root() const { return dir_ / "root"; }
    fs::path bundle() const { return root() / "opt" / "tarnwick-hq"; }
    fs::path helper() const { return bundle() / "bin" / "tarnwick-hq-swap"; }

    static void make_database(const fs::path& root) {
        fs::create_directories(root / "var/lib/dpkg/info");
        fs::create_directories(root / "var/lib/dpkg/updates");
        testing::write_text(root / "var/lib/dpkg/status", "");
    }

    // The package's shape: the bundle in /opt/tarnwick-hq/bin/ with the program and a copy of the
    // test helper, and the md5sums dpkg --verify checks against.
    fs::path build_deb(const std::string& package, const std::string& version,
                       const std::string& control_version = "") {
        const fs::path tree = dir_ / ("tree-" + std::to_string(++debs_));
        const fs::path bin = tree / "opt/tarnwick-hq/bin";
        fs::create_directories(bin);
        fs::create_directories(tree / "DEBIAN");
        testing::write_text(bin / "tarnwick-hq", "#!/bin/sh\necho " + version + "\n");
        fs::copy_file(TARNWICK_SWAP_HELPER, bin / "tarnwick-hq-swap");
        for (const char* name : {"tarnwick-hq", "tarnwick-hq-swap"}) {
            fs::permissions(bin / name, static_cast<fs::perms>(0755));
        }
        testing::write_text(tree / "DEBIAN/control",
                            "Package: " + package + "\nVersion: " +
                                (control_version.empty() ? version : control_version) +
                                "\nArchitecture: all\nMaintainer: Tests <t@tarnwick.example>\n"
                                "Description: test package\n");
        const auto sums = testing::run_command(
            {"/bin/sh", "-c", "cd \"$0\" && md5sum opt/tarnwick-hq/bin/*", tree.string()});
        EXPECT_EQ(sums.status, 0) << sums.output;
        testing::write_text(tree / "DEBIAN/md5sums", sums.output);
        const fs::path deb =
            dir_ / (package + "_" + version + "-" + std::to_string(debs_) + ".deb");
        const auto built = testing::run_command({"/usr/bin/dpkg-deb", "--root-owner-group",
                                                 "-Zgzip", "-b", tree.string(), deb.string()});
        EXPECT_EQ(built.status, 0) << built.output;
        return deb;
    }

    Deb sign(const fs::path& file, const std::string& signed_version) {
        return sign(file, signed_version, key_);
    }
    static Deb sign(const fs::path& file, const std::string& signed_version,
                    const testing::MinisignKey& key) {
        return {file, key.sign(file, "timestamp:1\tversion:" + signed_version)};
    }

    testing::CommandResult dpkg(std::vector<std::string> args, const fs::path& at = {}) const {
        args.insert(args.begin(),
                    {"/usr/bin/dpkg", "--root=" + (at.empty() ? root() : at).string()});
        return testing::run_command(args);
    }

    // The helper as pkexec starts it, from the installed bundle, told only of its dpkg root.
    testing::CommandResult run_helper(const std::string& version, const Deb& package,
                                      const fs::path& at = {}) const {
        const fs::path dpkg_root = at.empty() ? root() : at;
        const fs::path program = dpkg_root / "opt/tarnwick-hq/bin/tarnwick-hq-swap";
        return testing::run_command(
            {"/usr/bin/env", "TARNWICK_TEST_DPKG_ROOT=" + dpkg_root.string(), program.string(),
             (dpkg_root / "opt/tarnwick-hq").string(), version, package.signature},
            package.file);
    }

    std::string version_and_state() const {
        const auto query =
            testing::run_command({"/usr/bin/dpkg-query", "--root=" + root().string(), "-W",
                                  "-f=${Version} ${db:Status-Abbrev}", "tarnwick-hq"});
        return query.output;
    }
    std::string installed_program() const {
        return testing::read_text(bundle() / "bin" / "tarnwick-hq");
    }

    testing::TempDir dir_{testing::private_temp_root(TARNWICK_PRIVATE_TEMP)};
    testing::MinisignKey key_{TARNWICK_HELPER_PUBLIC_KEY, TARNWICK_HELPER_SECRET_KEY};
    int debs_ = 0;
};

TEST_F(PackagedCopy, TheUpdateIsInstalledThroughDpkgAndTheDatabaseStaysTrue) {
    ASSERT_EQ(version_and_state(), "1.0.0 ii ");
    const auto owner = owning_package(bundle() / "bin" / "tarnwick-hq", PackageDatabase{root()});
    ASSERT_TRUE(owner.ok()) << owner.error();
    EXPECT_EQ(*owner, std::optional<std::string>("tarnwick-hq"));

    const auto run = run_helper("1.0.1", sign(build_deb("tarnwick-hq", "1.0.1"), "1.0.1"));
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(version_and_state(), "1.0.1 ii ");
    EXPECT_EQ(installed_program(), "#!/bin/sh\necho 1.0.1\n");
    const auto verified = dpkg({"--verify", "tarnwick-hq"});
    EXPECT_EQ(verified.status, 0);
    EXPECT_EQ(verified.output, "");
    // The staging folder the .deb was installed from is gone.
    EXPECT_EQ(listing(root() / "opt"), std::vector<std::string>{"tarnwick-hq"});
}

TEST_F(PackagedCopy, TheHelperRefusesWhatItCannotTrustAndDpkgIsNotRun) {
    const testing::MinisignKey stranger(dir_.path());
    const fs::path good = build_deb("tarnwick-hq", "1.0.1");
    Deb altered = sign(good, "1.0.1");
    altered.file = dir_ / "altered.deb";
    testing::write_text(altered.file, testing::read_text(good) + "tail");
    const auto tarball = testing::make_tar_gz(testing::bundle_entries("tarnwick-hq", "1.0.1"));
    testing::write_text(dir_ / "bundle.tar.gz", std::string(tarball.begin(), tarball.end()));
    struct Case {
        const char* name;
        std::string version;
        Deb package;
        std::string failure;  // empty: the signature check's own text
    };
    const std::vector<Case> cases = {
        {"signed with another key", "1.0.1", sign(good, "1.0.1", stranger), ""},
        {"changed after signing", "1.0.1", altered, ""},
        {"signed for another version", "1.0.2", sign(good, "1.0.1"), ""},
        {"another package", "1.0.1", sign(build_deb("other-app", "1.0.1"), "1.0.1"),
         "The update package holds the package \"other-app\", not tarnwick-hq"},
        {"another version inside than signed", "1.0.1",
         sign(build_deb("tarnwick-hq", "1.0.1", "1.0.2"), "1.0.1"),
         "The update package holds version \"1.0.2\" of tarnwick-hq, not the announced 1.0.1"},
        {"the installed version", "1.0.0", sign(build_deb("tarnwick-hq", "1.0.0"), "1.0.0"),
         "The update package holds version 1.0.0, which is not newer than the installed 1.0.0"},
        {"an older version", "0.9.0", sign(build_deb("tarnwick-hq", "0.9.0"), "0.9.0"),
         "The update package holds version 0.9.0, which is not newer than the installed 1.0.0"},
        {"a bundle instead of the package", "1.0.1", sign(dir_ / "bundle.tar.gz", "1.0.1"),
         "The update package is not a Debian package: "},
    };
    for (const Case& c : cases) {
        const auto run = run_helper(c.version, c.package);
        EXPECT_EQ(run.status, 1) << c.name << ": " << run.output;
        EXPECT_TRUE(run.output.starts_with(c.failure)) << c.name << ": " << run.output;
        EXPECT_EQ(version_and_state(), "1.0.0 ii ") << c.name;
        EXPECT_EQ(installed_program(), "#!/bin/sh\necho 1.0.0\n") << c.name;
        EXPECT_EQ(dpkg({"--verify", "tarnwick-hq"}).output, "") << c.name;
        EXPECT_EQ(listing(root() / "opt"), std::vector<std::string>{"tarnwick-hq"}) << c.name;
    }
}

// Who owns the bundle is dpkg's answer for the exact path: another package's bundle is not
// replaced, and a bundle no package owns is swapped as before, so a .deb is no bundle for it.
TEST_F(PackagedCopy, TheOwnerDecidesHowTheBundleIsReplaced) {
    const Deb update = sign(build_deb("tarnwick-hq", "1.0.1"), "1.0.1");

    const fs::path foreign = dir_ / "foreign";
    make_database(foreign);
    ASSERT_EQ(dpkg({"-i", build_deb("other-app", "1.0.0").string()}, foreign).status, 0);
    const auto refused = run_helper("1.0.1", update, foreign);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.output, "The bundle " + (foreign / "opt/tarnwick-hq").string() +
                                  " was installed by the package other-app, which the update "
                                  "does not replace\n");
    EXPECT_EQ(testing::read_text(foreign / "opt/tarnwick-hq/bin/tarnwick-hq"),
              "#!/bin/sh\necho 1.0.0\n");

    const fs::path unlisted = dir_ / "unlisted";
    make_database(unlisted);
    fs::create_directories(unlisted / "opt");
    fs::copy(bundle(), unlisted / "opt/tarnwick-hq", fs::copy_options::recursive);
    const auto owner =
        owning_package(unlisted / "opt/tarnwick-hq/bin/tarnwick-hq", PackageDatabase{unlisted});
    ASSERT_TRUE(owner.ok()) << owner.error();
    EXPECT_EQ(*owner, std::nullopt);
    const auto swapped = run_helper("1.0.1", update, unlisted);
    EXPECT_EQ(swapped.status, 1);
    EXPECT_TRUE(swapped.output.starts_with("The update package is not"));
    EXPECT_EQ(testing::read_text(unlisted / "opt/tarnwick-hq/bin/tarnwick-hq"),
              "#!/bin/sh\necho 1.0.0\n");
    EXPECT_EQ(listing(unlisted / "opt"), std::vector<std::string>{"tarnwick-hq"});
}

}  // namespace
}  // namespace tarnwick::update
