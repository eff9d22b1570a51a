#pragma once
// Handlers of the project-wide command batches: `commands stop-all`, `start-all` and
// `restart-all`, also run for their legacy `processes` aliases. `command` is the name
// that labels the output and the errors ("commands stop-all" or "processes stop-all").
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/stream.hpp"

namespace tyvo {

int run_commands_stop_all(std::int64_t project_id, bool json, std::string_view command, OutputStream& out,
                          OutputStream& err, const std::optional<std::string>& app_data_dir_override);
int run_commands_start_all(std::int64_t project_id, bool json, std::string_view command, OutputStream& out,
                           OutputStream& err, const std::optional<std::string>& app_data_dir_override);
int run_commands_restart_all(std::int64_t project_id, bool json, std::string_view command, OutputStream& out,
                             OutputStream& err, const std::optional<std::string>& app_data_dir_override);

}  // namespace tyvo
