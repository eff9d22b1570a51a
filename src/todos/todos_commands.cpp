#include "todos/todos_commands.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "api/collection_scope.hpp"
#include "api/request.hpp"
#include "base/output_buffer.hpp"
#include "base/utf8_text.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "todos/todo_records.hpp"

namespace tyvo {
namespace {

using api::ApiCall;
using api::CommandContext;
using api::CommandIo;

std::string todos_route(std::int64_t project_id) { return fmt::format("projects/{}/todos", project_id); }

std::string todo_route(std::int64_t project_id, std::int64_t id) {
    return fmt::format("projects/{}/todos/{}", project_id, id);
}

std::string_view yes_no(bool value) { return value ? "yes" : "no"; }

// Query values use the JSON spellings true and false, while printed text uses yes and no.
std::string_view bool_word(bool value) { return value ? "true" : "false"; }

// Prints the reply: `text` (a ready text or a renderer) or the reply record as `data`.
template <class Reply, class Text>
void print_reply(const CommandIo& io, const Reply& reply, Text&& text) {
    api::print_success(io, std::forward<Text>(text), [&](json::Writer& w) { json::write_record(w, reply); });
}

// ---- list ----

api::QueryPairs todo_list_query(const TodoListOptions& o) {
    // Only the options that were given become pairs, always in this order; with just --status open
    // and --limit 10 the query holds status=open and then limit=10.
    api::QueryPairs query;
    if (o.completed) query.emplace_back("completed", bool_word(*o.completed));
    if (o.status) query.emplace_back("status", *o.status);
    if (o.is_blocked) query.emplace_back("isBlocked", bool_word(*o.is_blocked));
    if (o.priority) query.emplace_back("priority", *o.priority);
    // An empty --query is still present, so it is added as a pair with an empty value.
    if (o.query) query.emplace_back("query", *o.query);
    // All tags travel as one comma-joined value: tags a and b give tags=a,b.
    if (!o.tags.empty()) query.emplace_back("tags", fmt::format("{}", fmt::join(o.tags, ",")));
    if (o.sort) query.emplace_back("sort", *o.sort);
    // Presence decides, so an offset of 0 is sent too.
    if (o.offset) query.emplace_back("offset", fmt::format("{}", *o.offset));
    if (o.limit) query.emplace_back("limit", fmt::format("{}", *o.limit));
    return query;
}

void render_todo_list(OutputBuffer& b, const ApiTodoListResponse& reply) {
    if (reply.todos.empty()) {
        // The scope alone names the project here.
        b.append(empty_list_text("todos", reply.scope, false, 0));
    } else {
        b.append("ID\tSTATUS\tPRIORITY\tBLOCKED\tCOMMENTS\tTITLE");
        for (const auto& t : reply.todos) {
            // The numbers are formatted on the stack and their digits copied straight into the
            // buffer.
            const fmt::format_int id(t.id), comments(t.comment_count);
            b.push_back('\n');
            b.text().append(id.data(), id.size());
            // STATUS, PRIORITY and BLOCKED, in column order.
            for (std::string_view cell : {t.status, t.priority, yes_no(t.is_blocked)}) {
                b.push_back('\t');
                b.append(cell);
            }
            b.push_back('\t');
            b.text().append(comments.data(), comments.size());
            b.push_back('\t');
            b.append(t.title);
        }
        b.format("\nShowing {} of {} todos.", reply.todos.size(), reply.total_count);
    }
    // Also added after the empty-list text, so a clamped limit is reported even when nothing came
    // back.
    if (reply.limit_clamped) b.format("\nLimit clamped to {}.", reply.limit);
}

// ---- get ----

// The text before the first line feed, without one carriage return before it.
std::string_view first_line(std::string_view text) {
    // "fix\r\nmore" gives "fix". Text without a line feed comes back whole, including any trailing
    // carriage return.
    auto end = text.find('\n');
    if (end == std::string_view::npos) return text;
    text = text.substr(0, end);
    if (text.ends_with('\r')) text.remove_suffix(1);
    return text;
}

// Falls back to the actor ID when the name is blank.
std::string_view comment_author(const ApiTodoComment& c) {
    return utf8::is_blank(c.created_by_actor_name) ? std::string_view(c.created_by_actor_id)
                                                   : std::string_view(c.created_by_actor_name);
}

void render_todo_detail(OutputBuffer& b, const ApiTodoGetResponse& reply) {
    const ApiTodo& t = reply.todo;
    // Counts the comments that came back when there are any; otherwise it uses the reported count,
    // floored at 0, so a count of -3 prints as 0.
    const std::int64_t comments =
        reply.comments ? static_cast<std::int64_t>(reply.comments->size()) : std::max<std::int64_t>(t.comment_count, 0);
    b.format("ID: {}\nProject: {}\nTitle: {}\nStatus: {}\nPriority: {}\nCompleted: {}\nBlocked: {}\nComments: {}\n",
             t.id, t.project_id, t.title, t.status, t.priority, yes_no(t.completed), yes_no(t.is_blocked), comments);
    if (t.tags.empty())
        b.append("Tags: -\n");
    else
        b.format("Tags: {}\n", fmt::join(t.tags, ", "));
    // The body is written only through its own append_to, not through format, and an empty body
    // prints a dash.
    if (t.body.empty()) {
        b.append("Body: -");
    } else {
        b.append("Body:\n");
        t.body.append_to(b);
    }
    // Without comments the output ends right after the body line, with no final line feed.
    if (!reply.comments || reply.comments->empty()) return;
    b.append("\nComment details:");
    // One line per comment with its author, ID and the first line of its body, as in "- builder
    // (3): looks good".
    for (const auto& c : *reply.comments) b.format("\n- {} ({}): {}", comment_author(c), c.id, first_line(c.body));
}

// ---- create and update ----

// The body members in their fixed order; members that are none are left out.
std::string todo_fields_body(const TodoUpdateFields& f) {
    // A create with title "A" and no body or tags gives an object holding exactly title "A", body
    // "" and priority "medium".
    json::Writer w;
    w.begin_object();
    if (f.title) w.key("title").string(*f.title);
    if (f.body) w.key("body").string(*f.body);
    if (f.priority) w.key("priority").string(*f.priority);
    if (f.status) w.key("status").string(*f.status);
    if (f.tags) write_optional_tags_field(w, *f.tags);
    w.end_object();
    return w.take();
}

// The same sentence whatever `changed` says: the reply names a todo that exists, and
// scripts read its ID from the sentence. The JSON carries `changed`.
std::string todo_create_text(const ApiTodoCreateResponse& r) {
    return fmt::format("Created todo {} in project {}.", r.id, r.project_id);
}

std::string todo_update_text(const ApiTodoUpdateResponse& r) {
    std::string text = fmt::format("{} todo {} in project {}.\nTitle: {}\nStatus: {}\nPriority: {}",
                                   r.changed ? "Updated" : "No changes for", r.id, r.project_id, r.todo.title,
                                   r.todo.status, r.todo.priority);
    if (!r.todo.tags.empty()) text += fmt::format("\nTags: {}", fmt::join(r.todo.tags, ", "));
    return text;
}

// What tells `todos create` and `todos update` apart.
template <class Reply>
struct TodoWrite {
    // `command` labels the CommandIo and `method` is the HTTP verb. Plain function pointers keep
    // the descriptors constexpr.
    std::string_view command;
    std::string_view method;
    bool (*read)(json::Reader&, Reply&);
    std::string (*text)(const Reply&);
};

constexpr TodoWrite<ApiTodoCreateResponse> kTodoCreate{"todos create", "POST", read_api_todo_create_response,
                                                       todo_create_text};
constexpr TodoWrite<ApiTodoUpdateResponse> kTodoUpdate{"todos update", "PATCH", read_api_todo_update_response,
                                                       todo_update_text};

template <class Reply>
int run_todo_write(const TodoWrite<Reply>& kind, std::string route, const TodoUpdateFields& fields,
                   const CommandContext& ctx) {
    const CommandIo io = ctx.io(kind.command);
    // The body is built from `fields` before the call, and the route is moved into the ApiCall.
    return api::run_api_command<Reply>(io, ApiCall{kind.method, std::move(route), todo_fields_body(fields)}, kind.read,
                                       [&](const Reply& reply) { print_reply(io, reply, kind.text(reply)); });
}

// ---- complete and incomplete ----

std::string todo_complete_text(const ApiTodoCompleteResponse& r) {
    // The reply says where the todo ended up, whichever way it was asked to go.
    if (r.completed)
        return r.changed ? fmt::format("Completed todo {} in project {}.", r.id, r.project_id)
                         : fmt::format("Todo {} in project {} was already complete.", r.id, r.project_id);
    return r.changed ? fmt::format("Marked todo {} incomplete in project {}.", r.id, r.project_id)
                     : fmt::format("Todo {} in project {} was already incomplete.", r.id, r.project_id);
}

// ---- delete ----

std::string todo_delete_text(const ApiTodoDeleteResponse& r) {
    // A reply with deleted false still succeeds and prints "was not deleted".
    std::string text = r.deleted ? fmt::format("Deleted todo {} in project {}.", r.id, r.project_id)
                                 : fmt::format("Todo {} in project {} was not deleted.", r.id, r.project_id);
    if (r.affected_todo_ids.empty()) return text;
    std::vector<std::int64_t> ids = r.affected_todo_ids;  // the JSON keeps the app's order
    std::sort(ids.begin(), ids.end());
    return text + fmt::format(" Affected todos: {}.", fmt::join(ids, ", "));
}

}  // namespace

// The query pairs are joined onto the collection route by api::append_query; with no options set,
// only the route remains.
int run_todos_list(const TodoListOptions& options, const CommandContext& ctx) {
    const CommandIo io = ctx.io("todos list");
    return api::run_api_command<ApiTodoListResponse>(
        io, ApiCall{"GET", api::append_query(todos_route(options.project_id), todo_list_query(options))},
        read_api_todo_list_response, [&](const ApiTodoListResponse& reply) {
            print_reply(io, reply, [&](OutputBuffer& b) { render_todo_list(b, reply); });
        });
}

// Always asks for comments, which render_todo_detail lists after the body.
int run_todos_get(std::int64_t id, std::int64_t project_id, const CommandContext& ctx) {
    const CommandIo io = ctx.io("todos get");
    return api::run_api_command<ApiTodoGetResponse>(
        io, ApiCall{"GET", todo_route(project_id, id) + "?includeComments=true"}, read_api_todo_get_response,
        [&](const ApiTodoGetResponse& reply) {
            print_reply(io, reply, [&](OutputBuffer& b) { render_todo_detail(b, reply); });
        });
}

int run_todos_create(std::int64_t project_id, const std::string& title, const std::string& body,
                     const std::string& priority, const std::vector<std::string>& tags, const CommandContext& ctx) {
    // Create always sends title, body and priority, even an empty body. It sends no status, and
    // tags only when given.
    TodoUpdateFields fields{title, body, priority, std::nullopt, std::nullopt};
    // An empty tag list leaves the "tags" member out of the body altogether.
    if (!tags.empty()) fields.tags = tags;
    return run_todo_write(kTodoCreate, todos_route(project_id), fields, ctx);
}

int run_todos_update(std::int64_t id, std::int64_t project_id, const TodoUpdateFields& fields,
                     const CommandContext& ctx) {
    // The fields are sent as given; any that are unset are left out of the body.
    return run_todo_write(kTodoUpdate, todo_route(project_id, id), fields, ctx);
}

int run_todos_complete(std::int64_t id, std::int64_t project_id, bool completed, std::optional<bool> release_lock,
                       const CommandContext& ctx) {
    // One handler serves both directions; only the command label and the `completed` value differ.
    const CommandIo io = ctx.io(completed ? "todos complete" : "todos incomplete");
    json::Writer body;
    // The body is {"completed": true} or {"completed": false}, with "releaseLock" added only when
    // that option was given.
    body.begin_object().key("completed").boolean(completed);
    if (release_lock) body.key("releaseLock").boolean(*release_lock);
    body.end_object();
    return api::run_api_command<ApiTodoCompleteResponse>(
        io, ApiCall{"POST", todo_route(project_id, id) + "/complete", body.take()}, read_api_todo_complete_response,
        [&](const ApiTodoCompleteResponse& reply) { print_reply(io, reply, todo_complete_text(reply)); });
}

int run_todos_delete(std::int64_t id, std::int64_t project_id, const CommandContext& ctx) {
    const CommandIo io = ctx.io("todos delete");
    return api::run_api_command<ApiTodoDeleteResponse>(
        io, ApiCall{"DELETE", todo_route(project_id, id)}, read_api_todo_delete_response,
        [&](const ApiTodoDeleteResponse& reply) { print_reply(io, reply, todo_delete_text(reply)); });
}

}  // namespace tyvo
