/*
 * Defines the records the app returns for its version and status requests. A json_table for each
 * record gives the wire names the JSON record engine uses both to read the record from a reply and
 * to write it back out. The status record nests the config identity, the process counts and the
 * issue list, each with its own table, so their member rules hold wherever they appear. The
 * reader, writer and fetch declarations are implemented in app_records.cpp on top of these tables.
 */
#pragma once
// The app-level records: the version handshake reply and the status reply, with their
// readers, their JSON writers, and the two requests that fetch them.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/errors.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"

namespace tyvo::api {

// Only declared here; the fetch functions take it by reference, so callers need api_client.hpp to
// build one.
struct ApiClient;

struct ApiVersionResponse {
    std::string api_version;
    std::string app_version;
    std::vector<std::string> capabilities;  // empty when absent; left out of the output when empty
};

// Both members are std::optional and are declared with json::optional in the table below.
struct ApiConfigIdentity {
    std::optional<std::string> app_data_dir;
    std::optional<std::uint16_t> http_port;
};

struct ApiProcessCounts {
    std::uint64_t total = 0;
    std::uint64_t active = 0;
    std::uint64_t running = 0;
    std::uint64_t starting = 0;
    std::uint64_t stopping = 0;
    std::uint64_t stopped = 0;
    std::uint64_t exited = 0;
    std::uint64_t failed = 0;
};

struct ApiStatusIssue {
    std::string component;
    std::string message;
};

struct ApiStatusResponse {
    bool ready = false;
    std::string api_version;
    std::string app_version;
    std::vector<std::string> capabilities;
    ApiConfigIdentity config;
    std::uint64_t project_count = 0;
    ApiProcessCounts process_counts;
    std::vector<ApiStatusIssue> issues;
};

// Each table is chosen by overloading on std::type_identity of the record type, so every record
// gets its own table without a template specialisation. Members map snake_case fields to camelCase
// wire names. capabilities is declared with with_default and omit_when_empty, as the field's own
// comment describes.
inline auto json_table(std::type_identity<ApiVersionResponse>) {
    using R = ApiVersionResponse;
    return json::record("ApiVersionResponse", json::member("apiVersion", &R::api_version),
                        json::member("appVersion", &R::app_version),
                        json::with_default("capabilities", &R::capabilities).omit_when_empty());
}

inline auto json_table(std::type_identity<ApiConfigIdentity>) {
    using R = ApiConfigIdentity;
    return json::record("ApiConfigIdentity", json::optional("appDataDir", &R::app_data_dir),
                        json::optional("httpPort", &R::http_port));
}

// No member here uses with_default or optional, unlike capabilities and the config identity. Every
// counter is marked with .count().
inline auto json_table(std::type_identity<ApiProcessCounts>) {
    using R = ApiProcessCounts;
    return json::record("ApiProcessCounts", json::member("total", &R::total).count(),
                        json::member("active", &R::active).count(), json::member("running", &R::running).count(),
                        json::member("starting", &R::starting).count(), json::member("stopping", &R::stopping).count(),
                        json::member("stopped", &R::stopped).count(), json::member("exited", &R::exited).count(),
                        json::member("failed", &R::failed).count());
}

inline auto json_table(std::type_identity<ApiStatusIssue>) {
    using R = ApiStatusIssue;
    return json::record("ApiStatusIssue", json::member("component", &R::component),
                        json::member("message", &R::message));
}

// Members are listed in the order of the struct. config, processCounts and issues are nested
// records handled through their own tables above. projectCount is marked as a count, like the
// process counters.
inline auto json_table(std::type_identity<ApiStatusResponse>) {
    using R = ApiStatusResponse;
    return json::record("ApiStatusResponse", json::member("ready", &R::ready),
                        json::member("apiVersion", &R::api_version), json::member("appVersion", &R::app_version),
                        json::with_default("capabilities", &R::capabilities).omit_when_empty(),
                        json::member("config", &R::config), json::member("projectCount", &R::project_count).count(),
                        json::member("processCounts", &R::process_counts), json::member("issues", &R::issues));
}

// Readers of a reply's `data`, at the reader's position.
bool read_api_version_response(json::Reader& reader, ApiVersionResponse& out);
// Each reader fills `out` from the value at the reader's position and reports success as a bool.
bool read_api_status_response(json::Reader& reader, ApiStatusResponse& out);
bool read_api_config_identity(json::Reader& reader, ApiConfigIdentity& out);
bool read_api_process_counts(json::Reader& reader, ApiProcessCounts& out);
bool read_api_status_issues(json::Reader& reader, std::vector<ApiStatusIssue>& out);

// Append one member `name` whose value is the record, to an open object.
void write_api_version_response_json(json::Writer& w, std::string_view name, const ApiVersionResponse& record);
// Expects an object already open on `w`; the key and the record are written as one member.
void write_api_status_response_json(json::Writer& w, std::string_view name, const ApiStatusResponse& record);

// GET version: the handshake. Anything but API version "1" is a VersionMismatch.
std::expected<ApiVersionResponse, CliError> fetch_api_version(const ApiClient& client);
// GET status, returned as it came.
std::expected<ApiStatusResponse, CliError> fetch_status(const ApiClient& client);

}  // namespace tyvo::api
