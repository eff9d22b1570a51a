#pragma once
// Handlers of the `agents` commands and the two services they share: the agent tool
// update request and the health refresh's own time limit.
#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "api/api_client.hpp"
#include "api/http_client.hpp"
#include "projects/agent_options.hpp"
#include "base/errors.hpp"
#include "base/stream.hpp"
#include "json/record.hpp"
#include "json/value.hpp"
#include "projects/agent_tool_records.hpp"

namespace tyvo {

// Every `agents` sub-command; the plain `agents list` goes to run_agents_list.
int run_agents(const AgentsCommand& command, OutputStream& out, OutputStream& err,
               const std::optional<std::string>& app_data_dir_override);

// `agents list` without --all: the discovery endpoint's agent tools, the table sorted by ID.
int run_agents_list(bool json, OutputStream& out, OutputStream& err,
                    const std::optional<std::string>& app_data_dir_override);

// PATCH agent-tools/{id} with `fields` as the body, on a connected client. The reply comes
// held with its body, which its text members point into.
std::expected<json::Decoded<ApiAgentToolConfigResponse>, CliError> update_agent_tool(const api::ApiClient& client,
                                                                                     std::int64_t id,
                                                                                     const json::Object& fields);

// The health refresh may take longer than any other request: it gets its own limit.
inline constexpr std::chrono::seconds kRefreshHealthTimeLimit{60};
inline constexpr std::string_view kRefreshHealthOperation = "agent installation health refresh";

// The request with the health refresh's own time limit in place of the client's.
http::Request with_refresh_health_timeout(http::Request request);

// The error for a refresh that ran out of its time limit.
CliError refresh_health_timeout_error(std::chrono::milliseconds limit);

// The refresh's own reading of a transport failure: a time-out once connected is an
// OperationTimeout; anything else (none here) goes the common way.
std::optional<CliError> refresh_health_failure(const http::Failure& failure);

// Tests shorten the limit instead of waiting a minute; nothing else calls this.
void set_refresh_health_time_limit(std::chrono::milliseconds limit);
std::chrono::milliseconds refresh_health_time_limit();

// The success output of one agent tool: `text`, or the envelope whose data is {"agentTool":...}.
void write_agent_tool_success(OutputStream& out, bool json, std::string_view command, std::string_view text,
                              const ApiAgentToolConfig& config);

}  // namespace tyvo
