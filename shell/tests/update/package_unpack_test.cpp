/*
 * Checks that a gzip tar package built in memory is unpacked into a destination folder, or refused
 * with a set message and no effect beside that folder. The fixture lays out a work folder holding
 * the destination and a sentinel file, and the tests turn lists of archive entries into bytes,
 * unpack them and inspect both the result and the disk. Tables of cases share one destination, so
 * it is emptied and recreated before each case. The last test leaves archives aside and asks the
 * link check directly about a small directory tree.
 */
#include "update/package_unpack.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstddef>
#include <set>

#include "test_support.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using Kind = ArchiveEntry::Kind;

// Every path under `root`, links not followed, for "nothing else was written" checks.
std::set<std::string> tree(const fs::path& root) {
    std::set<std::string> paths;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        // The relative path is worked out on the text alone. fs::relative would resolve symlinks
        // first and list lib/up as share/notes.txt, hiding the link itself.
        paths.insert(it->path().lexically_relative(root).string());
    }
    return paths;
}

class PackageUnpack : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(dir_ / "work" / "dest");
        // The sentinel sits right beside dest, so an entry named ../keep.txt would land on it if
        // it were joined to dest unchecked. Its content must still read "outside" after every
        // refused package.
        testing::write_text(dir_ / "work" / "keep.txt", "outside");
    }
    fs::path dest() const { return dir_ / "work" / "dest"; }
    // Runs the whole path from entries to disk, so a test controls exact names, order, types and
    // modes without archive files kept on disk. dest() must already exist as the test wants it,
    // because nothing is reset here.
    Result<void> unpack(const std::vector<ArchiveEntry>& entries) {
        const auto bytes = testing::make_tar_gz(entries);
        return unpack_bundle(bytes, dest());
    }

    testing::TempDir dir_;
};

TEST_F(PackageUnpack, UnpacksTheBundleFolderContents) {
    auto entries = testing::bundle_entries("tarnwick-hq-1.0.1", "1.0.1");
    entries.push_back({"tarnwick-hq-1.0.1/lib/", Kind::kDirectory, "", 0755});
    // A hard link names its target from the archive's root, top folder included, while the symlink
    // below is resolved from its own folder: lib/ plus ../share/notes.txt gives share/notes.txt.
    entries.push_back(
        {"tarnwick-hq-1.0.1/lib/same", Kind::kHardlink, "tarnwick-hq-1.0.1/share/notes.txt"});
    entries.push_back({"tarnwick-hq-1.0.1/lib/up", Kind::kSymlink, "../share/notes.txt"});
    ASSERT_TRUE(unpack(entries).ok());
    // The top folder's name is gone from the expected paths: tarnwick-hq-1.0.1/lib/up arrives as
    // lib/up. Comparing the whole set also catches extra entries, not just absent ones.
    EXPECT_EQ(tree(dest()),
              (std::set<std::string>{"bin", "bin/tarnwick-hq", "bin/hq", "share", "share/notes.txt",
                                     "lib", "lib/same", "lib/up"}));
    EXPECT_EQ(testing::read_text(dest() / "bin" / "tarnwick-hq"), "#!/bin/sh\necho 1.0.1\n");
    EXPECT_NE(fs::status(dest() / "bin" / "tarnwick-hq").permissions() & fs::perms::owner_exec,
              fs::perms::none);
    EXPECT_EQ(fs::read_symlink(dest() / "bin" / "hq"), "tarnwick-hq");
    EXPECT_EQ(testing::read_text(dest() / "lib" / "up"), "release 1.0.1");
    // Equal content would not be enough here: equivalent() holds when both names lead to the same
    // file, so a copy in place of the hard link fails.
    EXPECT_TRUE(fs::equivalent(dest() / "lib" / "same", dest() / "share" / "notes.txt"));
}

TEST_F(PackageUnpack, AcceptsEveryLayoutThatTarWritesForABundle) {
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        // Permission bits that dest() itself must end up with, since the bundle folder's contents
        // land directly in it. The first case has no folder entry to give a mode and expects 0755.
        int bundle_mode;
    };
    const std::vector<Case> cases = {
        {"dot-slash names under a top folder, no folder entries",
         {{"./app/bin/tarnwick-hq", Kind::kFile, "x", 0755}},
         0755},
        // What `tar -C bundle .` writes: the archive's root is the bundle folder itself.
        {"the bundle's contents at the root",
         {{"./", Kind::kDirectory, "", 0750},
          {"./bin/", Kind::kDirectory, "", 0755},
          {"./bin/tarnwick-hq", Kind::kFile, "x", 0755},
          {"./bin/same", Kind::kHardlink, "./bin/tarnwick-hq"}},
         0750},
        {"a top folder whose mode the package gives",
         {{"app/", Kind::kDirectory, "", 0711}, {"app/bin/tarnwick-hq", Kind::kFile, "x", 0755}},
         0711},
    };
    for (const Case& c : cases) {
        fs::remove_all(dest());
        fs::create_directory(dest());
        // Starts from 0700, which no case expects, so the 0755, 0750 or 0711 checked below has to
        // be set by the unpacking and cannot be left over from creating the folder.
        fs::permissions(dest(), fs::perms::owner_all);
        const auto result = unpack(c.entries);
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error();
        EXPECT_EQ(testing::read_text(dest() / "bin" / "tarnwick-hq"), "x") << c.name;
        EXPECT_EQ(static_cast<int>(fs::status(dest()).permissions()), c.bundle_mode) << c.name;
    }
}

