/*
 * Gives the out-of-line readers for the process reply records and two plain-text helpers for one
 * process. Each reader passes its record to the generic json::read_value, which goes by that
 * type's json_table in the header, so the wire names stay in one place; the stop, start and
 * restart readers live in the header as a template.
 */
#include "processes/process_records.hpp"

#include <fmt/format.h>

namespace tyvo {

bool read_api_process(json::Reader& reader, ApiProcess& out) { return json::read_value(reader, out); }
bool read_api_process_get_response(json::Reader& reader, ApiProcessGetResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_process_list_response(json::Reader& reader, ApiProcessListResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_process_spawn_response(json::Reader& reader, ApiProcessSpawnResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_process_output_response(json::Reader& reader, ApiProcessOutputResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_process_rename_response(json::Reader& reader, ApiProcessRenameResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_process_input_response(json::Reader& reader, ApiProcessInputResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_process_delete_response(json::Reader& reader, ApiProcessDeleteResponse& out) {
    return json::read_value(reader, out);
}

void write_api_process_json(const ApiProcess& process, json::Writer& writer) { json::write_record(writer, process); }

// The switch covers all four kinds with no default, so a compiler can warn when a kind is added;
// the final return is reached only for a value outside the enumerators.
std::string_view process_kind_label(ApiProcessKind kind) {
    switch (kind) {
        case ApiProcessKind::Command: return "command";
        case ApiProcessKind::Terminal: return "terminal";
        case ApiProcessKind::Agent: return "agent";
        case ApiProcessKind::UniversalAgent: return "universal agent";
    }
    return "";
}

std::string process_detail_text(const ApiProcess& process) {
    // Status shows its wire spelling from the json_enum table, such as "running", not a label.
    std::string text = fmt::format("ID: {}\nStatus: {}\nProject: {}\nName: {}\nCommand: {}", process.id,
                                   json::enum_wire(process.status), process.project_name, process.name,
                                   process.command);
    // Each optional line is added only when present, so a stopped process with no pid or uptime
    // yields just the five base lines.
    if (process.pid) text += fmt::format("\nPID: {}", *process.pid);
    if (process.uptime_seconds) text += fmt::format("\nUptime: {}s", *process.uptime_seconds);
    return text;
}

}  // namespace tyvo
