#include "update/bundle_install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "test_support.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;

using testing::listing;

void make_program(const fs::path& program, const std::string& text) {
    fs::create_directories(program.parent_path());
    testing::write_text(program, text);
    fs::permissions(program, fs::perms::owner_all);
}

TEST(LocateBundle, FindsTheFolderAboveBin) {
    testing::TempDir dir;
    make_program(dir / "apps/tarnwick-hq/bin/tarnwick-hq", "x");
    fs::create_symlink(dir / "apps/tarnwick-hq/bin/tarnwick-hq", dir / "launcher");
    for (const fs::path& program : {dir / "apps/tarnwick-hq/bin/tarnwick-hq", dir / "launcher"}) {
        const auto found = locate_bundle(program);
        ASSERT_TRUE(found.ok()) << found.error();
        EXPECT_EQ(found->bundle, fs::canonical(dir / "apps/tarnwick-hq"));
        EXPECT_EQ(found->program_name, "tarnwick-hq");
        EXPECT_EQ(found->program, fs::canonical(dir / "apps/tarnwick-hq/bin/tarnwick-hq"));
    }
}

TEST(LocateBundle, RefusesProgramsOutsideABundleOfTheirOwn) {
    testing::TempDir dir;
    make_program(dir / "build/tarnwick-hq", "x");
    make_program(dir / "home/.local/bin/tarnwick-hq", "x");
    make_program(dir / "usr/local/bin/tarnwick-hq", "x");
    const auto loose = locate_bundle(dir / "build/tarnwick-hq");
    EXPECT_EQ(loose.error(), "The running program " + (dir / "build/tarnwick-hq").string() +
                                 " is not inside an installed bundle (<bundle>/bin/tarnwick-hq)");
    for (const char* shared : {"home/.local", "usr/local"}) {
        const auto found = locate_bundle(dir / shared / "bin/tarnwick-hq");
        ASSERT_FALSE(found.ok()) << shared;
        EXPECT_EQ(found.error(), "Tarnwick HQ is installed in the shared folder " +
                                     (dir / shared).string() +
                                     ", not in a bundle folder of its own; it cannot replace "
                                     "that folder");
    }
    EXPECT_FALSE(locate_bundle(dir / "missing/bin/tarnwick-hq").ok());
}

class BundleInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        make_program(dir_ / "apps/tarnwick-hq/bin/tarnwick-hq", "1.0.0");
        fs::create_directories(dir_ / "apps/tarnwick-hq/share");
        testing::write_text(dir_ / "apps/tarnwick-hq/share/old-only.txt", "from 1.0.0");
        location_ = *locate_bundle(dir_ / "apps/tarnwick-hq/bin/tarnwick-hq");
    }
    std::string installed() const {
        return testing::read_text(dir_ / "apps/tarnwick-hq/bin/tarnwick-hq");
    }
    // Signatures are the download's and the helper's business; this part trusts what it gets.
    Result<void> install(const std::vector<ArchiveEntry>& entries, const InstallTools& tools) {
        const auto bytes = testing::make_tar_gz(entries);
        return install_bundle(SignedPackage{bytes, "signature", "1.0.1"}, location_, tools);
    }
    static InstallTools native_only() { return InstallTools{native_path_moves(), nullptr}; }

    testing::TempDir dir_;
    BundleLocation location_;
};

TEST_F(BundleInstall, ReplacesTheWholeBundleAndLeavesNothingBehind) {
    const auto done = install(testing::bundle_entries("tarnwick-hq-1.0.1", "1.0.1"), native_only());
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(installed(), "#!/bin/sh\necho 1.0.1\n");
    EXPECT_FALSE(fs::exists(dir_ / "apps/tarnwick-hq/share/old-only.txt"));
    EXPECT_EQ(listing(dir_ / "apps"), std::vector<std::string>{"tarnwick-hq"});
    const auto run = testing::run_command({(dir_ / "apps/tarnwick-hq/bin/hq").string()});
    EXPECT_EQ(run.output, "1.0.1\n");
}

