/*
 * Builds the HTTP requests the API client sends: request IDs, query strings, the resolved endpoint
 * URL with a fixed header set, and an optional JSON body. A request ID combines wall-clock
 * nanoseconds with a process-wide counter, so IDs from one process differ even when the clock
 * repeats. attach_json_body works on a request that build_request made, and adds a content type
 * only when none is there yet.
 */
#include "api/request.hpp"

#include <atomic>

#include <fmt/format.h>

#include "api/api_client.hpp"
#include "api/url.hpp"

namespace tyvo::api {
namespace {

// Starts at 1. fetch_add is atomic, so concurrent callers get distinct values.
std::atomic<std::uint64_t> g_request_counter{1};

// Always 32 lower-case hex digits, zero-padded, high half first.
std::string hex128(unsigned __int128 v) {
    auto high = static_cast<std::uint64_t>(v >> 64);
    auto low = static_cast<std::uint64_t>(v);
    return fmt::format("{:016x}{:016x}", high, low);
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

unsigned __int128 nanos_since_epoch(std::chrono::system_clock::time_point now) {
    auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
    // Times before the epoch clamp to 0.
    return since < 0 ? 0 : static_cast<unsigned __int128>(since);
}

// For example, nanos 1 and counter 2 give "cli-00000000000000000000000000000001-0000000000000002".
// That is 53 bytes of allowed characters, well inside check_request_id's limit.
std::string format_request_id(unsigned __int128 nanos, std::uint64_t counter) {
    return fmt::format("cli-{}-{:016x}", hex128(nanos), counter);
}

std::string new_request_id() {
    std::uint64_t counter = g_request_counter.fetch_add(1);
    return format_request_id(nanos_since_epoch(std::chrono::system_clock::now()), counter);
}

std::string append_query(std::string_view route, const QueryPairs& pairs) {
    // With no pairs the route comes back unchanged, with no trailing '?'.
    if (pairs.empty()) return std::string(route);
    return fmt::format("{}?{}", route, url::form_urlencode(pairs));
}

std::expected<http::Request, CliError> build_request(const ApiClient& client, std::string_view method,
                                                     std::string_view route, std::string_view request_id) {
    // Without its leading slashes a route cannot replace the base's "/api/" path.
    std::size_t start = route.find_first_not_of('/');
    std::string_view relative = start == std::string_view::npos ? std::string_view() : route.substr(start);
    // For example, with a base ending in "/api/", the route "/projects" becomes "projects" and
    // resolves beneath /api/.
    auto resolved = url::parse(relative, &client.base_url);
    if (!resolved)
        return std::unexpected(
            cli_error::ProtocolError{fmt::format("failed to build endpoint URL: {}", resolved.error().message)});
    http::Request request;
    request.method = std::string(method);
    request.url = resolved->href();
    // No content-type is set here; attach_json_body adds one only when a body is attached.
    request.headers = {
        {"accept", "application/json"},
        {"authorization", "Bearer " + client.token},
        {"x-tyvo-request-id", std::string(request_id)},
        {"x-tyvo-actor-id", "tyvo-cli"},
        {"x-tyvo-actor-name", "Tyvo CLI"},
    };
    return request;
}

void attach_json_body(http::Request& request, std::string json) {
    request.body = std::move(json);
    // Header names compare case-insensitively, so a Content-Type the caller set earlier is kept
    // and not duplicated.
    for (const auto& header : request.headers)
        if (iequals(header.name, "content-type")) return;
    request.headers.push_back({"content-type", "application/json"});
}

}  // namespace tyvo::api
