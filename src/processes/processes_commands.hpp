#pragma once
// Handlers of the single-process `processes` commands. Each connects, sends its one
// request, prints its result or its error, and returns the exit status.
#include <cstdint>
#include <optional>
#include <string>

#include "base/stream.hpp"
#include "processes/process_options.hpp"

namespace tyvo {

int run_processes_get(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                      const std::optional<std::string>& app_data_dir_override);

int run_processes_list(const ProcessListOptions& options, OutputStream& out, OutputStream& err,
                       const std::optional<std::string>& app_data_dir_override);

int run_processes_spawn(const ProcessSpawnOptions& options, OutputStream& out, OutputStream& err,
                        const std::optional<std::string>& app_data_dir_override);

int run_processes_stop(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                       const std::optional<std::string>& app_data_dir_override);
int run_processes_start(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                        const std::optional<std::string>& app_data_dir_override);
int run_processes_restart(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                          const std::optional<std::string>& app_data_dir_override);

// The text is printed byte for byte, however large, without a second copy of it.
int run_processes_output(const ProcessOutputOptions& options, OutputStream& out, OutputStream& err,
                         const std::optional<std::string>& app_data_dir_override);

int run_processes_rename(std::int64_t id, const std::string& new_name, bool json, OutputStream& out,
                         OutputStream& err, const std::optional<std::string>& app_data_dir_override);

int run_processes_delete(std::int64_t id, std::optional<std::int64_t> project_id, bool confirm_stop_running,
                         bool json, OutputStream& out, OutputStream& err,
                         const std::optional<std::string>& app_data_dir_override);

// `text` is the already read `--text` (inline or standard input); `options.text` only
// said where it came from. Exactly one of `text` and `options.bytes` is present.
int run_processes_input(const ProcessInputOptions& options, const std::optional<std::string>& text, bool json,
                        OutputStream& out, OutputStream& err,
                        const std::optional<std::string>& app_data_dir_override);

}  // namespace tyvo
