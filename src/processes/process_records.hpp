/*
 * Describes the process records the local API returns and ties each one to its JSON form. Each
 * struct has a json_table overload, found through std::type_identity, that lists its wire member
 * names, aliases and optional members; the readers and json::write_record go through these tables,
 * and the json_enum overloads give the wire spellings of the enums. Stop, start and restart share
 * one templated struct whose record name is chosen per action.
 */
#pragma once
// Process records of the local API: the process itself and the replies of the
// single-process commands.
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

enum class ApiProcessKind { Command, Terminal, Agent, UniversalAgent };
enum class ApiProcessStatus { Stopped, Starting, Running, Stopping, Exited, Failed };
enum class ApiProcessOutputMode { Rendered, Raw };
enum class ApiInputDeliveryStatus { Delivered, Pending };

// The strings name no enumerators, so they pair with ApiProcessKind by position; reordering either
// list changes what each wire word decodes to.
inline auto json_enum(std::type_identity<ApiProcessKind>) {
    return json::enumeration<ApiProcessKind>({"command", "terminal", "agent", "universal_agent"});
}
// The six words must stay in the same order as the six ApiProcessStatus enumerators for the same
// reason.
inline auto json_enum(std::type_identity<ApiProcessStatus>) {
    return json::enumeration<ApiProcessStatus>({"stopped", "starting", "running", "stopping", "exited", "failed"});
}
inline auto json_enum(std::type_identity<ApiProcessOutputMode>) {
    return json::enumeration<ApiProcessOutputMode>({"rendered", "raw"});
}
inline auto json_enum(std::type_identity<ApiInputDeliveryStatus>) {
    return json::enumeration<ApiInputDeliveryStatus>({"delivered", "pending"});
}

struct ApiProcess {
    std::int64_t id = 0;
    // name, command and project_name are views, so an ApiProcess is usable only while the reply
    // text it was read from still exists.
    std::string_view name;
    ApiProcessKind kind = ApiProcessKind::Command;
    std::string_view command;
    ApiProcessStatus status = ApiProcessStatus::Stopped;
    std::int64_t project_id = 0;
    std::string_view project_name;
    // pid and uptime_seconds stay nullopt when the key is absent, and process_detail_text then
    // leaves their lines out.
    std::optional<std::int32_t> pid;
    std::optional<std::uint64_t> uptime_seconds;
};

struct ApiProcessGetResponse {
    std::int64_t id = 0;  // also sent as `processId`
    std::int64_t project_id = 0;
    ApiProcess process;
};

// The paging members the list renderer reads (total_count, limit, limit_clamped) come from the
// ApiListPage base, not from this struct.
struct ApiProcessListResponse : ApiListPage {
    ApiCollectionScope scope;
    std::vector<ApiProcess> processes;
};

struct ApiProcessSpawnResponse {
    std::int64_t id = 0;  // also sent as `processId`
    std::int64_t project_id = 0;
    // false means the process was created but did not start; spawn_text reports the two cases
    // differently.
    bool changed = false;
    ApiProcess process;
};

// Stop, start and restart answer with the same members under three record names.
enum class ProcessAction { Stop, Start, Restart };

// A is used only to pick the record name, so the three aliases below are distinct types with the
// same layout, each with its own json_table and reader instantiation.
template <ProcessAction A>
struct ApiProcessActionResponse {
    std::int64_t id = 0;  // also sent as `processId`
    std::int64_t project_id = 0;
    bool changed = false;
    ApiProcessStatus status = ApiProcessStatus::Stopped;
    ApiProcess process;
};

using ApiProcessStopResponse = ApiProcessActionResponse<ProcessAction::Stop>;
using ApiProcessStartResponse = ApiProcessActionResponse<ProcessAction::Start>;
using ApiProcessRestartResponse = ApiProcessActionResponse<ProcessAction::Restart>;

struct ApiProcessOutputResponse {
    std::int64_t id = 0;  // also sent as `processId`
    std::int64_t project_id = 0;
    std::string_view process_name;
    // Carries the wire member "kind", either "rendered" or "raw"; the output renderer prints its
    // wire word when no text was captured.
    ApiProcessOutputMode kind = ApiProcessOutputMode::Rendered;
    std::uint64_t lines = 0;
    // Kept as json::EscapedText so the renderer can hand it to the output buffer with append_to
    // instead of copying it first.
    json::EscapedText text;
};

