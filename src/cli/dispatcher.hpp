#pragma once
// Runs one parsed command: help, the version switch and the refused `routine bundle`
// here, everything else through exactly one handler.
#include <optional>
#include <string>

#include "cli/command.hpp"
#include "base/stream.hpp"

namespace tyvo {

// Returns the exit status of the run. Text options are read from `stdin_fd`.
int execute(Command command, OutputStream& out, OutputStream& err,
            const std::optional<std::string>& app_data_dir_override, int stdin_fd = 0);

}  // namespace tyvo
