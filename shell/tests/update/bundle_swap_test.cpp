/*
 * Runs swap_bundle on a temporary apps folder that holds an installed bundle and a staged one
 * beside it, then reads both back to see which version ended up where. The step that exchanges the
 * two paths is passed in as a PathMoves. One test passes the real one; the other passes a function
 * that only returns a chosen errno value, so the error handling runs without a special file
 * system.
 */
#include "update/bundle_swap.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "test_support.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using Status = SwapOutcome::Status;

using testing::listing;

class BundleSwap : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only the first entry spells out std::pair: the list's element type is deduced from it,
        // and the second entry is converted to that type.
        for (const auto& [folder, version] : {std::pair{bundle(), "old"}, {staged(), "new"}}) {
            fs::create_directories(folder / "bin");
            testing::write_text(folder / "bin" / "tarnwick-hq", version);
        }
    }
    fs::path bundle() const { return dir_ / "apps" / "tarnwick-hq"; }
    fs::path staged() const { return dir_ / "apps" / ".tarnwick-hq.new-1"; }
    std::string installed() const { return testing::read_text(bundle() / "bin" / "tarnwick-hq"); }

    // An exchange that fails with `error`, as renameat2 does.
    static PathMoves failing(int error) {
        // Nothing is moved here, so a changed folder afterwards could only come from swap_bundle
        // trying another way.
        return PathMoves{[error](const fs::path&, const fs::path&) { return error; }};
    }

    testing::TempDir dir_;
};

TEST_F(BundleSwap, ExchangesAtomicallyAndRemovesTheOldCopy) {
    const SwapOutcome outcome = swap_bundle(staged(), bundle(), native_path_moves());
    ASSERT_EQ(outcome.status, Status::kDone) << outcome.message;
    EXPECT_EQ(installed(), "new");
    // The exchange leaves the old version under the staged name, so a single entry shows that it
    // was deleted afterwards.
    EXPECT_EQ(listing(dir_ / "apps"), std::vector<std::string>{"tarnwick-hq"});
}

TEST_F(BundleSwap, AFailedExchangeLeavesBothFoldersAsTheyWere) {
    // EINVAL and ENOSYS: no exchange on this file system or kernel. Nothing is moved instead,
    // since a stop between two renames would leave no bundle at all.
    const std::string unsupported = "The file system of " + (dir_ / "apps").string() +
                                    " cannot exchange two folders in one step, so the update was "
                                    "not installed; the installed version is unchanged";
    struct Case {
        int error;
        Status status;
        std::string message;
    };
    const std::vector<Case> cases = {
        {EINVAL, Status::kFailed, unsupported},
        {ENOSYS, Status::kFailed, unsupported},
        {EBUSY, Status::kFailed,
         "Could not put the new version in place: Device or resource busy; the installed version "
         "is unchanged"},
        {EACCES, Status::kPermissionDenied, ""},
        {EPERM, Status::kPermissionDenied, ""},
    };
    // The rows share one pair of folders with no reset between them, which works because a refused
    // swap must leave both in place.
    for (const Case& c : cases) {
        const SwapOutcome outcome = swap_bundle(staged(), bundle(), failing(c.error));
        EXPECT_EQ(outcome.status, c.status) << c.error;
        EXPECT_EQ(outcome.message, c.message) << c.error;
        EXPECT_EQ(installed(), "old") << c.error;
        EXPECT_EQ(testing::read_text(staged() / "bin" / "tarnwick-hq"), "new") << c.error;
        EXPECT_EQ(listing(dir_ / "apps"),
                  (std::vector<std::string>{".tarnwick-hq.new-1", "tarnwick-hq"}))
            << c.error;
    }
}

}  // namespace
}  // namespace tarnwick::update
