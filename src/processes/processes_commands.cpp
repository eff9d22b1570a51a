/*
 * Runs the single-process sub-commands against the local API. Each run_ function builds a
 * CommandIo, a route with optional query pairs and, for writes, a JSON body, then passes
 * api::run_api_command the reply type, its reader and a callback. The callback gives
 * api::print_success both a text form and a JSON writer, so one path serves both output modes.
 * Stop, start and restart share run_process_action, whose differences come from a constexpr table
 * keyed by ProcessAction.
 */
#include "processes/processes_commands.hpp"

#include <fmt/format.h>

#include <string_view>

#include "api/collection_scope.hpp"
#include "api/command_runner.hpp"
#include "base/output_buffer.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "processes/process_records.hpp"

namespace tyvo {
namespace {

using api::ApiCall;
using api::CommandIo;

// For example, id 42 gives "processes/42"; callers append "/output", "/rename" or "/input" for the
// sub-routes.
std::string process_route(std::int64_t id) { return fmt::format("processes/{}", id); }

// Any kind other than Agent maps to "terminal", which covers both ProcessSpawnKind values.
std::string_view spawn_kind_wire(ProcessSpawnKind kind) {
    return kind == ProcessSpawnKind::Agent ? "agent" : "terminal";
}

std::string_view intent_wire(InputIntent intent) {
    return intent == InputIntent::Interaction ? "interaction" : "message";
}

// A page can be large: rows go out as they are rendered, and long texts are handed on
// without being copied into the buffer.
void render_process_list(OutputBuffer& b, const ApiProcessListResponse& reply) {
    if (reply.processes.empty()) {
        b.append(empty_list_text("processes", reply.scope, false, 0));
    } else {
        b.append("ID\tSTATUS\tPROJECT\tNAME\tCOMMAND");
        for (const auto& p : reply.processes) {
            // fmt::format_int formats into its own buffer, so the digits go into the text without
            // building a temporary string.
            const fmt::format_int id(p.id);
            // Each row begins with a line feed, so the header needs none and the text has no
            // trailing line feed.
            b.push_back('\n');
            b.text().append(id.data(), id.size());
            b.push_back('\t');
            b.append(json::enum_wire(p.status));
            b.push_back('\t');
            b.append(p.project_name);
            b.push_back('\t');
            b.append(p.name);
            b.push_back('\t');
            b.append(p.command);
        }
        // For example, two rows on a page of seven processes in all gives "Showing 2 of 7
        // processes."
        b.format("\nShowing {} of {} processes.", reply.processes.size(), reply.total_count);
    }
    // Checked outside the branch, so the clamp notice also follows an empty page.
    if (reply.limit_clamped) b.format("\nLimit clamped to {}.", reply.limit);
}

void render_process_output(OutputBuffer& b, const ApiProcessOutputResponse& reply) {
    // With no captured text the mode's wire word is named, for example "No raw output captured for
    // process 5 (web)."
    if (reply.text.empty())
        b.format("No {} output captured for process {} ({}).", json::enum_wire(reply.kind), reply.id,
                 reply.process_name);
    else
        reply.text.append_to(b);
}

std::string spawn_text(const ApiProcessSpawnResponse& reply) {
    const std::string_view kind = process_kind_label(reply.process.kind);
    // changed false means the process exists but did not start, so the reply is still a success
    // with a different sentence.
    if (reply.changed)
        return fmt::format("Spawned {} process {} ({}) in project {}.", kind, reply.id, reply.process.name,
                           reply.project_id);
    return fmt::format("Created {} process {} ({}) in project {}, but it did not start.", kind, reply.id,
                       reply.process.name, reply.project_id);
}

std::string rename_text(const ApiProcessRenameResponse& reply) {
    if (reply.changed)
        return fmt::format("Renamed process {} from '{}' to '{}'.", reply.id, reply.old_name, reply.new_name);
    return fmt::format("Process {} is already named '{}'.", reply.id, reply.new_name);
}

// An absent count or ID is left out rather than shown as 0, and a refusal is never
// reported as a delivery.
std::string input_text(const ApiProcessInputResponse& reply) {
    const std::string_view name = reply.process_name;
    // A refusal returns first, so neither the pending text nor a byte count is printed for it.
    if (!reply.accepted) return fmt::format("Input for '{}' was not accepted.", name);
    // Pending input tells the user not to resend, adding the delivery ID only when the reply has
    // one.
    if (reply.status == ApiInputDeliveryStatus::Pending) {
        if (reply.delivery_id)
            return fmt::format("Input accepted for '{}'; delivery is pending (delivery ID {}). Do not resend.", name,
                               *reply.delivery_id);
        return fmt::format("Input accepted for '{}'; delivery is pending. Do not resend.", name);
    }
    // For example, bytes_sent 6 and delivery_id 3 give "Sent 6 bytes to 'shell'. Delivery ID: 3.",
    // followed by any output on the next line.
    std::string text = reply.bytes_sent ? fmt::format("Sent {} bytes to '{}'.", *reply.bytes_sent, name)
                                        : fmt::format("Sent input to '{}'.", name);
    if (reply.delivery_id) text += fmt::format(" Delivery ID: {}.", *reply.delivery_id);
    if (reply.output) {
        text += '\n';
        text += *reply.output;
    }
    return text;
}

std::string delete_text(const ApiProcessDeleteResponse& reply) {
    std::string text = reply.deleted ? fmt::format("Deleted process {} ({}) in project {}.", reply.id, reply.name,
                                                   reply.project_id)
                                     : fmt::format("Process {} ({}) in project {} was not deleted.", reply.id,
                                                   reply.name, reply.project_id);
    // Added whether or not deleted is true, since the reply sets the two flags independently.
    if (reply.removed_from_yml) text += "\nRemoved from tyvo.yml.";
    return text;
}

// Stop, start and restart differ only in these.
struct ProcessActionCommand {
    std::string_view command;
    std::string_view verb;  // the last segment of the route
    std::string_view changed_text;
    std::string_view unchanged_text;
};

// constexpr so run_process_action can build its entry at compile time; each sentence has one
// placeholder, filled later with reply.id.
constexpr ProcessActionCommand process_action_command(ProcessAction action) {
    switch (action) {
        case ProcessAction::Stop:
            return {"processes stop", "stop", "Stopped process {}.", "Process {} was already stopped."};
        case ProcessAction::Start:
            return {"processes start", "start", "Started process {}.", "Process {} is already running."};
        case ProcessAction::Restart:
            return {"processes restart", "restart", "Restarted process {}.", "Process {} did not need restart."};
    }
    return {};
}

template <ProcessAction A>
int run_process_action(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                       const std::optional<std::string>& app_data_dir_override) {
    using Reply = ApiProcessActionResponse<A>;
    constexpr ProcessActionCommand entry = process_action_command(A);
    const CommandIo io{out, err, app_data_dir_override, json, entry.command};
    return api::run_api_command<Reply>(
        io, ApiCall{"POST", fmt::format("processes/{}/{}", id, entry.verb)}, read_api_process_action_response<A>,
        [&](const Reply& reply) {
            // The sentence is a runtime view, so it goes through fmt::runtime; its single
            // placeholder receives the reply's id.
            const std::string_view sentence = reply.changed ? entry.changed_text : entry.unchanged_text;
            api::print_success(io, fmt::format(fmt::runtime(sentence), reply.id),
                               [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

}  // namespace

int run_processes_get(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                      const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, json, "processes get"};
    return api::run_api_command<ApiProcessGetResponse>(
        io, ApiCall{"GET", process_route(id)}, read_api_process_get_response, [&](const ApiProcessGetResponse& reply) {
            // Both modes print only the nested process, not the reply's own id and projectId.
            api::print_success(io, process_detail_text(reply.process),
                               [&](json::Writer& w) { write_api_process_json(reply.process, w); });
        });
}

int run_processes_list(const ProcessListOptions& options, OutputStream& out, OutputStream& err,
                       const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, options.json, "processes list"};
    // Only options that were given become query pairs, so a bare list request goes to "processes"
    // with no query.
    api::QueryPairs query;
    if (options.project_id) query.emplace_back("projectId", fmt::format("{}", *options.project_id));
    // The status is sent exactly as typed; the parser has already checked it.
    if (options.status) query.emplace_back("status", *options.status);
    if (options.offset) query.emplace_back("offset", fmt::format("{}", *options.offset));
    if (options.limit) query.emplace_back("limit", fmt::format("{}", *options.limit));
    return api::run_api_command<ApiProcessListResponse>(
        io, ApiCall{"GET", api::append_query("processes", query)}, read_api_process_list_response,
        [&](const ApiProcessListResponse& reply) {
            api::print_success(
                io, [&](OutputBuffer& b) { render_process_list(b, reply); },
                [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

int run_processes_spawn(const ProcessSpawnOptions& options, OutputStream& out, OutputStream& err,
                        const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, options.json, "processes spawn"};
    json::Writer body;
    // All four keys are always sent, with null for a missing tool ID or name, so a terminal with
    // no name gives {"kind":"terminal","agentToolId":null,"name":null,"extraArgs":[]}.
    body.begin_object().key("kind").string(spawn_kind_wire(options.kind)).key("agentToolId");
    if (options.agent_tool_id)
        body.integer(*options.agent_tool_id);
    else
        body.null();
    body.key("name");
    if (options.name)
        body.string(*options.name);
    else
        body.null();
    body.key("extraArgs").begin_array();
    for (const auto& arg : options.args) body.string(arg);
    body.end_array().end_object();
    // Spawning goes through the project route, not through process_route, because no process id
    // exists yet.
    return api::run_api_command<ApiProcessSpawnResponse>(
        io, ApiCall{"POST", fmt::format("projects/{}/processes/spawn", options.project_id), body.take()},
        read_api_process_spawn_response, [&](const ApiProcessSpawnResponse& reply) {
            api::print_success(io, spawn_text(reply), [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

int run_processes_stop(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                       const std::optional<std::string>& app_data_dir_override) {
    return run_process_action<ProcessAction::Stop>(id, json, out, err, app_data_dir_override);
}

int run_processes_start(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                        const std::optional<std::string>& app_data_dir_override) {
    return run_process_action<ProcessAction::Start>(id, json, out, err, app_data_dir_override);
}

int run_processes_restart(std::int64_t id, bool json, OutputStream& out, OutputStream& err,
                          const std::optional<std::string>& app_data_dir_override) {
    return run_process_action<ProcessAction::Restart>(id, json, out, err, app_data_dir_override);
}

int run_processes_output(const ProcessOutputOptions& options, OutputStream& out, OutputStream& err,
                         const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, options.json, "processes output"};
    api::QueryPairs query;
    if (options.project_id) query.emplace_back("projectId", fmt::format("{}", *options.project_id));
    if (options.lines) query.emplace_back("lines", fmt::format("{}", *options.lines));
    // raw is sent only when set, so the default asks for the rendered output.
    if (options.raw) query.emplace_back("raw", "true");
    return api::run_api_command<ApiProcessOutputResponse>(
        io, ApiCall{"GET", api::append_query(process_route(options.id) + "/output", query)},
        read_api_process_output_response, [&](const ApiProcessOutputResponse& reply) {
            api::print_success(
                io, [&](OutputBuffer& b) { render_process_output(b, reply); },
                [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

int run_processes_rename(std::int64_t id, const std::string& new_name, bool json, OutputStream& out,
                         OutputStream& err, const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, json, "processes rename"};
    json::Writer body;
    // The body holds only the new name; the id travels in the route.
    body.begin_object().key("newName").string(new_name).end_object();
    return api::run_api_command<ApiProcessRenameResponse>(
        io, ApiCall{"POST", process_route(id) + "/rename", body.take()}, read_api_process_rename_response,
        [&](const ApiProcessRenameResponse& reply) {
            api::print_success(io, rename_text(reply), [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

int run_processes_delete(std::int64_t id, std::optional<std::int64_t> project_id, bool confirm_stop_running,
                         bool json, OutputStream& out, OutputStream& err,
                         const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, json, "processes delete"};
    api::QueryPairs query;
    if (project_id) query.emplace_back("projectId", fmt::format("{}", *project_id));
    // confirmStopRunning is sent only when set, so by default the request omits it.
    if (confirm_stop_running) query.emplace_back("confirmStopRunning", "true");
    return api::run_api_command<ApiProcessDeleteResponse>(
        io, ApiCall{"DELETE", api::append_query(process_route(id), query)}, read_api_process_delete_response,
        [&](const ApiProcessDeleteResponse& reply) {
            api::print_success(io, delete_text(reply), [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

// The text to send arrives as its own string, not from options.text, and is sent as "input", with
// null when absent.
int run_processes_input(const ProcessInputOptions& options, const std::optional<std::string>& text, bool json,
                        OutputStream& out, OutputStream& err,
                        const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, json, "processes input"};
    api::QueryPairs query;
    if (options.project_id) query.emplace_back("projectId", fmt::format("{}", *options.project_id));
    json::Writer body;
    body.begin_object().key("input");
    if (text)
        body.string(*text);
    else
        body.null();
    body.key("bytes");
    if (options.bytes) {
        body.begin_array();
        // Each byte goes out as a separate number, so bytes 27 and 91 become [27,91].
        for (std::uint8_t byte : *options.bytes) body.unsigned_integer(byte);
        body.end_array();
    } else {
        body.null();
    }
    // submit and intent are always sent, and waitMs is null when no wait was asked for.
    body.key("submit").boolean(options.submit).key("intent").string(intent_wire(options.intent)).key("waitMs");
    if (options.wait_ms)
        body.unsigned_integer(*options.wait_ms);
    else
        body.null();
    body.end_object();
    return api::run_api_command<ApiProcessInputResponse>(
        io, ApiCall{"POST", api::append_query(process_route(options.id) + "/input", query), body.take()},
        read_api_process_input_response, [&](const ApiProcessInputResponse& reply) {
            api::print_success(io, input_text(reply), [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

}  // namespace tyvo