TEST_F(PackageUnpack, RefusesUnsafeEntriesAndWritesNothingOutside) {
    struct Case {
        const char* name;
        std::vector<ArchiveEntry> entries;
        // Beginning of the expected message. Cases that use the absolute path of keep.txt stop
        // after the colon, because that path depends on the temporary folder.
        const char* failure;
    };
    const std::string outside = (dir_ / "work" / "keep.txt").string();
    // Several links here look harmless as text. With here -> ".", the target here/.. means app/..,
    // one level above the bundle, though cancelling "here" against ".." would give app itself. In
    // the later-entry case, d/x/../.. ends at app while x is missing, but once x -> "." exists it
    // ends above app. That refusal therefore depends on entries that come after the link, and its
    // message names the link without the top folder.
    const std::vector<Case> cases = {
        {"absolute path",
         {{outside, Kind::kFile, "overwritten"}},
         "The update package holds an absolute path: "},
        {"dot-dot at the top",
         {{"../keep.txt", Kind::kFile, "overwritten"}},
         "The update package holds a path with \"..\": ../keep.txt"},
        {"dot-dot inside",
         {{"app/bin/../../../keep.txt", Kind::kFile, "overwritten"}},
         "The update package holds a path with \"..\": app/bin/../../../keep.txt"},
        {"absolute symlink",
         {{"app/", Kind::kDirectory}, {"app/escape", Kind::kSymlink, outside}},
         "The update package holds a link pointing outside: app/escape"},
        {"relative symlink climbing out",
         {{"app/", Kind::kDirectory}, {"app/bin/escape", Kind::kSymlink, "../../keep.txt"}},
         "The update package holds a link pointing outside: app/bin/escape"},
        {"write through an escaping symlink",
         {{"app/", Kind::kDirectory},
          {"app/up", Kind::kSymlink, ".."},
          {"app/up/keep.txt", Kind::kFile, "overwritten"}},
         "The update package holds a link pointing outside: app/up"},
        {"symlink inside whose resolution climbs out",
         {{"app/", Kind::kDirectory},
          {"app/here", Kind::kSymlink, "."},
          {"app/away", Kind::kSymlink, "here/.."}},
         "The update package holds a link pointing outside: app/away"},
        {"symlink turned outward by a later entry",
         {{"app/", Kind::kDirectory},
          {"app/d/", Kind::kDirectory},
          {"app/link", Kind::kSymlink, "d/x/../.."},
          {"app/d/x", Kind::kSymlink, "."}},
         "The update package holds a link pointing outside: link"},
        {"hard link to an outside file",
         {{"app/", Kind::kDirectory}, {"app/h", Kind::kHardlink, outside}},
         "The update package holds an absolute path: "},
        {"hard link climbing out",
         {{"app/", Kind::kDirectory}, {"app/h", Kind::kHardlink, "app/../keep.txt"}},
         "The update package holds a path with \"..\": app/../keep.txt"},
        {"hard link to another top folder",
         {{"app/", Kind::kDirectory}, {"app/h", Kind::kHardlink, "other/file"}},
         "The update package holds a hard link pointing outside: app/h"},
        {"fifo",
         {{"app/", Kind::kDirectory}, {"app/pipe", Kind::kFifo}},
         "The update package holds a device, FIFO or socket: app/pipe"},
        {"character device",
         {{"app/", Kind::kDirectory}, {"app/null", Kind::kCharDevice}},
         "The update package holds a device, FIFO or socket: app/null"},
        {"block device",
         {{"app/", Kind::kDirectory}, {"app/loop", Kind::kBlockDevice}},
         "The update package holds a device, FIFO or socket: app/loop"},
        {"two top-level folders",
         {{"app/bin/tarnwick-hq", Kind::kFile, "x"}, {"other/bin/tarnwick-hq", Kind::kFile, "x"}},
         "The update package holds more than one top-level folder: app, other"},
        {"loose file at the top",
         {{"tarnwick-hq", Kind::kFile, "x"}},
         "The update package does not hold a bundle folder"},
        {"root layout then a second root",
         {{"./", Kind::kDirectory}, {"./bin/tarnwick-hq", Kind::kFile, "x"}, {".", Kind::kFile}},
         "The update package does not hold a bundle folder"},
        {"empty archive", {}, "The update package holds no bundle"},
    };
    for (const Case& c : cases) {
        // A refused package may have written some entries before it failed, so leftovers are
        // cleared to keep one case from affecting the next.
        fs::remove_all(dest());
        fs::create_directory(dest());
        const auto result = unpack(c.entries);
        ASSERT_FALSE(result.ok()) << c.name;
        // rfind with position 0 can match only at the start, which makes this a prefix test.
        EXPECT_EQ(result.error().rfind(c.failure, 0), 0u) << c.name << ": " << result.error();
        EXPECT_EQ(testing::read_text(dir_ / "work" / "keep.txt"), "outside") << c.name;
        std::set<std::string> beside;
        for (const auto& entry : fs::directory_iterator(dir_ / "work")) {
            beside.insert(entry.path().filename().string());
        }
        // The set must match exactly, so dest itself has to survive a refusal as well as nothing
        // new appearing next to it.
        EXPECT_EQ(beside, (std::set<std::string>{"keep.txt", "dest"}))
            << c.name << " left something beside the destination";
        std::set<std::string> under_dest = tree(dest());
        for (const std::string& path : under_dest) {
            // symlink_status looks at the entry itself, not at what a link leads to. Ordinary
            // files left under dest are tolerated after a refusal; special nodes are not.
            EXPECT_FALSE(fs::is_fifo(fs::symlink_status(dest() / path))) << c.name;
            EXPECT_FALSE(fs::is_character_file(fs::symlink_status(dest() / path))) << c.name;
            EXPECT_FALSE(fs::is_block_file(fs::symlink_status(dest() / path))) << c.name;
        }
    }
}

