#pragma once
// Agent tool records of the local API: the short row of the plain list and the full configuration.
// Text members are views into the reply, which comes along with the record (json::Held).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace tyvo {

struct ApiAgentTool {
    std::int64_t id = 0;
    std::string_view name;
    std::string_view command;
    std::string_view tool_type;
    bool enabled = false;
};

struct ApiAgentToolListResponse {
    std::vector<ApiAgentTool> agent_tools;
};

struct ApiAgentToolConfig {
    std::int64_t id = 0;
    std::string_view name;
    std::string_view command;
    std::string_view default_args;  // one text, not a list
    std::string_view icon;
    std::string_view tool_type;
    std::string_view tool_type_mode;
    std::int64_t position = 0;
    bool enabled = false;
    std::optional<std::string_view> headless_cmd;
    std::string_view prompt_mode;
    json::Value capabilities;  // held as received; null is a value here
};

struct ApiAgentToolConfigResponse {
    ApiAgentToolConfig agent_tool;
};

struct ApiAgentToolConfigListResponse {
    std::vector<ApiAgentToolConfig> agent_tools;
};

struct ApiAgentToolDeleteResponse {
    std::int64_t id = 0;
    bool deleted = false;
    std::vector<std::int64_t> detached_process_ids;
};

void write_capabilities_value(json::Writer& writer, const json::Value& capabilities);

inline auto json_table(std::type_identity<ApiAgentTool>) {
    using R = ApiAgentTool;
    return json::record("ApiAgentTool", json::member("id", &R::id), json::member("name", &R::name),
                        json::member("command", &R::command), json::member("toolType", &R::tool_type),
                        json::member("enabled", &R::enabled));
}

inline auto json_table(std::type_identity<ApiAgentToolListResponse>) {
    using R = ApiAgentToolListResponse;
    return json::record("ApiAgentToolListResponse", json::member("agentTools", &R::agent_tools));
}

inline auto json_table(std::type_identity<ApiAgentToolConfig>) {
    using R = ApiAgentToolConfig;
    return json::record("ApiAgentToolConfig", json::member("id", &R::id), json::member("name", &R::name),
                        json::member("command", &R::command), json::member("defaultArgs", &R::default_args),
                        json::member("icon", &R::icon), json::member("toolType", &R::tool_type),
                        json::member("toolTypeMode", &R::tool_type_mode), json::member("position", &R::position),
                        json::member("enabled", &R::enabled), json::optional("headlessCmd", &R::headless_cmd),
                        json::member("promptMode", &R::prompt_mode),
                        json::member("capabilities", &R::capabilities).write_with(write_capabilities_value));
}

inline auto json_table(std::type_identity<ApiAgentToolConfigResponse>) {
    using R = ApiAgentToolConfigResponse;
    return json::record("ApiAgentToolConfigResponse", json::member("agentTool", &R::agent_tool));
}

inline auto json_table(std::type_identity<ApiAgentToolConfigListResponse>) {
    using R = ApiAgentToolConfigListResponse;
    return json::record("ApiAgentToolConfigListResponse", json::member("agentTools", &R::agent_tools));
}

inline auto json_table(std::type_identity<ApiAgentToolDeleteResponse>) {
    using R = ApiAgentToolDeleteResponse;
    return json::record("ApiAgentToolDeleteResponse", json::member("id", &R::id),
                        json::member("deleted", &R::deleted),
                        json::member("detachedProcessIds", &R::detached_process_ids));
}

// Readers of a reply's `data` (or of a member holding the record), at the reader's position.
bool read_api_agent_tools(json::Reader& reader, std::vector<ApiAgentTool>& out);
bool read_api_agent_tool_list_response(json::Reader& reader, ApiAgentToolListResponse& out);
bool read_api_agent_tool_config(json::Reader& reader, ApiAgentToolConfig& out);
bool read_api_agent_tool_config_response(json::Reader& reader, ApiAgentToolConfigResponse& out);
bool read_api_agent_tool_config_list_response(json::Reader& reader, ApiAgentToolConfigListResponse& out);
bool read_api_agent_tool_delete_response(json::Reader& reader, ApiAgentToolDeleteResponse& out);

// The twelve members in declaration order; `headlessCmd` null when none, `capabilities` as received.
void write_api_agent_tool_config_json(const ApiAgentToolConfig& config, json::Writer& writer);
// A row of the plain list: `id`, `name`, `command`, `toolType`, `enabled`.
void write_api_agent_tool_json(const ApiAgentTool& tool, json::Writer& writer);

// The configuration as indented JSON, members in declaration order, no final line feed.
std::string agent_tool_config_pretty_text(const ApiAgentToolConfig& config);

}  // namespace tyvo
