#pragma once
// Replies of the project-wide command batches (stop-all, start-all, restart-all) and
// their text form: a summary sentence, then the skipped and the failed processes.
// Text members are views into the reply, which comes along with the record (json::Held).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"

namespace tyvo {

struct ApiProcessBatchCommand {
    std::int64_t process_id = 0;
    std::string_view process_name;
};

struct ApiProcessBatchStartedCommand {
    std::int64_t process_id = 0;
    std::string_view process_name;
    std::optional<std::int32_t> pid;
};

struct ApiProcessBatchSkippedCommand {
    std::int64_t process_id = 0;
    std::string_view process_name;
    std::string_view reason;
    std::string_view message;
};

struct ApiProcessBatchCommandError {
    std::int64_t process_id = 0;
    std::string_view process_name;
    std::string_view code = "command_failed";
    std::optional<std::string_view> phase;
    std::string_view message;
};

enum class BatchAction { StopAll, StartAll, RestartAll };

// One record type per batch; each reads and writes only the lists its reply carries
// (the others stay empty). `started` holds restart-all's `restarted`.
template <BatchAction A>
struct ApiProcessBatchResponse {
    std::int64_t project_id = 0;
    std::vector<ApiProcessBatchCommand> stopped;
    std::vector<ApiProcessBatchStartedCommand> started;
    std::vector<ApiProcessBatchSkippedCommand> skipped;
    std::vector<ApiProcessBatchCommandError> errors;
};

using ApiProcessStopAllResponse = ApiProcessBatchResponse<BatchAction::StopAll>;
using ApiProcessStartAllResponse = ApiProcessBatchResponse<BatchAction::StartAll>;
using ApiProcessRestartAllResponse = ApiProcessBatchResponse<BatchAction::RestartAll>;

inline auto json_table(std::type_identity<ApiProcessBatchCommand>) {
    using R = ApiProcessBatchCommand;
    return json::record("ApiProcessBatchCommand", json::member("processId", &R::process_id),
                        json::member("processName", &R::process_name));
}

inline auto json_table(std::type_identity<ApiProcessBatchStartedCommand>) {
    using R = ApiProcessBatchStartedCommand;
    return json::record("ApiProcessBatchStartedCommand", json::member("processId", &R::process_id),
                        json::member("processName", &R::process_name), json::optional("pid", &R::pid));
}

inline auto json_table(std::type_identity<ApiProcessBatchSkippedCommand>) {
    using R = ApiProcessBatchSkippedCommand;
    return json::record("ApiProcessBatchSkippedCommand", json::member("processId", &R::process_id),
                        json::member("processName", &R::process_name), json::member("reason", &R::reason),
                        json::member("message", &R::message));
}

inline auto json_table(std::type_identity<ApiProcessBatchCommandError>) {
    using R = ApiProcessBatchCommandError;
    return json::record("ApiProcessBatchCommandError", json::member("processId", &R::process_id),
                        json::member("processName", &R::process_name),
                        json::with_default("code", &R::code, "command_failed"),
                        json::optional("phase", &R::phase).omit_when_empty(), json::member("message", &R::message));
}

template <BatchAction A>
auto json_table(std::type_identity<ApiProcessBatchResponse<A>>) {
    using R = ApiProcessBatchResponse<A>;
    const auto project_id = json::member("projectId", &R::project_id);
    const auto stopped = json::member("stopped", &R::stopped);
    const auto skipped = json::with_default("skipped", &R::skipped);
    const auto errors = json::member("errors", &R::errors);
    if constexpr (A == BatchAction::StopAll)
        return json::record("ApiProcessStopAllResponse", project_id, stopped, errors);
    else if constexpr (A == BatchAction::StartAll)
        return json::record("ApiProcessStartAllResponse", project_id, json::member("started", &R::started), skipped,
                            errors);
    else
        return json::record("ApiProcessRestartAllResponse", project_id, stopped,
                            json::member("restarted", &R::started), skipped, errors);
}

template <BatchAction A>
bool read_api_process_batch_response(json::Reader& reader, ApiProcessBatchResponse<A>& out) {
    return json::read_value(reader, out);
}
inline constexpr auto read_api_process_stop_all_response = read_api_process_batch_response<BatchAction::StopAll>;
inline constexpr auto read_api_process_start_all_response = read_api_process_batch_response<BatchAction::StartAll>;
inline constexpr auto read_api_process_restart_all_response =
    read_api_process_batch_response<BatchAction::RestartAll>;

// One part of a summary sentence: "started 2 commands".
struct BatchCount {
    std::string_view label;
    std::uint64_t count = 0;
};

// The next part to show, consuming entries from the front of `rest`; a zero "skipped"
// is passed over. None once `rest` is used up.
std::optional<std::string> command_count_text(std::span<const BatchCount>& rest);

// "Project {}: {}." with the parts joined by ", ".
std::string batch_summary_text(std::int64_t project_id, std::span<const BatchCount> counts);

// "Skipped: {n}" and a "- name (id): message" line per item; nothing for an empty list.
void batch_skipped_text(std::vector<std::string>& lines, const std::vector<ApiProcessBatchSkippedCommand>& skipped);

// "Errors: {n}" and a "- name (id): message" line per item; nothing for an empty list.
void batch_errors_text(std::vector<std::string>& lines, const std::vector<ApiProcessBatchCommandError>& errors);

}  // namespace tyvo
