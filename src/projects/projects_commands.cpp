/*
 * Runs the five `projects` commands against the local API. Each public handler builds a CommandIo
 * naming its command, then a request as a method, a route, optional query pairs and an optional
 * JSON body. It hands that request to api::run_api_command together with the matching reader from
 * project_records.hpp. On a decoded reply, its callback gives print_success both a text form and a
 * JSON form, leaving the choice between them to print_success and the io's json flag. The
 * anonymous-namespace helpers build routes and turn replies into the text form.
 */
#include "projects/projects_commands.hpp"

#include <fmt/format.h>

#include <string_view>

#include "api/command_runner.hpp"
#include "base/output_buffer.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "projects/project_records.hpp"

namespace tyvo {
namespace {

using api::ApiCall;
using api::CommandIo;

// Shared by get, rename and delete; for example id 42 gives "projects/42".
std::string project_route(std::int64_t id) { return fmt::format("projects/{}", id); }

// A project without a display name shows "-", so that column never prints blank.
std::string_view display_name_cell(const ApiProject& project) {
    return project.display_name ? std::string_view(*project.display_name) : std::string_view("-");
}

// The table is rendered row by row into the output, which hands it on in pieces, so a long
// list is never held twice.
void render_project_list(const ApiProjectListResponse& reply, OutputBuffer& out) {
    // An empty list prints only "No projects", with no header or count line, though the clamp note
    // below can still follow.
    if (reply.projects.empty()) {
        out.append("No projects");
    } else {
        out.append("ID\tNAME\tDISPLAY NAME\tPATH");
        for (const auto& p : reply.projects) {
            // format_int formats the ID into its own buffer, whose characters go straight onto
            // out.text() without a format call per row.
            const fmt::format_int id(p.id);
            // Each row starts with its own line feed, so the table ends without one.
            out.push_back('\n');
            out.text().append(id.data(), id.size());
            out.push_back('\t');
            out.append(p.name);
            out.push_back('\t');
            out.append(display_name_cell(p));
            out.push_back('\t');
            out.append(p.path);
        }
        // For example, two rows out of 5 in all print "Showing 2 of 5 projects."
        out.format("\nShowing {} of {} projects.", reply.projects.size(), reply.total_count);
    }
    if (reply.limit_clamped) out.format("\nLimit clamped to {}.", reply.limit);
}

// A fresh project prints only its detail block. An existing one gets a notice first, which also
// names the requested name when name_ignored is set, e.g. "Project already exists at /a. Requested
// name 'b' was ignored." followed by the block.
std::string project_create_text(const ApiProjectCreateResponse& reply) {
    std::string block = project_detail_text(reply.project);
    if (reply.created) return block;
    if (reply.name_ignored)
        return fmt::format("Project already exists at {}. Requested name '{}' was ignored.\n{}", reply.project.path,
                           reply.requested_name, block);
    return fmt::format("Project already exists at {}.\n{}", reply.project.path, block);
}

// Chooses one of four sentences from whether a display name is set after the update and whether
// changed is true; with no display name it reports the name as cleared.
std::string project_rename_text(const ApiProjectUpdateResponse& reply) {
    std::string block = project_detail_text(reply.project);
    const auto& name = reply.project.display_name;
    if (name)
        return reply.changed ? fmt::format("Updated project {} display name to {}.\n{}", reply.id, *name, block)
                             : fmt::format("Project {} display name was already {}.\n{}", reply.id, *name, block);
    return reply.changed ? fmt::format("Cleared display name for project {}.\n{}", reply.id, block)
                         : fmt::format("Project {} display name was already cleared.\n{}", reply.id, block);
}

}  // namespace

int run_projects_list(bool json, std::optional<std::uint64_t> offset, std::optional<std::uint64_t> limit,
                      OutputStream& out, OutputStream& err, const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, json, "projects list"};
    api::QueryPairs query;
    // Offset and limit are sent only when given, as decimal text.
    if (offset) query.emplace_back("offset", fmt::format("{}", *offset));
    if (limit) query.emplace_back("limit", fmt::format("{}", *limit));
    return api::run_api_command<ApiProjectListResponse>(
        io, ApiCall{"GET", api::append_query("projects", query)}, read_api_project_list_response,
        [&](const ApiProjectListResponse& reply) {
            // The text form is a renderer rather than a string, so the table is written straight
            // into the output; the JSON form writes the whole reply record.
            api::print_success(
                io, [&](OutputBuffer& out) { render_project_list(reply, out); },
                [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

int run_projects_get(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                     const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, json, "projects get"};
    return api::run_api_command<ApiProjectGetResponse>(
        io, ApiCall{"GET", project_route(id)}, read_api_project_get_response, [&](const ApiProjectGetResponse& reply) {
            // Unlike the other handlers, the JSON form here writes only the project, not the reply
            // around it.
            api::print_success(io, project_detail_text(reply.project),
                               [&](json::Writer& w) { write_api_project_json(reply.project, w); });
        });
}

int run_projects_create(const std::string& name, const std::string& path, bool json, OutputStream& out,
                        OutputStream& err, const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, json, "projects create"};
    json::Writer body;
    // The body is always an object with exactly a name and a path string, both as given.
    body.begin_object().key("name").string(name).key("path").string(path).end_object();
    return api::run_api_command<ApiProjectCreateResponse>(
        io, ApiCall{"POST", "projects", body.take()}, read_api_project_create_response,
        [&](const ApiProjectCreateResponse& reply) {
            api::print_success(io, project_create_text(reply), [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

int run_projects_rename(std::int64_t id, const std::optional<std::string>& display_name, bool json,
                        OutputStream& out, OutputStream& err,
                        const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, json, "projects rename"};
    json::Writer body;
    // The displayName key is always written, with either a string or null, so a rename without a
    // name still sends the key.
    body.begin_object().key("displayName");
    if (display_name)
        body.string(*display_name);
    else
        body.null();
    body.end_object();
    return api::run_api_command<ApiProjectUpdateResponse>(
        io, ApiCall{"PATCH", project_route(id), body.take()}, read_api_project_update_response,
        [&](const ApiProjectUpdateResponse& reply) {
            api::print_success(io, project_rename_text(reply), [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

int run_projects_delete(std::int64_t id, bool confirm_stop_running, bool json, OutputStream& out,
                        OutputStream& err, const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, json, "projects delete"};
    api::QueryPairs query;
    // confirmStopRunning=true is sent only when asked for; otherwise the query is empty.
    if (confirm_stop_running) query.emplace_back("confirmStopRunning", "true");
    return api::run_api_command<ApiProjectDeleteResponse>(
        io, ApiCall{"DELETE", api::append_query(project_route(id), query)}, read_api_project_delete_response,
        [&](const ApiProjectDeleteResponse& reply) {
            // reply.deleted picks the sentence, while the JSON form carries the whole reply,
            // including the removed counts.
            std::string text = reply.deleted ? fmt::format("Deleted project {}.", reply.id)
                                             : fmt::format("Project {} was not deleted.", reply.id);
            api::print_success(io, text, [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

}  // namespace tyvo
