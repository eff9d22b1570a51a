#pragma once
// How every request to the app's local API is made: request ID, route and query,
// the fixed headers in their order, and the JSON body.
#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/http_client.hpp"
#include "base/errors.hpp"

namespace tyvo::api {

struct ApiClient;

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// "cli-{:032x}-{:016x}": real-time nanoseconds since the epoch (0 before it), then the
// process-wide counter, which starts at 1 and is taken by one atomic fetch-and-add.
std::string new_request_id();
std::string format_request_id(unsigned __int128 nanos_since_epoch, std::uint64_t counter);
unsigned __int128 nanos_since_epoch(std::chrono::system_clock::time_point now);

// The route unchanged without pairs, else "{route}?{form-encoded pairs}".
std::string append_query(std::string_view route, const QueryPairs& pairs);

// Resolves the route (leading "/" removed) below the client's "/api/" base and adds
// accept, authorization, request ID and actor headers, in that order.
std::expected<http::Request, CliError> build_request(const ApiClient& client, std::string_view method,
                                                     std::string_view route, std::string_view request_id);

// Attaches a compact JSON body and, unless one is there already, the JSON content type.
void attach_json_body(http::Request& request, std::string json);

}  // namespace tyvo::api