TEST_F(BundleInstall, RefusesBadPackagesWithoutTouchingTheInstalledBundle) {
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        const char* failure;
    };
    const std::vector<Case> cases = {
        {"no program",
         {{"app/share/notes.txt", ArchiveEntry::Kind::kFile, "x"}},
         "The update package holds no program bin/tarnwick-hq"},
        {"program not executable",
         {{"app/bin/tarnwick-hq", ArchiveEntry::Kind::kFile, "x", 0644}},
         "The update package holds no program bin/tarnwick-hq"},
        {"program is a folder",
         {{"app/bin/tarnwick-hq/", ArchiveEntry::Kind::kDirectory, "", 0755}},
         "The update package holds no program bin/tarnwick-hq"},
        {"a bundle folder holding more than the update brings",
         {testing::program_entry("app", "1.0.1")},
         "The folder %BUNDLE% holds share, which the update does not bring; it is not a "
         "Tarnwick HQ bundle of its own, so it is not replaced"},
        {"escaping link",
         {testing::program_entry("app", "1.0.1"),
          {"app/bin/escape", ArchiveEntry::Kind::kSymlink, "../../../.."}},
         "The update package holds a link pointing outside: app/bin/escape"},
    };
    for (const Case& c : cases) {
        const auto result = install(c.entries, native_only());
        ASSERT_FALSE(result.ok()) << c.name;
        std::string failure = c.failure;
        if (auto at = failure.find("%BUNDLE%"); at != std::string::npos) {
            failure.replace(at, 8, location_.bundle.string());
        }
        EXPECT_EQ(result.error(), failure) << c.name;
        EXPECT_EQ(installed(), "1.0.0") << c.name;
        EXPECT_EQ(listing(dir_ / "apps"), std::vector<std::string>{"tarnwick-hq"}) << c.name;
    }
}

TEST_F(BundleInstall, InstalledTreeCarriesThePackageModesWhateverTheUmask) {
    auto entries = testing::bundle_entries("tarnwick-hq", "1.0.1");
    entries.push_back({"tarnwick-hq/share/loose.txt", ArchiveEntry::Kind::kFile, "x", 0666});
    const mode_t previous = ::umask(077);
    const auto done = install(entries, native_only());
    ::umask(previous);
    ASSERT_TRUE(done.ok()) << done.error();
    const auto mode = [](const fs::path& path) {
        return static_cast<int>(fs::symlink_status(path).permissions());
    };
    const fs::path bundle = dir_ / "apps/tarnwick-hq";
    EXPECT_EQ(mode(bundle), 0755);
    EXPECT_EQ(mode(bundle / "bin"), 0755);
    EXPECT_EQ(mode(bundle / "bin/tarnwick-hq"), 0755);
    EXPECT_EQ(mode(bundle / "share/notes.txt"), 0644);
    EXPECT_EQ(mode(bundle / "share/loose.txt"), 0644);
}

TEST_F(BundleInstall, HandsTheSignedPackageToTheHelperWhenPermissionIsRefused) {
    auto refused = [](const fs::path&, const fs::path&) { return EACCES; };
    std::vector<std::string> handed;
    InstallTools tools{PathMoves{refused},
                       [&](const SignedPackage& package, const fs::path& bundle) -> Result<void> {
                           EXPECT_EQ(bundle, location_.bundle);
                           handed.emplace_back(package.signature);
                           handed.emplace_back(package.version);
                           handed.push_back(std::to_string(package.bytes.size()));
                           return {};
                       }};
    const auto entries = testing::bundle_entries("app", "1.0.1");
    const auto done = install(entries, tools);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(handed,
              (std::vector<std::string>{"signature", "1.0.1",
                                        std::to_string(testing::make_tar_gz(entries).size())}));
    EXPECT_EQ(listing(dir_ / "apps"), std::vector<std::string>{"tarnwick-hq"});

    // A folder the user cannot even write into goes to the helper without unpacking here.
    handed.clear();
    fs::permissions(dir_ / "apps", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(install(entries, tools).ok());
    fs::permissions(dir_ / "apps", fs::perms::owner_all);
    EXPECT_EQ(handed.size(), 3u);
    EXPECT_EQ(installed(), "1.0.0");

    tools.elevate = [](const SignedPackage&, const fs::path&) -> Result<void> {
        return fail("Administrator rights were not granted; the update was not installed");
    };
    EXPECT_EQ(install(entries, tools).error(),
              "Administrator rights were not granted; the update was not installed");
    EXPECT_EQ(installed(), "1.0.0");
    EXPECT_EQ(listing(dir_ / "apps"), std::vector<std::string>{"tarnwick-hq"});
}

}  // namespace
}  // namespace tarnwick::update
