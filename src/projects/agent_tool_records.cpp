/*
 * Binds the agent tool records to the shared JSON record machinery. Each reader and writer here
 * only passes its record type to json::read_value or json::write_record, which find the members
 * through the json_table overloads in the header. The pretty text is the one hand-built path: it
 * assembles a json::Object member by member and hands it to projects::pretty_json.
 */
#include "projects/agent_tool_records.hpp"

#include "projects/pretty_json.hpp"

namespace tyvo {
namespace {

// Builds an owned string from the view, so the value holds its own copy of the text.
json::Value text_value(std::string_view text) { return json::Value(std::string(text)); }

}  // namespace

// Writes the capabilities exactly as received, null included. The header's table installs this as
// the member's writer through write_with.
void write_capabilities_value(json::Writer& writer, const json::Value& capabilities) { writer.value(capabilities); }

bool read_api_agent_tools(json::Reader& reader, std::vector<ApiAgentTool>& out) {
    return json::read_value(reader, out);
}
bool read_api_agent_tool_list_response(json::Reader& reader, ApiAgentToolListResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_agent_tool_config(json::Reader& reader, ApiAgentToolConfig& out) {
    return json::read_value(reader, out);
}
bool read_api_agent_tool_config_response(json::Reader& reader, ApiAgentToolConfigResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_agent_tool_config_list_response(json::Reader& reader, ApiAgentToolConfigListResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_agent_tool_delete_response(json::Reader& reader, ApiAgentToolDeleteResponse& out) {
    return json::read_value(reader, out);
}

void write_api_agent_tool_config_json(const ApiAgentToolConfig& config, json::Writer& writer) {
    json::write_record(writer, config);
}

void write_api_agent_tool_json(const ApiAgentTool& tool, json::Writer& writer) { json::write_record(writer, tool); }

std::string agent_tool_config_pretty_text(const ApiAgentToolConfig& config) {
    json::Object object;
    // Exactly twelve members follow, so reserving them up front avoids regrowth.
    object.reserve(12);
    object.emplace_back("id", json::Value(config.id));
    object.emplace_back("name", text_value(config.name));
    object.emplace_back("command", text_value(config.command));
    object.emplace_back("defaultArgs", text_value(config.default_args));
    object.emplace_back("icon", text_value(config.icon));
    object.emplace_back("toolType", text_value(config.tool_type));
    object.emplace_back("toolTypeMode", text_value(config.tool_type_mode));
    object.emplace_back("position", json::Value(config.position));
    object.emplace_back("enabled", json::Value(config.enabled));
    // A missing headless command still gets its member, as an empty json::Value, so the member
    // order stays that of the record.
    object.emplace_back("headlessCmd", config.headless_cmd ? text_value(*config.headless_cmd) : json::Value());
    object.emplace_back("promptMode", text_value(config.prompt_mode));
    // Copied whole, so any JSON shape the app sent is shown as it is.
    object.emplace_back("capabilities", config.capabilities);
    return projects::pretty_json(json::Value(std::move(object)));
}

}  // namespace tyvo
