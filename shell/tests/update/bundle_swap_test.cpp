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

}  // namespace
}  // namespace tarnwick::update
