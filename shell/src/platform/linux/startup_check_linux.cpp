// Linux backend of update/startup_check.h: the new program runs through run_tool, with the clean
// environment and process group every tool the update starts gets.
#include <string>

#include "platform/linux/child_process.h"
#include "update/semver.h"
#include "update/startup_check.h"

namespace tarnwick::update {
namespace {

constexpr std::string_view kFailed =
    "The new version failed its start-up check, so it was not "
    "installed and the installed version was kept: ";

// The last word of the first line: "Tarnwick HQ 1.0.1" names 1.0.1.
std::string_view reported_version(std::string_view output) {
    const std::string_view line = output.substr(0, output.find('\n'));
    const std::size_t space = line.rfind(' ');
    return space == std::string_view::npos ? line : line.substr(space + 1);
}

}  // namespace

Result<void> check_program_starts(const std::filesystem::path& program, std::string_view version,
                                  std::chrono::seconds limit) {
    const std::string shown = program.filename().string() + " --version";
    auto run = run_tool({program.string(), "--version"}, limit);
    if (!run) {
        return fail(std::string(kFailed) + run.error());
    }
    if (run->status != 0) {
        const std::string output = trimmed(run->output);
        return fail(std::string(kFailed) + shown +
                    (run->status == -1 ? " did not end by itself"
                                       : " ended with status " + std::to_string(run->status)) +
                    (output.empty() ? "" : ": " + output));
    }
    const std::string_view reported = reported_version(run->output);
    if (!same_release(reported, version)) {
        return fail(std::string(kFailed) + shown + " reports version \"" + std::string(reported) +
                    "\", not the announced " + std::string(version));
    }
    return {};
}

}  // namespace tarnwick::update