struct ApiProcessRenameResponse {
    std::int64_t id = 0;  // also sent as `processId`
    std::int64_t project_id = 0;
    std::string_view old_name;
    std::string_view new_name;
    // false when the process already had the requested name; rename_text then shows new_name
    // alone.
    bool changed = false;
    ApiProcess process;
};

// No `id` alias here: the process is named by `processId` alone.
struct ApiProcessInputResponse {
    // false means the input was refused; input_text checks this before status, so a refusal never
    // reads as a delivery.
    bool accepted = false;
    ApiInputDeliveryStatus status = ApiInputDeliveryStatus::Delivered;
    std::int64_t process_id = 0;
    std::string_view process_name;
    std::optional<std::uint64_t> bytes_sent;
    bool appended_enter = false;
    std::optional<std::uint64_t> delivery_id;
    bool timed_out = false;
    bool delivery_uncertain = false;
    std::optional<std::uint64_t> requested_wait_ms;
    std::optional<std::uint64_t> applied_wait_ms;
    std::optional<std::uint64_t> rendered_tail_lines;
    // When present, input_text prints it on a line after the delivery sentence.
    std::optional<std::string_view> output;
    std::string_view message;
};

struct ApiProcessDeleteResponse {
    std::int64_t id = 0;  // also sent as `processId`
    std::int64_t project_id = 0;
    std::string_view name;
    bool deleted = false;
    bool removed_from_yml = false;
};

// Nine members; pid and uptimeSeconds use json::optional, so an absent key leaves them empty,
// while the other seven use json::member.
inline auto json_table(std::type_identity<ApiProcess>) {
    using R = ApiProcess;
    return json::record("ApiProcess", json::member("id", &R::id), json::member("name", &R::name),
                        json::member("kind", &R::kind), json::member("command", &R::command),
                        json::member("status", &R::status), json::member("projectId", &R::project_id),
                        json::member("projectName", &R::project_name), json::optional("pid", &R::pid),
                        json::optional("uptimeSeconds", &R::uptime_seconds));
}

inline auto json_table(std::type_identity<ApiProcessGetResponse>) {
    using R = ApiProcessGetResponse;
    // The alias lets the id be read from either "id" or "processId".
    return json::record("ApiProcessGetResponse", json::member("id", &R::id).alias("processId"),
                        json::member("projectId", &R::project_id), json::member("process", &R::process));
}

inline auto json_table(std::type_identity<ApiProcessListResponse>) {
    using R = ApiProcessListResponse;
    // list_page_table builds this table from the paging members of ApiListPage plus the
    // "processes" array.
    return list_page_table("ApiProcessListResponse", "processes", &R::processes, ListPaging::Required);
}

inline auto json_table(std::type_identity<ApiProcessSpawnResponse>) {
    // The spawn reply is built by the shared change_reply_table helper, given "processId" as the
    // id alias and "process" as the nested record.
    return change_reply_table("ApiProcessSpawnResponse", "processId", "process", &ApiProcessSpawnResponse::process);
}

// constexpr so the templated json_table can call it with the template argument; the final return
// is reached only for a value outside the three actions.
constexpr std::string_view process_action_record_name(ProcessAction action) {
    switch (action) {
        case ProcessAction::Stop: return "ApiProcessStopResponse";
        case ProcessAction::Start: return "ApiProcessStartResponse";
        case ProcessAction::Restart: return "ApiProcessRestartResponse";
    }
    return "";
}

template <ProcessAction A>
auto json_table(std::type_identity<ApiProcessActionResponse<A>>) {
    using R = ApiProcessActionResponse<A>;
    // All three actions decode the same five members; only the record name passed first differs.
    return json::record(process_action_record_name(A), json::member("id", &R::id).alias("processId"),
                        json::member("projectId", &R::project_id), json::member("changed", &R::changed),
                        json::member("status", &R::status), json::member("process", &R::process));
}

