// The start-up check against small programs that behave as a new release can fail to start here:
// a library missing, a crash, a hang, another version.
#include "update/startup_check.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "test_support.h"

namespace tarnwick::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view kRefused =
    "The new version failed its start-up check, so it was not installed and the installed version "
    "was kept: ";

// Gone, or a zombie nobody has reaped yet: a kill is delivered, not awaited.
bool ended(pid_t pid) {
    // Polls every 10 ms for at most 5 seconds; the pause sits in the loop's step, so the first
    // look comes at once.
    for (const auto deadline = std::chrono::steady_clock::now() + 5s;
         std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(10ms)) {
        // read_text answers an empty string for a file that cannot be opened, so a process that is
        // gone has no ") " to find and counts as ended.
        const std::string stat = testing::read_text("/proc/" + std::to_string(pid) + "/stat");
        // The line reads like "123 (sleep) S 1 ...", with the state letter two characters after
        // the closing bracket. The search runs from the end because the program name in brackets
        // may itself contain ") ".
        const std::size_t state = stat.rfind(") ");
        if (state == std::string::npos || stat[state + 2] == 'Z') {
            return true;
        }
    }
    return false;
}

// Writes each script as a numbered program in a folder of its own. GoogleTest builds a new fixture
// for each test, so the numbering starts again at program-1 every time.
class StartupCheck : public ::testing::Test {
  protected:
    fs::path program(const std::string& script, fs::perms perms = fs::perms::owner_all) {
        const fs::path file = dir_ / ("program-" + std::to_string(++programs_));
        testing::write_text(file, "#!/bin/sh\n" + script);
        // Set after writing, because the permissions may leave out the right to write. They
        // replace the file's mode rather than add to it.
        fs::permissions(file, perms);
        return file;
    }
    testing::TempDir dir_;
    int programs_ = 0;
};

TEST_F(StartupCheck, PassesOnlyAProgramThatEndsCleanlyNamingTheAnnouncedVersion) {
    struct Case {
        const char* name;
        std::string script;
        std::string version;
        std::string failure;  // empty: passes; else the text after the common prefix
    };
    const std::string loader_error =
        "tarnwick-hq: error while loading shared libraries: libwebkit2gtk-4.1.so.0: cannot open "
        "shared object file: No such file or directory";
    // The order matters: programs are numbered as the loop creates them, so the fourth case is
    // program-4 and its expected text says so. A case inserted in the middle shifts the numbers in
    // all later failure texts.
    const std::vector<Case> cases = {
        {"the real program's answer",
         "[ \"$1\" = --version ] || exit 2\necho 'Tarnwick HQ 1.0.1'\necho 'Web content: "
         "sandboxed'\n",
         "1.0.1", ""},
        {"a bare version", "echo 1.0.1\n", "v1.0.1", ""},
        {"build metadata aside", "echo 'Tarnwick HQ 1.0.1+ci.7'\n", "1.0.1", ""},
        {"a library missing here", "echo '" + loader_error + "' >&2\nexit 127\n", "1.0.1",
         "program-4 --version ended with status 127: " + loader_error},
        {"a crash", "kill -SEGV $$\n", "1.0.1", "program-5 --version did not end by itself: "},
        {"another version", "echo 'Tarnwick HQ 1.0.0'\n", "1.0.1",
         "program-6 --version reports version \"1.0.0\", not the announced 1.0.1"},
        {"another pre-release", "echo 'Tarnwick HQ 1.0.1-rc.1'\n", "1.0.1",
         "program-7 --version reports version \"1.0.1-rc.1\", not the announced 1.0.1"},
        {"nothing printed", "exit 0\n", "1.0.1",
         "program-8 --version reports version \"\", not the announced 1.0.1"},
    };
    for (const Case& c : cases) {
        const auto checked = check_program_starts(program(c.script), c.version);
        if (c.failure.empty()) {
            EXPECT_TRUE(checked.ok()) << c.name << ": " << checked.error();
            continue;
        }
        // Stops the whole test here, since error() is read next and a passed check has no failure
        // to show.
        ASSERT_FALSE(checked.ok()) << c.name;
        // Only the start is compared, so a case such as the crash can leave out the end of the
        // message.
        EXPECT_TRUE(checked.error().starts_with(std::string(kRefused) + c.failure))
            << c.name << ": " << checked.error();
    }
}

TEST_F(StartupCheck, AProgramThatCannotBeStartedFails) {
    // Without an execute bit the kernel refuses to run the file, even for root, so the outcome
    // does not depend on who runs the tests.
    const fs::path unrunnable = program("echo 1.0.1\n", fs::perms::owner_read);
    const auto checked = check_program_starts(unrunnable, "1.0.1");
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), std::string(kRefused) + "Could not start " + unrunnable.string() +
                                   ": Permission denied");
}

// A program that hangs at start is stopped at the limit with everything it started, so a check
// never holds the update, or the administrator prompt, for longer.
TEST_F(StartupCheck, AHangingProgramIsStoppedWithItsChildrenAtTheLimit) {
    const fs::path child_pid = dir_ / "child.pid";
    // The shell notes its child's process id before it waits, so the id is on disk when the limit
    // strikes. The version is echoed only after the 300-second sleep, far beyond the limit of 1
    // second.
    const fs::path hanging =
        program("sleep 300 &\necho $! >'" + child_pid.string() + "'\nwait\necho 1.0.1\n");
    const auto started = std::chrono::steady_clock::now();
    const auto checked = check_program_starts(hanging, "1.0.1", 1s);
    // Leaves room for a slow machine above the 1-second limit, yet stays far below the 300 seconds
    // that waiting for the child would take.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    ASSERT_FALSE(checked.ok());
    EXPECT_EQ(checked.error(), std::string(kRefused) + hanging.string() +
                                   " did not finish within 1 seconds and was stopped");
    // stoi stops at the newline that echo wrote after the number.
    EXPECT_TRUE(ended(std::stoi(testing::read_text(child_pid))))
        << "the program's child outlived the check";
}

}  // namespace
}  // namespace tarnwick::update
