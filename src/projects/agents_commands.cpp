/*
 * Runs the agents sub-commands against the local app. run_agents reads the json flag from
 * whichever alternative is held and sends a plain list (no --all) to run_agents_list. Otherwise it
 * builds one CommandIo and visits the command with AgentsRunner, whose overloads each make one API
 * call and print the reply as text or as the JSON envelope. Update, enable and disable share
 * update_agent_tool, so the PATCH can also run on a client another caller has already connected.
 * The health refresh uses the file-wide limit g_refresh_health_limit, which is read both when its
 * request is prepared and when a failure becomes an error.
 */
#include "projects/agents_commands.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "api/command_runner.hpp"
#include "api/reply.hpp"
#include "api/request.hpp"
#include "json/success_output.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "projects/pretty_json.hpp"

namespace tyvo {
namespace {

using api::ApiCall;
using api::CommandIo;

// Starts at kRefreshHealthTimeLimit (60 s). set_refresh_health_time_limit replaces it, and both
// the request timeout and the timeout error read the current value.
std::chrono::milliseconds g_refresh_health_limit = kRefreshHealthTimeLimit;

std::string agent_tool_route(std::int64_t id) { return fmt::format("agent-tools/{}", id); }

// Writes the members compactly in their stored order, so the command line order reaches the
// request body unchanged.
std::string compact_object(const json::Object& object) {
    json::Writer writer;
    writer.begin_object();
    for (const auto& [name, value] : object) writer.key(name).value(value);
    writer.end_object();
    return writer.take();
}

constexpr std::string_view kNoAgentTools = "No agent tools are configured.";
constexpr std::string_view kAgentTableHeader = "ID\tENABLED\tTYPE\tNAME\tCOMMAND";

// Both tables use this row, so configuration rows and plain-list rows have the same five
// tab-separated columns. For example, enabled tool 3 of type cli named x running y gives
// "\n3\tyes\tcli\tx\ty". Each row starts with a line feed, so the table never ends with one.
template <class Tool>
void append_agent_row(std::string& text, const Tool& tool) {
    text += fmt::format("\n{}\t{}\t{}\t{}\t{}", tool.id, tool.enabled ? "yes" : "no", tool.tool_type, tool.name,
                        tool.command);
}

// The configuration list keeps the app's order.
std::string agent_config_table(const std::vector<ApiAgentToolConfig>& tools) {
    // An empty list prints the single sentence instead of a header with no rows.
    if (tools.empty()) return std::string(kNoAgentTools);
    std::string text(kAgentTableHeader);
    for (const auto& tool : tools) append_agent_row(text, tool);
    return text;
}

// The plain list is shown by ID; tools with equal IDs keep the app's order.
std::string agent_tool_table(const std::vector<ApiAgentTool>& tools) {
    if (tools.empty()) return std::string(kNoAgentTools);
    // Sorts pointers rather than copies, so the reply keeps the app's order. The JSON output
    // writes the reply itself and stays unsorted.
    std::vector<const ApiAgentTool*> sorted;
    sorted.reserve(tools.size());
    for (const auto& tool : tools) sorted.push_back(&tool);
    // stable_sort keeps equal IDs in arrival order; for example, IDs 5, 2, 5' come out as 2, 5,
    // 5'.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->id < b->id; });
    std::string text(kAgentTableHeader);
    for (const auto* tool : sorted) append_agent_row(text, *tool);
    return text;
}

// Accepts whatever JSON value sits at the reader's position, so pass-through commands take any
// data shape.
bool read_any_value(json::Reader& reader, json::Value& out) { return reader.any(out); }

// Runs one agents sub-command that is not the plain list.
struct AgentsRunner {
    // Borrowed for one visit only; run_agents keeps the CommandIo on its stack while the visit
    // runs.
    const CommandIo& io;

    // A List reaches this overload only with --all set, because run_agents diverts the other case.
    // It then shows the same configuration table as `agents configs`.
    int operator()(const agents_cmd::List&) const { return configs(); }
    int operator()(const agents_cmd::Configs&) const { return configs(); }

    int configs() const {
        return api::run_api_command<ApiAgentToolConfigListResponse>(
            io, ApiCall{"GET", "agent-tools"}, read_api_agent_tool_config_list_response,
            [&](const ApiAgentToolConfigListResponse& reply) {
                api::print_success(io, agent_config_table(reply.agent_tools),
                                   [&](json::Writer& w) { json::write_record(w, reply); });
            });
    }