inline auto json_table(std::type_identity<ApiProcessOutputResponse>) {
    using R = ApiProcessOutputResponse;
    return json::record("ApiProcessOutputResponse", json::member("id", &R::id).alias("processId"),
                        json::member("projectId", &R::project_id), json::member("processName", &R::process_name),
                        json::member("kind", &R::kind), json::member("lines", &R::lines).count(),
                        json::member("text", &R::text));
}

inline auto json_table(std::type_identity<ApiProcessRenameResponse>) {
    using R = ApiProcessRenameResponse;
    return json::record("ApiProcessRenameResponse", json::member("id", &R::id).alias("processId"),
                        json::member("projectId", &R::project_id), json::member("oldName", &R::old_name),
                        json::member("newName", &R::new_name), json::member("changed", &R::changed),
                        json::member("process", &R::process));
}

inline auto json_table(std::type_identity<ApiProcessInputResponse>) {
    using R = ApiProcessInputResponse;
    // Only processId names the process here; seven of the fourteen members are optional, and
    // absent ones stay nullopt.
    return json::record("ApiProcessInputResponse", json::member("accepted", &R::accepted),
                        json::member("status", &R::status), json::member("processId", &R::process_id),
                        json::member("processName", &R::process_name),
                        json::optional("bytesSent", &R::bytes_sent).count(),
                        json::member("appendedEnter", &R::appended_enter),
                        json::optional("deliveryId", &R::delivery_id), json::member("timedOut", &R::timed_out),
                        json::member("deliveryUncertain", &R::delivery_uncertain),
                        json::optional("requestedWaitMs", &R::requested_wait_ms),
                        json::optional("appliedWaitMs", &R::applied_wait_ms),
                        json::optional("renderedTailLines", &R::rendered_tail_lines).count(),
                        json::optional("output", &R::output), json::member("message", &R::message));
}

inline auto json_table(std::type_identity<ApiProcessDeleteResponse>) {
    using R = ApiProcessDeleteResponse;
    // deleted and removedFromYml are separate flags, so delete_text can report either one without
    // the other.
    return json::record("ApiProcessDeleteResponse", json::member("id", &R::id).alias("processId"),
                        json::member("projectId", &R::project_id), json::member("name", &R::name),
                        json::member("deleted", &R::deleted), json::member("removedFromYml", &R::removed_from_yml));
}

// Readers of a reply's `data` (or of a process), at the reader's position.
bool read_api_process(json::Reader& reader, ApiProcess& out);
bool read_api_process_get_response(json::Reader& reader, ApiProcessGetResponse& out);
bool read_api_process_list_response(json::Reader& reader, ApiProcessListResponse& out);
bool read_api_process_spawn_response(json::Reader& reader, ApiProcessSpawnResponse& out);
// The action reader is a template defined in the header, so each of the three instantiations can
// be used without an out-of-line definition.
template <ProcessAction A>
bool read_api_process_action_response(json::Reader& reader, ApiProcessActionResponse<A>& out) {
    return json::read_value(reader, out);
}
// Each constant is a pointer to one instantiation, so a caller can pass it where the named readers
// go.
inline constexpr auto read_api_process_stop_response = read_api_process_action_response<ProcessAction::Stop>;
inline constexpr auto read_api_process_start_response = read_api_process_action_response<ProcessAction::Start>;
inline constexpr auto read_api_process_restart_response = read_api_process_action_response<ProcessAction::Restart>;
bool read_api_process_output_response(json::Reader& reader, ApiProcessOutputResponse& out);
bool read_api_process_rename_response(json::Reader& reader, ApiProcessRenameResponse& out);
bool read_api_process_input_response(json::Reader& reader, ApiProcessInputResponse& out);
bool read_api_process_delete_response(json::Reader& reader, ApiProcessDeleteResponse& out);

// The nine members in declaration order; null for an absent pid or uptime.
void write_api_process_json(const ApiProcess& process, json::Writer& writer);

// "command", "terminal", "agent", "universal agent" (a blank, not the wire underscore).
std::string_view process_kind_label(ApiProcessKind kind);

// "ID: ..", "Status: ..", "Project: ..", "Name: ..", "Command: ..", then "PID: .." and
// "Uptime: ..s" when the app reported them; no final line feed.
std::string process_detail_text(const ApiProcess& process);

}  // namespace tyvo
