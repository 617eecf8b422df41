// Whether a new release starts on this machine at all, asked before it replaces the installed
// one, as the trusted updaters do: a release whose program cannot load here (a library this
// system lacks, another architecture), crashes or hangs at start, or calls itself another version
// would otherwise leave a person with no working program after the restart. The program is run
// from where it was unpacked with `--version`, which it answers before it needs a display, the
// network or the user's files, so the check works in the installer helper too. Blocking; runs on
// the update's background thread or in the helper. Implemented by the platform backend.
#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "util/result.h"

namespace tarnwick::update {

// A program that loads answers --version in moments, even on a loaded machine.
inline constexpr std::chrono::seconds kStartupCheckTimeLimit{30};

// Passes when `program --version` exits with status 0 within `limit` and the first line it
// prints ends with `version` (leading "v"s and build metadata aside). Otherwise the failure says
// why, with the end of what the program printed; its whole process group is stopped.
Result<void> check_program_starts(const std::filesystem::path& program, std::string_view version,
                                  std::chrono::seconds limit = kStartupCheckTimeLimit);

}  // namespace tarnwick::update
