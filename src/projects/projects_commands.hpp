#pragma once
// Handlers of the `projects` commands. Each connects, sends its one request, prints its
// result or its error, and returns the exit status.
#include <cstdint>
#include <optional>
#include <string>

#include "base/stream.hpp"

namespace tyvo {

int run_projects_list(bool json, std::optional<std::uint64_t> offset, std::optional<std::uint64_t> limit,
                      OutputStream& out, OutputStream& err, const std::optional<std::string>& app_data_dir_override);

int run_projects_get(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                     const std::optional<std::string>& app_data_dir_override);

int run_projects_create(const std::string& name, const std::string& path, bool json, OutputStream& out,
                        OutputStream& err, const std::optional<std::string>& app_data_dir_override);

// `display_name` none sends null (`--clear`).
int run_projects_rename(std::int64_t id, const std::optional<std::string>& display_name, bool json,
                        OutputStream& out, OutputStream& err,
                        const std::optional<std::string>& app_data_dir_override);

int run_projects_delete(std::int64_t id, bool confirm_stop_running, bool json, OutputStream& out,
                        OutputStream& err, const std::optional<std::string>& app_data_dir_override);

}  // namespace tyvo