TEST_F(PackageUnpack, RefusesWhatIsNotAGzipTar) {
    const std::string text = "certainly not an archive";
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const auto result = unpack_bundle(bytes, dest());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind("The update package is not a gzip tar archive", 0), 0u)
        << result.error();

    // Incompressible content, so that half the archive ends inside the program's data.
    std::string noise(std::size_t{64} * 1024, '\0');
    randombytes_buf(noise.data(), noise.size());
    auto cut = testing::make_tar_gz({{"app/bin/tarnwick-hq", Kind::kFile, noise, 0755}});
    // Random data keeps the archive slightly above 64 KiB, so the cut falls near 32 KiB, well past
    // the entry's header. Reading starts normally and fails midway, unlike the plain text above,
    // which is rejected as no archive at all.
    cut.resize(cut.size() / 2);
    fs::remove_all(dest());
    fs::create_directory(dest());
    const auto damaged = unpack_bundle(cut, dest());
    ASSERT_FALSE(damaged.ok());
    // Searches anywhere in the message, so the words around the gzip error are left open.
    EXPECT_NE(damaged.error().find("truncated gzip input"), std::string::npos) << damaged.error();
}

TEST(LinkStaysInside, FollowsLinksAsTheKernelWould) {
    testing::TempDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "a" / "b");
    fs::create_directory_symlink(".", root / "self");
    fs::create_directory_symlink("a/b", root / "deep");
    // Neither loop link ever reaches a real file. Creating them works because a symlink's target
    // need not exist.
    fs::create_symlink("loop2", root / "loop1");
    fs::create_symlink("loop1", root / "loop2");
    struct Case {
        // Folder the link would sit in, relative to root, with "" for root itself. The target is
        // resolved from there.
        const char* from;
        const char* target;
        bool inside;
    };
    // Reaching root exactly still counts as inside: from a/b, "../.." stops at root and passes,
    // and a third ".." fails. Links are followed before ".." applies, so deep/../.. goes a/b, a,
    // root and passes, while self/.. leaves root at once. A missing name counts as one level, so
    // missing/../a is inside and missing/../.. is not. Absolute and empty targets and loops are
    // refused.
    const Case cases[] = {
        {"", "a/b", true},
        {"a/b", "../..", true},
        {"a/b", "../../..", false},
        {"", "self/self/a", true},
        {"", "self/..", false},
        {"", "deep/../..", true},
        {"", "deep/../../..", false},
        {"", "missing/../a", true},
        {"", "missing/../..", false},
        {"", "/etc", false},
        {"", "", false},
        {"", "loop1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(link_stays_inside(root, c.from, c.target), c.inside)
            << c.from << " -> " << c.target;
    }
}

}  // namespace
}  // namespace tarnwick::update
