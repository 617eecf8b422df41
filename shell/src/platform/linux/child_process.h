// Linux backend internals: the one way the update component runs another program (dpkg's tools,
// and a new release's program for its start-up check) and waits for it. The child gets no shell,
// no environment of the caller (whoever started the helper through pkexec chooses none of dpkg's
// variables, such as DPKG_ADMINDIR), no terminal to prompt on, and a time limit after which its
// whole process group is killed. Blocking; callable from any thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "util/result.h"

namespace tarnwick::update {

struct ToolRun {
    int status = -1;  // the exit status, or -1 when the tool did not exit by itself
    std::string output;
};

// Standard output and standard error together, into a memory file rather than a pipe: a tool
// whose reader is gone (the helper killed) must not die on its next line, as dpkg would half way
// through an install. The tool runs until it ends or the time is up; then its whole process
// group is killed, and the run fails. A tool that is missing fails with ENOENT in `spawn_error`,
// so callers can tell "no dpkg here". `inherited`, when not -1, is passed on open (the update
// lock, held as long as dpkg runs). The output kept is the end of what the tool wrote.
Result<ToolRun> run_tool(const std::vector<std::string>& argv, std::chrono::seconds limit,
                         int* spawn_error = nullptr, int inherited = -1);

// Without the line ends and spaces a tool's output ends with.
std::string trimmed(std::string text);

}  // namespace tarnwick::update
