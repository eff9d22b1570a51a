/*
 * Turns the HTTP client's results into the CLI's errors. Transport failures are mapped by kind. A
 * non-2xx reply is read through its error envelope, or gets a code from its status. An echoed
 * request ID must be well formed and equal the ID that was sent. The app's messages pass through
 * an ordered list of text substitutions that swap its field names for this tool's option names.
 * send_request runs the client and turns both its failures and its exceptions, except
 * out-of-memory, into CliErrors.
 */
#include "api/reply.hpp"

#include <array>
#include <exception>
#include <new>

namespace tyvo::api {
namespace {

// Takes an unsigned char, so every byte from 0x80 up fails.
bool is_request_id_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == ':';
}

// Builds the result in a separate string and resumes searching after each match. Text that a
// replacement inserts is therefore never rescanned by the same step.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos) break;
        out.append(text, pos, hit - pos);
        out.append(to);
        pos = hit + from.size();
    }
    // No match leaves pos at 0, and the text is left as it was, with no copy made.
    if (pos == 0) return;
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

struct Rewrite {
    std::string_view from;
    std::string_view to;
};

// Order matters: later steps see what earlier ones inserted.
constexpr std::array<Rewrite, 13> kRewrites = {{
    {"set ?confirmStopRunning=true in the query string", "pass --confirm-stop-running"},
    {"belongs to projectId", "belongs to project ID"},
    {"requested projectId", "requested --project-id"},
    {"projectId", "project ID"},
    {"agentToolId", "--agent-tool-id"},
    {"extraArgs", "--arg"},
    {"sectionHeading", "--section-heading"},
    {"mode='section'", "--mode section"},
    {"mode is section", "--mode section"},
    {"accepted query parameters are confirmStopRunning boolean", "accepted CLI option is --confirm-stop-running"},
    {"Invalid todo update request body; expected JSON object with at least one of title, body, priority, status, "
     "completed, or tags",
     "invalid todos update: requires at least one of --title, --body, --priority, --status, or --tag"},
    {"--agent-tool-id and --arg are only supported when kind is agent",
     "--agent-tool-id and --arg are only valid with --kind agent"},
    {"kind is agent", "--kind agent"},
}};

}  // namespace

// Kind Other passes the client's description on as it is. Kind Body prefixes it with "failed to
// read response body: ".
CliError map_transport_error(const std::filesystem::path& discovery_file, const http::Failure& failure) {
    switch (failure.kind) {
        case http::FailureKind::Connect:
        case http::FailureKind::Timeout:
        case http::FailureKind::Send: return cli_error::StaleDiscovery{discovery_file, failure.description};
        case http::FailureKind::Body:
            return cli_error::ProtocolError{fmt::format("failed to read response body: {}", failure.description)};
        // break falls through to the shared return, so an out-of-range kind also becomes a
        // ProtocolError.
        case http::FailureKind::Other: break;
    }
    return cli_error::ProtocolError{failure.description};
}

// Runs the checks in order (empty, length in bytes, characters, equality), so a malformed echo is
// reported as invalid even when it also differs from the sent ID.
std::expected<void, CliError> check_request_id(std::string_view received, std::string_view sent) {
    auto invalid = [](std::string_view why) {
        return std::unexpected(
            CliError(cli_error::ProtocolError{fmt::format("response envelope contained invalid requestId: {}", why)}));
    };
    if (received.empty()) return invalid("request ID cannot be empty");
    if (received.size() > kMaxRequestIdBytes)
        return invalid(fmt::format("request ID cannot be longer than {} bytes", kMaxRequestIdBytes));
    for (char c : received)
        if (!is_request_id_byte(static_cast<unsigned char>(c)))
            return invalid("request ID may only contain ASCII letters, digits, hyphen, underscore, dot, or colon");
    if (received != sent)
        return std::unexpected(cli_error::ProtocolError{
            fmt::format("response envelope requestId {} did not match originating requestId {}", received, sent)});
    return {};
}

std::string rewrite_api_message_text(std::string message) {
    // Each step runs over the whole message in array order. For example, "requested projectId"
    // becomes "requested --project-id" before the general "projectId" step can turn it into
    // "project ID".
    for (const auto& step : kRewrites) replace_all(message, step.from, step.to);
    return message;
}

cli_error::ApiError rewrite_api_message(ApiErrorCode code, std::string message) {
    return cli_error::ApiError{rewrite_api_message_text(std::move(message)), code};
}

ApiErrorCode status_fallback_code(unsigned status) {
    switch (status) {
        case 400: return ApiErrorCode::BadRequest;
        case 401: return ApiErrorCode::Unauthorized;
        case 403: return ApiErrorCode::Forbidden;
        case 404: return ApiErrorCode::NotFound;
        case 409: return ApiErrorCode::Conflict;
        case 412: return ApiErrorCode::PreconditionFailed;
        case 415: return ApiErrorCode::UnsupportedMediaType;
        case 426: return ApiErrorCode::VersionMismatch;
        case 503: return ApiErrorCode::ServiceUnavailable;
        default: break;
    }
    // For example, 502 is not listed and falls in 500 to 599, giving Internal. A 3xx or 418 gives
    // BadRequest.
    if (status >= 500 && status <= 599) return ApiErrorCode::Internal;
    return ApiErrorCode::BadRequest;
}

// A body that is not an error envelope gets a generic message carrying the status, plus the
// status-derived code. An envelope counts only after its requestId passes the checks, and ok=true
// on a non-2xx status is a protocol error.
CliError decode_error_reply(const http::Response& response, std::string_view sent_id) {
    auto envelope = read_http_error_envelope(response.body);
    if (!envelope)
        return rewrite_api_message(status_fallback_code(response.status),
                                   fmt::format("Tyvo local API request failed with status {}", response.status));
    if (auto checked = check_request_id(envelope->request_id, sent_id); !checked) return std::move(checked.error());
    if (envelope->ok)
        return cli_error::ProtocolError{
            fmt::format("error response envelope had ok=true for HTTP status {}", response.status)};
    return rewrite_api_message(envelope->error.code, std::move(envelope->error.message));
}

std::expected<http::Response, CliError> send_request(const ApiClient& client, const http::Request& request) {
    try {
        auto response = client.http_client->send(request);
        if (!response) return std::unexpected(map_transport_error(client.discovery_file, response.error()));
        return std::move(*response);
    } catch (const std::bad_alloc&) {
        throw;  // out of memory is the run's internal error, not the app's fault
    } catch (const std::exception& e) {
        // Any exception the client throws, other than bad_alloc, becomes a ProtocolError carrying
        // the exception's text.
        return std::unexpected(cli_error::ProtocolError{e.what()});
    }
}

}  // namespace tyvo::api
