/*
 * Implements the app-level requests. get builds a GET for one route under a fresh request ID and
 * hands the reply to call_with together with a record reader. The readers here wrap
 * json::read_value so that unknown members count towards the reader's nesting allowance.
 * fetch_api_version adds a version check on top of the same plain GET that fetch_status uses.
 */
#include "api/app_records.hpp"

#include <utility>

#include "api/api_client.hpp"
#include "api/discovery.hpp"
#include "api/reply.hpp"
#include "api/request.hpp"

namespace tyvo::api {
namespace {

// A failure to build the request is returned before anything is sent. The same request ID labels
// the request and is passed on for decoding the reply.
template <class T>
std::expected<T, CliError> get(const ApiClient& client, std::string_view route, bool (*read)(json::Reader&, T&)) {
    const std::string request_id = new_request_id();
    auto request = build_request(client, "GET", route, request_id);
    if (!request) return std::unexpected(std::move(request.error()));
    return call_with<T>(client, *request, request_id, read);
}

// Unlike the records of the command groups, these two replies count their unknown
// members towards the nesting allowance, as the discovery file does.
template <class T>
bool read_with_skipped_nesting_limited(json::Reader& reader, T& out) {
    // The caller's setting is saved and restored after reading, whether the read succeeds or
    // fails, so the reader behaves as before once this record is done.
    const bool was = reader.limit_skipped_nesting(true);
    const bool ok = json::read_value(reader, out);
    reader.limit_skipped_nesting(was);
    return ok;
}

}  // namespace

bool read_api_version_response(json::Reader& reader, ApiVersionResponse& out) {
    return read_with_skipped_nesting_limited(reader, out);
}
bool read_api_status_response(json::Reader& reader, ApiStatusResponse& out) {
    return read_with_skipped_nesting_limited(reader, out);
}
bool read_api_config_identity(json::Reader& reader, ApiConfigIdentity& out) {
    return read_with_skipped_nesting_limited(reader, out);
}
bool read_api_process_counts(json::Reader& reader, ApiProcessCounts& out) {
    return read_with_skipped_nesting_limited(reader, out);
}
bool read_api_status_issues(json::Reader& reader, std::vector<ApiStatusIssue>& out) {
    return read_with_skipped_nesting_limited(reader, out);
}

void write_api_version_response_json(json::Writer& w, std::string_view name, const ApiVersionResponse& record) {
    w.key(name);
    json::write_record(w, record);
}

void write_api_status_response_json(json::Writer& w, std::string_view name, const ApiStatusResponse& record) {
    w.key(name);
    json::write_record(w, record);
}

std::expected<ApiVersionResponse, CliError> fetch_api_version(const ApiClient& client) {
    auto reply = get<ApiVersionResponse>(client, "version", read_api_version_response);
    if (!reply) return reply;
    // A reply that decodes but names another API version becomes a VersionMismatch at the
    // ApiVersion stage. It carries the version the app reported, moved out of the reply.
    if (reply->api_version != kExpectedApiVersion)
        return std::unexpected(cli_error::VersionMismatch{VersionCheckStage::ApiVersion, kExpectedApiVersion,
                                                          std::move(reply->api_version)});
    return reply;
}

std::expected<ApiStatusResponse, CliError> fetch_status(const ApiClient& client) {
    // No check beyond decoding: the status record is returned exactly as read.
    return get<ApiStatusResponse>(client, "status", read_api_status_response);
}

}  // namespace tyvo::api
