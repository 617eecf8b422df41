#include "update/bundle_swap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "test_support.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using Status = SwapOutcome::Status;

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class BundleSwap : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const auto& [folder, version] : {std::pair{bundle(), "old"}, {staged(), "new"}}) {
            fs::create_directories(folder / "bin");
            testing::write_text(folder / "bin" / "tarnwick-hq", version);
        }
    }
    fs::path bundle() const { return dir_ / "apps" / "tarnwick-hq"; }
    fs::path staged() const { return dir_ / "apps" / ".tarnwick-hq.new-1"; }
    std::string installed() const { return testing::read_text(bundle() / "bin" / "tarnwick-hq"); }

    // Real moves, except that the exchange is unsupported and the listed renames fail.
    PathMoves failing(const std::vector<std::pair<fs::path, int>>& failures = {}) const {
        PathMoves real = native_path_moves();
        return PathMoves{[](const fs::path&, const fs::path&) { return EINVAL; },
                         [real, failures](const fs::path& from, const fs::path& to) {
                             for (const auto& [path, error] : failures) {
                                 if (from == path || from.filename().string().starts_with(
                                                         path.filename().string())) {
                                     return error;
                                 }
                             }
                             return real.rename(from, to);
                         }};
    }

    testing::TempDir dir_;
};

TEST_F(BundleSwap, ExchangesAtomicallyAndRemovesTheOldCopy) {
    const SwapOutcome outcome = swap_bundle(staged(), bundle(), native_path_moves());
    ASSERT_EQ(outcome.status, Status::kDone) << outcome.message;
    EXPECT_EQ(installed(), "new");
    EXPECT_EQ(listing(dir_ / "apps"), std::vector<std::string>{"tarnwick-hq"});
}

TEST_F(BundleSwap, FallsBackToMovingAsideWhenExchangeIsUnsupported) {
    const SwapOutcome outcome = swap_bundle(staged(), bundle(), failing());
    ASSERT_EQ(outcome.status, Status::kDone) << outcome.message;
    EXPECT_EQ(installed(), "new");
    EXPECT_EQ(listing(dir_ / "apps"), std::vector<std::string>{"tarnwick-hq"});
}

TEST_F(BundleSwap, MovesTheOldBundleBackWhenTheNewOneCannotBePlaced) {
    const SwapOutcome outcome = swap_bundle(staged(), bundle(), failing({{staged(), EIO}}));
    ASSERT_EQ(outcome.status, Status::kFailed);
    EXPECT_EQ(outcome.message,
              "Could not put the new version in place: Input/output error; the previous version "
              "is still installed");
    EXPECT_EQ(installed(), "old");
    EXPECT_EQ(listing(dir_ / "apps"),
              (std::vector<std::string>{".tarnwick-hq.new-1", "tarnwick-hq"}));
}

TEST_F(BundleSwap, NamesWhereTheOldBundleWasLeftWhenNothingWorks) {
    // The set-aside copy is named ".tarnwick-hq.old-<random>": fail every move out of it.
    const SwapOutcome outcome = swap_bundle(
        staged(), bundle(), failing({{staged(), EIO}, {dir_ / "apps" / ".tarnwick-hq.old-", EIO}}));
    ASSERT_EQ(outcome.status, Status::kFailed);
    const std::string prefix =
        "Could not put the new version in place (Input/output error) nor "
        "move the previous version back (Input/output error); the previous "
        "version was left at ";
    ASSERT_EQ(outcome.message.rfind(prefix, 0), 0u) << outcome.message;
    const fs::path left = outcome.message.substr(prefix.size());
    EXPECT_EQ(left.parent_path(), dir_ / "apps");
    EXPECT_EQ(testing::read_text(left / "bin" / "tarnwick-hq"), "old");
    EXPECT_FALSE(fs::exists(bundle()));
}

TEST_F(BundleSwap, TellsPermissionApartFromOtherFailures) {
    auto refused = [](const fs::path&, const fs::path&) { return EACCES; };
    EXPECT_EQ(swap_bundle(staged(), bundle(), PathMoves{refused, refused}).status,
              Status::kPermissionDenied);
    EXPECT_EQ(swap_bundle(staged(), bundle(), failing({{bundle(), EPERM}})).status,
              Status::kPermissionDenied);
    const SwapOutcome busy = swap_bundle(staged(), bundle(), failing({{bundle(), EBUSY}}));
    EXPECT_EQ(busy.status, Status::kFailed);
    EXPECT_EQ(busy.message, "Could not move the installed version aside: Device or resource busy");
    EXPECT_EQ(installed(), "old");
}

TEST_F(BundleSwap, HelperCopiesAStagedBundleFromElsewhereAndSwaps) {
    const fs::path elsewhere = dir_ / "tmp" / "staged";
    fs::create_directories(elsewhere / "bin");
    testing::write_text(elsewhere / "bin" / "tarnwick-hq", "copied");
    fs::create_symlink("tarnwick-hq", elsewhere / "bin" / "hq");
    const auto run =
        testing::run_command({TARNWICK_SWAP_HELPER, elsewhere.string(), bundle().string()});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(installed(), "copied");
    EXPECT_EQ(fs::read_symlink(bundle() / "bin" / "hq"), "tarnwick-hq");
    EXPECT_EQ(listing(dir_ / "apps"),
              (std::vector<std::string>{".tarnwick-hq.new-1", "tarnwick-hq"}));
}

TEST_F(BundleSwap, HelperRefusesOddArguments) {
    const std::vector<std::vector<std::string>> calls = {
        {TARNWICK_SWAP_HELPER},
        {TARNWICK_SWAP_HELPER, "relative", bundle().string()},
        {TARNWICK_SWAP_HELPER, staged().string(), (dir_ / "apps" / "missing").string()},
        {TARNWICK_SWAP_HELPER, staged().string(), bundle().string() + "/../tarnwick-hq"},
        {TARNWICK_SWAP_HELPER, bundle().string(), bundle().string()},
    };
    for (const auto& call : calls) {
        const auto run = testing::run_command(call);
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(installed(), "old");
    }
}

TEST_F(BundleSwap, ElevatedSwapRunsTheHelperThroughTheLauncher) {
    // env stands in for pkexec: it runs the helper with the paths as its own arguments.
    const ElevatedSwap through_env{"/usr/bin/env", TARNWICK_SWAP_HELPER};
    const auto done = swap_bundle_elevated(staged(), bundle(), through_env);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(installed(), "new");

    const fs::path dismissed = dir_ / "dismissed";
    testing::write_text(dismissed, "#!/bin/sh\nexit 126\n");
    fs::permissions(dismissed, fs::perms::owner_all);
    EXPECT_EQ(swap_bundle_elevated(staged(), bundle(), {dismissed, TARNWICK_SWAP_HELPER}).error(),
              "Administrator rights were not granted; the update was not installed");

    const auto failed = swap_bundle_elevated(dir_ / "apps" / "absent", bundle(), through_env);
    EXPECT_EQ(failed.error(), "The installer helper was given invalid folders");

    EXPECT_EQ(
        swap_bundle_elevated(staged(), bundle(), {"/usr/bin/env", dir_ / "no-helper"}).error(),
        "Installing the update needs administrator rights, but the helper " +
            (dir_ / "no-helper").string() + " is missing");
    EXPECT_EQ(installed(), "new");
}

}  // namespace
}  // namespace tarnwick::update
