/*
 * Runs the nine `scratchpads` commands against the local API. Read and list go through
 * api::run_api_command with GET routes and query pairs built from their options. Create, update,
 * append, rename and delete share run_change, which turns a ScratchpadBody into the JSON body and
 * takes the command name, method, reader and text from one of the ScratchpadChange constants.
 * Archive and unarchive instead connect through api::with_connected_app, post with a fresh request
 * ID, and finish through api::finish_command. Every successful path ends in print_reply, which
 * offers print_success both the text form and the whole reply as JSON.
 */
#include "todos/scratchpads_commands.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string_view>
#include <utility>

#include "api/collection_scope.hpp"
#include "api/reply.hpp"
#include "api/request.hpp"
#include "base/output_buffer.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "todos/scratchpad_records.hpp"
#include "todos/todo_records.hpp"

namespace tyvo {
namespace {

using api::ApiCall;
using api::CommandContext;
using api::CommandIo;

// For example project 3 gives "projects/3/scratchpads", the route of list and create.
std::string scratchpads_route(std::int64_t project_id) { return fmt::format("projects/{}/scratchpads", project_id); }

// Project 3 and scratchpad 9 give "projects/3/scratchpads/9". Update and delete use it bare and
// read adds a query, while append, rename, archive and unarchive add one more step.
std::string scratchpad_route(std::int64_t project_id, std::int64_t id) {
    return fmt::format("projects/{}/scratchpads/{}", project_id, id);
}

std::string_view yes_no(bool value) { return value ? "yes" : "no"; }

// Prints the reply: `text` (a ready text or a renderer) or the reply record as `data`.
template <class Reply, class Text>
void print_reply(const CommandIo& io, const Reply& reply, Text&& text) {
    // The JSON form always writes the whole reply record, whatever the text form is.
    api::print_success(io, std::forward<Text>(text), [&](json::Writer& w) { json::write_record(w, reply); });
}

// ---- read ----

api::QueryPairs read_query(const ScratchpadReadOptions& o) {
    // Each pair is added only when its option is set, in the order mode, sectionHeading, offset,
    // limit.
    api::QueryPairs query;
    // The mode goes on the wire as its word, e.g. Section becomes "section".
    if (o.mode) query.emplace_back("mode", scratchpad_read_mode_word(*o.mode));
    if (o.section_heading) query.emplace_back("sectionHeading", *o.section_heading);
    if (o.offset) query.emplace_back("offset", fmt::format("{}", *o.offset));
    if (o.limit) query.emplace_back("limit", fmt::format("{}", *o.limit));
    return query;
}

void render_read(OutputBuffer& b, const ApiScratchpadReadResponse& reply) {
    const ApiScratchpad& s = reply.scratchpad;
    const ApiScratchpadReadMeta& meta = reply.meta;
    // Mode shows meta.mode, the mode the reply reports, not requested_mode.
    b.format("ID: {}\nProject: {}\nName: {}\nRevision: {}\nMode: {}\n", s.id, s.project_id, s.name, s.revision,
             scratchpad_read_mode_word(meta.mode));
    // The tags, has-more and hint lines appear only when there is something to show, so the block
    // before "Content:" varies in length.
    if (!s.tags.empty()) b.format("Tags: {}\n", fmt::join(s.tags, ", "));
    b.format("Total lines: {}\n", meta.total_lines);
    if (meta.has_more) b.append("Has more: yes\n");
    if (meta.hint) b.format("Hint: {}\n", *meta.hint);
    // Content starts on the line after "Content:" and runs to the end of the output.
    b.append("Content:\n");
    s.content.append_to(b);  // unescaped straight into the stream, never held twice
}

// ---- list ----

api::QueryPairs list_query(const ScratchpadListOptions& o) {
    api::QueryPairs query;
    // Tags travel as one comma-joined value, e.g. {"a", "b"} gives tags=a,b.
    if (!o.tags.empty()) query.emplace_back("tags", fmt::format("{}", fmt::join(o.tags, ",")));
    // A given query is sent even when it is empty.
    if (o.query) query.emplace_back("query", *o.query);
    // Archived scratchpads are asked for only when include_archived is set; otherwise the key is
    // absent.
    if (o.include_archived) query.emplace_back("includeArchived", "true");
    if (o.offset) query.emplace_back("offset", fmt::format("{}", *o.offset));
    if (o.limit) query.emplace_back("limit", fmt::format("{}", *o.limit));
    return query;
}

void render_list(OutputBuffer& b, const ApiScratchpadListResponse& reply, std::int64_t project_id) {
    if (reply.scratchpads.empty()) {
        // An empty page prints empty_list_text's sentence instead of a header and count.
        b.append(empty_list_text("scratchpads", reply.scope, true, project_id));
    } else {
        b.append("ID\tREV\tARCHIVED\tTAGS\tNAME");
        for (const auto& s : reply.scratchpads) {
            // Each row begins with a line feed and, e.g., "9\t4\tno\t", then the tags or "-", then
            // the name as the last cell.
            b.format("\n{}\t{}\t{}\t", s.id, s.revision, yes_no(s.archived));
            if (s.tags.empty())
                b.append("-");
            else
                b.format("{}", fmt::join(s.tags, ","));
            b.format("\t{}", s.name);
        }
        // e.g. "Showing 2 of 7 scratchpads." when two of seven are on this page.
        b.format("\nShowing {} of {} scratchpads.", reply.scratchpads.size(), reply.total_count);
    }
    // The clamp note is printed even after an empty page.
    if (reply.limit_clamped) b.format("\nLimit clamped to {}.", reply.limit);
}

// ---- create, update, append, rename, delete ----

// Request body members in their fixed order; what is none, or an empty tag list, is left out.
struct ScratchpadBody {
    std::optional<std::string_view> name;
    std::optional<std::string_view> content;
    // A pointer, so commands without tags can pass nullptr; body_json treats null and an empty
    // list alike.
    const std::vector<std::string>* tags = nullptr;
    // Left as none only by create.
    std::optional<std::int64_t> expected_revision;
};

// For example, a rename to "x" at revision 3 gives an object with name "x" and expectedRevision 3,
// and a delete sends only expectedRevision.
std::string body_json(const ScratchpadBody& body) {
    json::Writer w;
    w.begin_object();
    if (body.name) w.key("name").string(*body.name);
    if (body.content) w.key("content").string(*body.content);
    if (body.tags && !body.tags->empty()) write_optional_tags_field(w, *body.tags);
    if (body.expected_revision) w.key("expectedRevision").integer(*body.expected_revision);
    w.end_object();
    return w.take();
}

// "{verb} {id} in project {projectId} at revision {revision}."
template <class Reply>
std::string revision_text(std::string_view verb, const Reply& r) {
    // For example, verb "Updated scratchpad" with ID 9, project 3 and revision 5 gives "Updated
    // scratchpad 9 in project 3 at revision 5."
    return fmt::format("{} {} in project {} at revision {}.", verb, r.id, r.project_id, r.scratchpad.revision);
}

// Create, update, append and rename say the same whether or not anything changed: the
// reply names a scratchpad that exists, and scripts read its ID from the sentence. The
// JSON carries `changed`.
std::string created_text(const ApiScratchpadCreateResponse& r) { return revision_text("Created scratchpad", r); }
std::string updated_text(const ApiScratchpadWriteResponse& r) { return revision_text("Updated scratchpad", r); }
std::string appended_text(const ApiScratchpadMutationResponse& r) { return revision_text("Appended to scratchpad", r); }
std::string renamed_text(const ApiScratchpadRenameResponse& r) { return revision_text("Renamed scratchpad", r); }
// The delete reply holds no scratchpad, so this text cannot use revision_text and reports deleted
// instead.
std::string deleted_text(const ApiScratchpadDeleteResponse& r) {
    return r.deleted ? fmt::format("Deleted scratchpad {} in project {}.", r.id, r.project_id)
                     : fmt::format("Scratchpad {} in project {} was not deleted.", r.id, r.project_id);
}

// What tells the commands that send a body apart.
template <class Reply>
struct ScratchpadChange {
    std::string_view command;
    std::string_view method;
    // Function pointers, which let each ScratchpadChange below be a constexpr constant.
    bool (*read)(json::Reader&, Reply&);
    std::string (*text)(const Reply&);
};

// Create posts to the collection route, update PUTs and delete DELETEs the scratchpad route, and
// append and rename post to its /append and /rename steps.
constexpr ScratchpadChange<ApiScratchpadCreateResponse> kCreate{"scratchpads create", "POST",
                                                                read_api_scratchpad_create_response, created_text};
constexpr ScratchpadChange<ApiScratchpadWriteResponse> kUpdate{"scratchpads update", "PUT",
                                                               read_api_scratchpad_write_response, updated_text};
constexpr ScratchpadChange<ApiScratchpadMutationResponse> kAppend{"scratchpads append", "POST",
                                                                  read_api_scratchpad_mutation_response, appended_text};
constexpr ScratchpadChange<ApiScratchpadRenameResponse> kRename{"scratchpads rename", "POST",
                                                                read_api_scratchpad_rename_response, renamed_text};
constexpr ScratchpadChange<ApiScratchpadDeleteResponse> kDelete{"scratchpads delete", "DELETE",
                                                                read_api_scratchpad_delete_response, deleted_text};

template <class Reply>
int run_change(const ScratchpadChange<Reply>& kind, std::string route, const ScratchpadBody& body,
               const CommandContext& ctx) {
    const CommandIo io = ctx.io(kind.command);
    // A body is always sent, even for delete, whose body holds only expectedRevision.
    return api::run_api_command<Reply>(io, ApiCall{kind.method, std::move(route), body_json(body)}, kind.read,
                                       [&](const Reply& reply) { print_reply(io, reply, kind.text(reply)); });
}

// ---- archive and unarchive ----

struct ArchiveAction {
    std::string_view command;
    std::string_view word;  // "archive" or "unarchive", also the last step of the route
};

constexpr ArchiveAction kArchive{"scratchpads archive", "archive"};
constexpr ArchiveAction kUnarchive{"scratchpads unarchive", "unarchive"};

// A reply whose `archived` is not what the action aims at says so, whatever `changed` says.
std::string archive_result_text(const ApiScratchpadArchiveResponse& r, std::string_view action) {
    // The action is compared by its word, so only "archive" counts as archiving and any other word
    // is handled as unarchive.
    const bool archiving = action == "archive";
    // e.g. an archive answered with archived false prints "Scratchpad 9 in project 3 archived:
    // no."
    if (r.archived != archiving)
        return fmt::format("Scratchpad {} in project {} archived: {}.", r.id, r.project_id, yes_no(r.archived));
    if (archiving)
        return r.changed ? fmt::format("Archived scratchpad {} in project {}.", r.id, r.project_id)
                         : fmt::format("Scratchpad {} in project {} was already archived.", r.id, r.project_id);
    return r.changed ? fmt::format("Unarchived scratchpad {} in project {}.", r.id, r.project_id)
                     : fmt::format("Scratchpad {} in project {} was already active.", r.id, r.project_id);
}

// Unlike run_change, it sends no body and connects by itself, creating a new request ID inside the
// connected callback on each call.
int run_archive(const ArchiveAction& action, std::int64_t id, std::int64_t project_id, const CommandContext& ctx) {
    const CommandIo io = ctx.io(action.command);
    // e.g. project 3, scratchpad 9 and archive give "projects/3/scratchpads/9/archive".
    const std::string route = fmt::format("{}/{}", scratchpad_route(project_id, id), action.word);
    auto reply = api::with_connected_app(ctx.app_data_dir_override, [&](const api::ApiClient& client) {
        const std::string request_id = api::new_request_id();
        return api::post_and_decode<ApiScratchpadArchiveResponse>(client, route, request_id,
                                                                  read_api_scratchpad_archive_response);
    });
    // finish_command takes the connected call's result and hands a decoded reply to the printer
    // below.
    return api::finish_command(io, std::move(reply), [&](const ApiScratchpadArchiveResponse& r) {
        print_reply(io, r, archive_result_text(r, action.word));
    });
}

}  // namespace

// The route carries read_query's pairs, and the content is rendered through render_read.
int run_scratchpads_read(const ScratchpadReadOptions& options, const CommandContext& ctx) {
    const CommandIo io = ctx.io("scratchpads read");
    return api::run_api_command<ApiScratchpadReadResponse>(
        io, ApiCall{"GET", api::append_query(scratchpad_route(options.project_id, options.id), read_query(options))},
        read_api_scratchpad_read_response, [&](const ApiScratchpadReadResponse& reply) {
            print_reply(io, reply, [&](OutputBuffer& b) { render_read(b, reply); });
        });
}

int run_scratchpads_list(const ScratchpadListOptions& options, const CommandContext& ctx) {
    const CommandIo io = ctx.io("scratchpads list");
    return api::run_api_command<ApiScratchpadListResponse>(
        io, ApiCall{"GET", api::append_query(scratchpads_route(options.project_id), list_query(options))},
        read_api_scratchpad_list_response, [&](const ApiScratchpadListResponse& reply) {
            // render_list also gets the project ID for its empty-list sentence.
            print_reply(io, reply, [&](OutputBuffer& b) { render_list(b, reply, options.project_id); });
        });
}

// Name and content are always sent, tags are left out when empty, and no expected revision is
// sent.
int run_scratchpads_create(std::int64_t project_id, const std::string& name, const std::string& content,
                           const std::vector<std::string>& tags, const CommandContext& ctx) {
    return run_change(kCreate, scratchpads_route(project_id), {name, content, &tags, std::nullopt}, ctx);
}

// Either name or content may be none and is then left out, while the expected revision is always
// sent.
int run_scratchpads_update(std::int64_t id, std::int64_t project_id, const std::optional<std::string>& name,
                           const std::optional<std::string>& content, const std::vector<std::string>& tags,
                           std::int64_t expected_revision, const CommandContext& ctx) {
    return run_change(kUpdate, scratchpad_route(project_id, id), {name, content, &tags, expected_revision}, ctx);
}

// Only content and the expected revision are sent.
int run_scratchpads_append(std::int64_t id, std::int64_t project_id, const std::string& content,
                           std::int64_t expected_revision, const CommandContext& ctx) {
    return run_change(kAppend, scratchpad_route(project_id, id) + "/append",
                      {std::nullopt, content, nullptr, expected_revision}, ctx);
}

// Only the name and the expected revision are sent.
int run_scratchpads_rename(std::int64_t id, std::int64_t project_id, const std::string& name,
                           std::int64_t expected_revision, const CommandContext& ctx) {
    return run_change(kRename, scratchpad_route(project_id, id) + "/rename",
                      {name, std::nullopt, nullptr, expected_revision}, ctx);
}

// The body carries only the expected revision.
int run_scratchpads_delete(std::int64_t id, std::int64_t project_id, std::int64_t expected_revision,
                           const CommandContext& ctx) {
    return run_change(kDelete, scratchpad_route(project_id, id),
                      {std::nullopt, std::nullopt, nullptr, expected_revision}, ctx);
}

// Archive and unarchive differ only in the ArchiveAction passed.
int run_scratchpads_archive(std::int64_t id, std::int64_t project_id, const CommandContext& ctx) {
    return run_archive(kArchive, id, project_id, ctx);
}

int run_scratchpads_unarchive(std::int64_t id, std::int64_t project_id, const CommandContext& ctx) {
    return run_archive(kUnarchive, id, project_id, ctx);
}

}  // namespace tyvo
