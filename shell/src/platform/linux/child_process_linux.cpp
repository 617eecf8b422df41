// Linux backend: the one way the update component runs a system tool or a program it is about to
// install. See child_process.h.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "platform/linux/child_process.h"

namespace tarnwick::update {
namespace {

using Clock = std::chrono::steady_clock;

// What is kept of a tool's output: enough for the failure text, never the helper's memory.
constexpr std::size_t kMaxOutputBytes = std::size_t{1} << 13;

// Output beyond the limit keeps its end, where dpkg says what went wrong.
void keep_output(std::string& output, std::string_view more) {
    output.append(more);
    if (output.size() > kMaxOutputBytes) {
        output.erase(0, output.size() - kMaxOutputBytes);
    }
}

// The end of what a tool wrote into its memory file.
std::string output_tail(int sink) {
    const off_t size = ::lseek(sink, 0, SEEK_END);
    if (size <= 0) {
        return {};
    }
    const off_t from = std::max<off_t>(0, size - static_cast<off_t>(kMaxOutputBytes));
    std::string output(static_cast<std::size_t>(size - from), '\0');
    const ssize_t n = ::pread(sink, output.data(), output.size(), from);
    output.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return output;
}

}  // namespace

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

Result<ToolRun> run_tool(const std::vector<std::string>& argv, std::chrono::seconds limit,
                         int* spawn_error, int inherited) {
    const int sink = ::memfd_create("tool-output", MFD_CLOEXEC);
    if (sink < 0) {
        return fail("Could not start " + argv.front() + ": " +
                    std::generic_category().message(errno));
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, sink, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, sink, STDERR_FILENO);
    if (inherited >= 0) {
        // dup2 onto itself clears close-on-exec in the child only.
        posix_spawn_file_actions_adddup2(&actions, inherited, inherited);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so a tool that runs out of time is stopped with everything it started.
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    for (const std::string& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    // dpkg needs ldconfig and its other tools from the system folders, and nothing else.
    char path_variable[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char locale_variable[] = "LC_ALL=C";
    char* environment[] = {path_variable, locale_variable, nullptr};
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, args.front(), &actions, &attributes, args.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        ::close(sink);
        if (spawn_error != nullptr) {
            *spawn_error = spawned;
        }
        return fail("Could not start " + argv.front() + ": " +
                    std::generic_category().message(spawned));
    }

    const int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    const auto deadline = Clock::now() + limit;
    bool timed_out = false;
    while (process >= 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd ended{process, POLLIN, 0};
        const int polled = ::poll(&ended, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        timed_out = polled == 0;
        break;
    }
    if (process >= 0) {
        ::close(process);
    }
    if (timed_out) {
        ::kill(-pid, SIGKILL);
    }
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    const int wait_error = errno;
    ToolRun run;
    run.output = output_tail(sink);
    ::close(sink);
    if (timed_out) {
        return fail(argv.front() + " did not finish within " + std::to_string(limit.count()) +
                    " seconds and was stopped");
    }
    // Without its exit status a tool's run says nothing: never take it for a clean exit.
    if (waited != pid) {
        return fail("Could not learn how " + argv.front() +
                    " ended: " + std::generic_category().message(wait_error));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (WIFSIGNALED(status)) {
        keep_output(run.output, "\n" + argv.front() + " was stopped by signal " +
                                    std::to_string(WTERMSIG(status)));
    }
    return run;
}

}  // namespace tarnwick::update
