#pragma once
// Todo records of the local API and their JSON forms.
// Text members are views into the reply, which comes along with the record (json::Held).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/change_reply.hpp"
#include "api/collection_scope.hpp"
#include "api/list_page.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"

namespace tyvo {

// Priority, status and the three times are passed through as the app sends them.
struct ApiTodo {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::string_view title;
    json::EscapedText body;  // often long: kept as written until printed
    std::string_view priority;
    std::string_view status;
    bool completed = false;
    std::optional<std::string_view> locked_by;
    std::int64_t comment_count = 0;
    std::vector<std::string_view> tags;
    std::vector<std::int64_t> blocker_ids;
    bool is_blocked = false;
    std::int64_t unresolved_blocker_count = 0;
    std::string_view created_at;
    std::optional<std::string_view> completed_at;
    std::string_view updated_at;
};

struct ApiTodoComment {
    std::int64_t id = 0;
    std::int64_t todo_id = 0;  // a member of its own, not an alias of `id`
    std::string_view created_by_actor_id;
    std::string_view created_by_actor_name;
    std::string_view updated_by_actor_id;
    std::string_view updated_by_actor_name;
    std::string_view body;
    std::string_view created_at;
    std::string_view updated_at;
};

struct ApiTodoListResponse : ApiListPage {
    ApiCollectionScope scope;
    std::vector<ApiTodo> todos;
};

struct ApiTodoGetResponse {
    std::int64_t id = 0;  // also sent as `todoId`
    ApiCollectionScope scope;
    std::int64_t project_id = 0;
    ApiTodo todo;
    std::optional<std::vector<ApiTodoComment>> comments;  // left out of the output when none
};

// Create and update replies have the same members; only their names in messages differ.
struct ApiTodoCreateResponse {
    std::int64_t id = 0;  // also sent as `todoId`
    std::int64_t project_id = 0;
    bool changed = false;
    ApiTodo todo;
};

struct ApiTodoUpdateResponse {
    std::int64_t id = 0;  // also sent as `todoId`
    std::int64_t project_id = 0;
    bool changed = false;
    ApiTodo todo;
};

struct ApiTodoCompleteResponse {
    std::int64_t id = 0;  // also sent as `todoId`
    std::int64_t project_id = 0;
    bool changed = false;
    bool completed = false;
    std::vector<std::int64_t> affected_todo_ids;
    ApiTodo todo;
};

struct ApiTodoDeleteResponse {
    std::int64_t id = 0;  // also sent as `todoId`
    std::int64_t project_id = 0;
    bool deleted = false;
    std::vector<std::int64_t> affected_todo_ids;
};

inline auto json_table(std::type_identity<ApiTodo>) {
    using R = ApiTodo;
    return json::record("ApiTodo", json::member("id", &R::id), json::member("projectId", &R::project_id),
                        json::member("title", &R::title), json::member("body", &R::body),
                        json::member("priority", &R::priority), json::member("status", &R::status),
                        json::member("completed", &R::completed), json::optional("lockedBy", &R::locked_by),
                        json::member("commentCount", &R::comment_count), json::member("tags", &R::tags),
                        json::member("blockerIds", &R::blocker_ids), json::member("isBlocked", &R::is_blocked),
                        json::member("unresolvedBlockerCount", &R::unresolved_blocker_count),
                        json::member("createdAt", &R::created_at), json::optional("completedAt", &R::completed_at),
                        json::member("updatedAt", &R::updated_at));
}

inline auto json_table(std::type_identity<ApiTodoComment>) {
    using R = ApiTodoComment;
    return json::record("ApiTodoComment", json::member("id", &R::id), json::member("todoId", &R::todo_id),
                        json::member("createdByActorId", &R::created_by_actor_id),
                        json::member("createdByActorName", &R::created_by_actor_name),
                        json::member("updatedByActorId", &R::updated_by_actor_id),
                        json::member("updatedByActorName", &R::updated_by_actor_name),
                        json::member("body", &R::body), json::member("createdAt", &R::created_at),
                        json::member("updatedAt", &R::updated_at));
}

inline auto json_table(std::type_identity<ApiTodoListResponse>) {
    using R = ApiTodoListResponse;
    return list_page_table("ApiTodoListResponse", "todos", &R::todos, ListPaging::Required);
}

inline auto json_table(std::type_identity<ApiTodoGetResponse>) {
    using R = ApiTodoGetResponse;
    return json::record("ApiTodoGetResponse", json::member("id", &R::id).alias("todoId"),
                        json::member("scope", &R::scope), json::member("projectId", &R::project_id),
                        json::member("todo", &R::todo), json::optional("comments", &R::comments).omit_when_empty());
}

inline auto json_table(std::type_identity<ApiTodoCreateResponse>) {
    return change_reply_table("ApiTodoCreateResponse", "todoId", "todo", &ApiTodoCreateResponse::todo);
}

inline auto json_table(std::type_identity<ApiTodoUpdateResponse>) {
    return change_reply_table("ApiTodoUpdateResponse", "todoId", "todo", &ApiTodoUpdateResponse::todo);
}

inline auto json_table(std::type_identity<ApiTodoCompleteResponse>) {
    using R = ApiTodoCompleteResponse;
    return json::record("ApiTodoCompleteResponse", json::member("id", &R::id).alias("todoId"),
                        json::member("projectId", &R::project_id), json::member("changed", &R::changed),
                        json::member("completed", &R::completed),
                        json::member("affectedTodoIds", &R::affected_todo_ids), json::member("todo", &R::todo));
}

inline auto json_table(std::type_identity<ApiTodoDeleteResponse>) {
    using R = ApiTodoDeleteResponse;
    return json::record("ApiTodoDeleteResponse", json::member("id", &R::id).alias("todoId"),
                        json::member("projectId", &R::project_id), json::member("deleted", &R::deleted),
                        json::member("affectedTodoIds", &R::affected_todo_ids));
}

// Readers of a reply's `data` (or a value inside it), at the reader's position.
bool read_api_todo(json::Reader& reader, ApiTodo& out);
bool read_api_todo_comments(json::Reader& reader, std::optional<std::vector<ApiTodoComment>>& out);
bool read_api_todo_list_response(json::Reader& reader, ApiTodoListResponse& out);
bool read_api_todo_get_response(json::Reader& reader, ApiTodoGetResponse& out);
bool read_api_todo_create_response(json::Reader& reader, ApiTodoCreateResponse& out);
bool read_api_todo_update_response(json::Reader& reader, ApiTodoUpdateResponse& out);
bool read_api_todo_complete_response(json::Reader& reader, ApiTodoCompleteResponse& out);
bool read_api_todo_delete_response(json::Reader& reader, ApiTodoDeleteResponse& out);

// The 16 members in declaration order; null for no lock holder or completion time.
void write_api_todo_json(const ApiTodo& todo, json::Writer& writer);

// The member "tags" of a request body, written only by callers that have a list to send.
void write_optional_tags_field(json::Writer& writer, const std::vector<std::string>& tags);

}  // namespace tyvo
