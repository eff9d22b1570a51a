#pragma once
// Handlers of the `todos` commands. Each connects, sends its one request, prints its
// result or its error, and returns the exit status. Bodies given in files or on standard
// input arrive already read.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "api/command_runner.hpp"
#include "todos/todo_options.hpp"

namespace tyvo {

// The changes an update sends; members that are none are left out of the body.
struct TodoUpdateFields {
    std::optional<std::string> title;
    std::optional<std::string> body;
    std::optional<std::string> priority;
    std::optional<std::string> status;
    std::optional<std::vector<std::string>> tags;  // replaces the todo's tags
};

int run_todos_list(const TodoListOptions& options, const api::CommandContext& ctx);

int run_todos_get(std::int64_t id, std::int64_t project_id, const api::CommandContext& ctx);

// `tags` are sent only when there is at least one.
int run_todos_create(std::int64_t project_id, const std::string& title, const std::string& body,
                     const std::string& priority, const std::vector<std::string>& tags, const api::CommandContext& ctx);

int run_todos_update(std::int64_t id, std::int64_t project_id, const TodoUpdateFields& fields,
                     const api::CommandContext& ctx);

// `todos complete` with `completed` true, `todos incomplete` with false.
int run_todos_complete(std::int64_t id, std::int64_t project_id, bool completed, std::optional<bool> release_lock,
                       const api::CommandContext& ctx);

int run_todos_delete(std::int64_t id, std::int64_t project_id, const api::CommandContext& ctx);

}  // namespace tyvo
