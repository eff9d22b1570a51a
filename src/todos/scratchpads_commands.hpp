#pragma once
// Handlers of the `scratchpads` commands. Each connects, sends its one request, prints its
// result or its error, and returns the exit status. Content given in a file or on
// standard input arrives already read (and, for append, with --newline applied).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/command_runner.hpp"
#include "todos/scratchpad_options.hpp"

namespace tyvo {

int run_scratchpads_list(const ScratchpadListOptions& options, const api::CommandContext& ctx);

int run_scratchpads_read(const ScratchpadReadOptions& options, const api::CommandContext& ctx);

// `tags` are sent only when there is at least one.
int run_scratchpads_create(std::int64_t project_id, const std::string& name, const std::string& content,
                           const std::vector<std::string>& tags, const api::CommandContext& ctx);

int run_scratchpads_update(std::int64_t id, std::int64_t project_id, const std::optional<std::string>& name,
                           const std::optional<std::string>& content, const std::vector<std::string>& tags,
                           std::int64_t expected_revision, const api::CommandContext& ctx);

int run_scratchpads_append(std::int64_t id, std::int64_t project_id, const std::string& content,
                           std::int64_t expected_revision, const api::CommandContext& ctx);

int run_scratchpads_rename(std::int64_t id, std::int64_t project_id, const std::string& name,
                           std::int64_t expected_revision, const api::CommandContext& ctx);

int run_scratchpads_delete(std::int64_t id, std::int64_t project_id, std::int64_t expected_revision,
                           const api::CommandContext& ctx);

int run_scratchpads_archive(std::int64_t id, std::int64_t project_id, const api::CommandContext& ctx);

int run_scratchpads_unarchive(std::int64_t id, std::int64_t project_id, const api::CommandContext& ctx);

}  // namespace tyvo