    int operator()(const agents_cmd::Get& c) const {
        return api::run_api_command<ApiAgentToolConfigResponse>(
            io, ApiCall{"GET", agent_tool_route(c.id)}, read_api_agent_tool_config_response,
            [&](const ApiAgentToolConfigResponse& reply) {
                // Text output is the indented configuration; JSON output wraps the same record in
                // {"agentTool":...} through write_agent_tool_success.
                print_tool(agent_tool_config_pretty_text(reply.agent_tool), reply.agent_tool);
            });
    }

    // The fields go as a compact object body. The reply's name and id fill the sentence, e.g.
    // "Added agent x (7)".
    int operator()(const agents_cmd::Add& c) const {
        return api::run_api_command<ApiAgentToolConfigResponse>(
            io, ApiCall{"POST", "agent-tools", compact_object(c.fields)}, read_api_agent_tool_config_response,
            [&](const ApiAgentToolConfigResponse& reply) { print_sentence("Added", reply.agent_tool); });
    }

    int operator()(const agents_cmd::Update& c) const { return update(c.id, c.fields, "Updated"); }

    // Enable and disable are a PATCH whose body holds only the enabled member, on the same path as
    // update. The verb follows the flag.
    int operator()(const agents_cmd::SetEnabled& c) const {
        json::Object fields;
        fields.emplace_back("enabled", json::Value(c.enabled));
        return update(c.id, fields, c.enabled ? "Enabled" : "Disabled");
    }

    // Connects first and calls update_agent_tool on that client, then hands the result to
    // finish_command, whose callback prints the sentence with the given verb.
    int update(std::int64_t id, const json::Object& fields, std::string_view verb) const {
        auto reply = api::with_connected_app(io.app_data_dir_override, [&](const api::ApiClient& client) {
            return update_agent_tool(client, id, fields);
        });
        return api::finish_command(io, std::move(reply), [&](const ApiAgentToolConfigResponse& r) {
            print_sentence(verb, r.agent_tool);
        });
    }

    int operator()(const agents_cmd::Delete& c) const {
        return api::run_api_command<ApiAgentToolDeleteResponse>(
            io, ApiCall{"DELETE", agent_tool_route(c.id)}, read_api_agent_tool_delete_response,
            [&](const ApiAgentToolDeleteResponse& reply) {
                // deleted false means the agent was already absent. Otherwise the sentence reports
                // the detached processes, e.g. two IDs give "Deleted agent 4; detached 2
                // process(es)".
                std::string text = reply.deleted ? fmt::format("Deleted agent {}; detached {} process(es)", reply.id,
                                                               reply.detached_process_ids.size())
                                                 : fmt::format("Agent {} was already absent", reply.id);
                api::print_success(io, text, [&](json::Writer& w) { json::write_record(w, reply); });
            });
    }

    int operator()(const agents_cmd::Installations&) const {
        return pass_through(ApiCall{"GET", "agent-tool-installations"});
    }

    // prepare swaps in the refresh's own timeout and on_failure its own reading of transport
    // failures; both read g_refresh_health_limit.
    int operator()(const agents_cmd::RefreshHealth&) const {
        ApiCall call{"POST", "agent-tool-installations/refresh-health"};
        call.prepare = with_refresh_health_timeout;
        call.on_failure = refresh_health_failure;
        return pass_through(std::move(call));
    }

    // The app's data printed as received: indented in text, compact in JSON.
    int pass_through(const ApiCall& call) const {
        // Text output indents the data with pretty_json, while JSON output writes the same value
        // compactly as the envelope's data.
        return api::run_api_command<json::Value>(io, call, read_any_value, [&](const json::Value& data) {
            api::print_success(io, projects::pretty_json(data), [&](json::Writer& w) { w.value(data); });
        });
    }

    void print_sentence(std::string_view verb, const ApiAgentToolConfig& tool) const {
        print_tool(fmt::format("{} agent {} ({})", verb, tool.name, tool.id), tool);
    }

    // Every single-tool success goes through here, so get, add, update, enable and disable share
    // one text and JSON shape.
    void print_tool(std::string_view text, const ApiAgentToolConfig& tool) const {
        write_agent_tool_success(io.out, io.json, io.command, text, tool);
    }
};

// Names the command for the output; SetEnabled is the one alternative whose name depends on its
// fields.
std::string_view agents_command_name(const AgentsCommand& command) {
    using namespace agents_cmd;
    struct Names {
        std::string_view operator()(const List&) const { return "agents list"; }
        std::string_view operator()(const Configs&) const { return "agents configs"; }
        std::string_view operator()(const Get&) const { return "agents get"; }
        std::string_view operator()(const Add&) const { return "agents add"; }
        std::string_view operator()(const Update&) const { return "agents update"; }
        std::string_view operator()(const Delete&) const { return "agents delete"; }
        std::string_view operator()(const SetEnabled& c) const { return c.enabled ? "agents enable" : "agents disable"; }
        std::string_view operator()(const Installations&) const { return "agents installations"; }
        std::string_view operator()(const RefreshHealth&) const { return "agents refresh-health"; }
    };
    return std::visit(Names{}, command);
}

}  // namespace

int run_agents(const AgentsCommand& command, OutputStream& out, OutputStream& err,
               const std::optional<std::string>& app_data_dir_override) {
    // Every alternative has a json member, so this generic lambda compiles for each one and reads
    // the flag before any dispatch.
    const bool json = std::visit([](const auto& c) { return c.json; }, command);
    // Only List without --all leaves the runner; List with --all falls through to the
    // configuration table.
    if (const auto* list = std::get_if<agents_cmd::List>(&command); list && !list->all)
        return run_agents_list(json, out, err, app_data_dir_override);
    const CommandIo io{out, err, app_data_dir_override, json, agents_command_name(command)};
    return std::visit(AgentsRunner{io}, command);
}

int run_agents_list(bool json, OutputStream& out, OutputStream& err,
                    const std::optional<std::string>& app_data_dir_override) {
    const CommandIo io{out, err, app_data_dir_override, json, "agents list"};
    // Asks the discovery endpoint rather than agent-tools, and reads the short rows of
    // ApiAgentToolListResponse from it.
    return api::run_api_command<ApiAgentToolListResponse>(
        io, ApiCall{"GET", "discovery"}, read_api_agent_tool_list_response,
        [&](const ApiAgentToolListResponse& reply) {
            api::print_success(io, agent_tool_table(reply.agent_tools),
                               [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

std::expected<json::Decoded<ApiAgentToolConfigResponse>, CliError> update_agent_tool(const api::ApiClient& client,
                                                                                     std::int64_t id,
                                                                                     const json::Object& fields) {
    // Runs on the caller's connected client through call_api. The body is the fields compacted in
    // their given order.
    return api::call_api<ApiAgentToolConfigResponse>(
        client, ApiCall{"PATCH", agent_tool_route(id), compact_object(fields)}, read_api_agent_tool_config_response);
}

// Reads the limit at call time, so a limit set through set_refresh_health_time_limit applies to
// every later refresh.
http::Request with_refresh_health_timeout(http::Request request) {
    request.timeout = g_refresh_health_limit;
    return request;
}

CliError refresh_health_timeout_error(std::chrono::milliseconds limit) {
    // A negative limit counts as zero. The count splits into whole seconds and the remaining
    // nanoseconds; for example, 61500 ms gives 61 s and 500000000 ns.
    const auto count = limit.count() < 0 ? 0 : limit.count();
    return cli_error::OperationTimeout{kRefreshHealthOperation, static_cast<std::uint64_t>(count / 1000),
                                       static_cast<std::uint32_t>((count % 1000) * 1'000'000)};
}

std::optional<CliError> refresh_health_failure(const http::Failure& failure) {
    // A limit that ran out once the connection stood is the refresh taking too long; a
    // failure to connect (timed out or not) stays a connection failure.
    const bool timed_out = failure.kind == http::FailureKind::Timeout || failure.timed_out;
    // Either the Timeout kind or the timed_out flag counts as timing out, so a failure of another
    // kind with timed_out set also maps to the timeout error. Returning nullopt leaves the failure
    // to the common handling.
    if (timed_out && failure.kind != http::FailureKind::Connect)
        return refresh_health_timeout_error(g_refresh_health_limit);
    return std::nullopt;
}

void set_refresh_health_time_limit(std::chrono::milliseconds limit) { g_refresh_health_limit = limit; }
std::chrono::milliseconds refresh_health_time_limit() { return g_refresh_health_limit; }

void write_agent_tool_success(OutputStream& out, bool json, std::string_view command, std::string_view text,
                              const ApiAgentToolConfig& config) {
    // The envelope's data is an object whose only member, agentTool, holds all twelve
    // configuration members.
    write_success_output(out, json, command, text, [&](json::Writer& w) {
        w.begin_object().key("agentTool");
        write_api_agent_tool_config_json(config, w);
        w.end_object();
    });
}

}  // namespace tyvo
