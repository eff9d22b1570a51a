/*
 * Tests how the API client turns HTTP replies into results or typed errors, at three levels.
 * Direct calls to decode_response on hand-built http::Response values pin down which envelope
 * forms are accepted and the exact order of checks. Direct calls to rewrite_api_message and
 * map_transport_error follow. Then run_against runs the real binary against a test::FakeApp and
 * checks exit statuses, stderr and stdout. The last tests drive discover_app, post_and_decode,
 * build_request and call in process, using the real HTTP client against the same fake app.
 */
#include "api/reply.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "api/app_records.hpp"
#include "api/discovery.hpp"
#include "support/fake_app.hpp"
#include "support/run_against.hpp"
#include "support/run_tyvo.hpp"

namespace tyvo::api {
namespace {

// Every decode below expects this request id. It has the same layout as format_request_id output,
// with a counter of 2, so it passes the id syntax check and only a different id can fail the
// match.
constexpr std::string_view kSent = "cli-0000000000000000000000001dcd6500-0000000000000002";
// The smallest data object that read_api_version_response accepts in these tests: both version
// fields and no capabilities.
const std::string kVersionData = R"({"apiVersion":"1","appVersion":"2.0"})";

// Wraps a status and body in an http::Response and decodes it as an ApiVersionResponse expected to
// echo kSent. This runs the decoding step without any network.
std::expected<ApiVersionResponse, CliError> decode(unsigned status, std::string body) {
    http::Response response;
    response.status = status;
    response.body = std::move(body);
    return decode_response<ApiVersionResponse>(response, kSent, read_api_version_response);
}

// Builds an object-form success envelope. The doubled braces are literal braces in fmt. The bool
// prints as true or false. id goes in unescaped and data goes in raw, so data must already be JSON
// text.
std::string success(std::string_view id, std::string_view data, bool ok = true) {
    return fmt::format(R"({{"ok":{},"requestId":"{}","data":{}}})", ok, id, data);
}

// Builds an error envelope in the same way. ok defaults to false, and a test can set it to true to
// build an inconsistent envelope.
std::string failure(std::string_view id, std::string_view code, std::string_view message, bool ok = false) {
    return fmt::format(R"({{"ok":{},"requestId":"{}","error":{{"code":"{}","message":"{}"}}}})", ok, id, code, message);
}

// Reduces a reply to one comparable string. A ProtocolError gives its message, a success gives
// "<success>", and any other kind gives its formatted text in angle brackets. A wrong expectation
// then shows which kind actually arrived.
std::string protocol_message(const std::expected<ApiVersionResponse, CliError>& reply) {
    if (reply) return "<success>";
    const auto* error = std::get_if<cli_error::ProtocolError>(&reply.error());
    return error ? error->message : "<other kind: " + format_cli_error(reply.error()) + ">";
}

// Returns null both for a success and for an error of any kind other than ApiError, so callers
// must assert non-null before dereferencing.
const cli_error::ApiError* api_error(const std::expected<ApiVersionResponse, CliError>& reply) {
    return reply ? nullptr : std::get_if<cli_error::ApiError>(&reply.error());
}

// Success is judged by the envelope rather than by the exact status (204 also passes). Unknown
// fields are ignored, including deeply nested ones inside data and extra top-level keys.
TEST(DecodeResponse, SuccessForms) {
    auto object = decode(200, success(kSent, R"({"x":[{"y":[1,{"z":null}]}],"apiVersion":"1","appVersion":"2.0"})"));
    ASSERT_TRUE(object) << format_cli_error(object.error());
    EXPECT_EQ(object->app_version, "2.0");

    // Top-level keys in reverse order plus an unknown "note" key still decode.
    auto extra = decode(204, R"({"note":{"a":[1,2,{"b":[]}]},"data":)" + kVersionData + R"(,"requestId":")" +
                                 std::string(kSent) + R"(","ok":true})");
    EXPECT_TRUE(extra) << protocol_message(extra);

    // The positional form [ok, requestId, data] is accepted. data itself is positional here:
    // apiVersion "1", appVersion "3.0", capabilities ["version"].
    auto array = decode(200, fmt::format(R"([true,"{}",["1","3.0",["version"]]])", kSent));
    ASSERT_TRUE(array) << protocol_message(array);
    EXPECT_EQ(array->app_version, "3.0");
    EXPECT_EQ(array->capabilities, std::vector<std::string>{"version"});
}

// The rows show the order of the checks. Parsing the whole envelope, data included, comes first,
// so unreadable data fails even with ok=false. Id syntax comes next, with length tested before
// characters: 129 spaces report length. The id match follows, and it beats ok=false. The ok flag
// is checked last.
TEST(DecodeResponse, SuccessEnvelopeFailuresInOrder) {
    struct Case {
        const char* what;
        std::string body;
        std::string message;  // exact, or a prefix when it ends in "..."
    };
    const Case cases[] = {
        {"empty body", "", "failed to parse success envelope: EOF while parsing a value at line 1 column 0"},
        {"ok false", success(kSent, kVersionData, false), "success response envelope had ok=false"},
        {"foreign id wins over ok", success("other-id", kVersionData, false),
         fmt::format("response envelope requestId other-id did not match originating requestId {}", kSent)},
        {"error envelope on 2xx", failure(kSent, "internal", "x"),
         "failed to parse success envelope: missing field `data`..."},
        {"duplicate ok", fmt::format(R"({{"ok":true,"ok":true,"requestId":"{}","data":{}}})", kSent, kVersionData),
         "failed to parse success envelope: duplicate field `ok`..."},
        {"data unreadable even with ok false", success(kSent, R"({"apiVersion":1})", false),
         "failed to parse success envelope: invalid type..."},
        {"not an object", "42", "failed to parse success envelope: invalid type..."},
        {"trailing text", success(kSent, kVersionData) + " x", "failed to parse success envelope: trailing characters..."},
        {"short array", R"([true,"x"])",
         "failed to parse success envelope: invalid length 2, expected struct HttpSuccessEnvelope with 3 elements..."},
        {"empty id", success("", kVersionData), "response envelope contained invalid requestId: request ID cannot be empty"},
        {"id with blank", success("a b", kVersionData),
         "response envelope contained invalid requestId: request ID may only contain ASCII letters, digits, hyphen, "
         "underscore, dot, or colon"},
        {"non-ASCII id", success("caf\xC3\xA9", kVersionData),
         "response envelope contained invalid requestId: request ID may only contain ASCII letters, digits, hyphen, "
         "underscore, dot, or colon"},
        {"long id", success(std::string(129, 'a'), kVersionData),
         "response envelope contained invalid requestId: request ID cannot be longer than 128 bytes"},
        {"long id with bad bytes", success(std::string(129, ' '), kVersionData),
         "response envelope contained invalid requestId: request ID cannot be longer than 128 bytes"},
    };
    // A message ending in "..." is compared as a prefix. The full text must also contain " at line
    // ", so parse errors must keep their position.
    for (const auto& c : cases) {
        std::string got = protocol_message(decode(200, c.body));
        if (c.message.ends_with("...")) {
            EXPECT_TRUE(got.starts_with(c.message.substr(0, c.message.size() - 3))) << c.what << ": " << got;
            EXPECT_NE(got.find(" at line "), std::string::npos) << c.what << ": " << got;
        } else {
            EXPECT_EQ(got, c.message) << c.what;
        }
    }
    // 128 bytes is the largest id that passes the length check (129 fails above), so this decode
    // gets past syntax to the id comparison.
    EXPECT_TRUE(decode(200, success(std::string(128, 'a'), kVersionData)).error().index() == 8);  // length fine, foreign
    // An id made only of allowed characters (letters of both cases, digit, hyphen, underscore,
    // dot, colon) passes syntax and fails only because it differs from kSent.
    EXPECT_EQ(protocol_message(decode(200, success("A-z_0.9:x", kVersionData))),
              fmt::format("response envelope requestId A-z_0.9:x did not match originating requestId {}", kSent));
}

// When a non-2xx body is not an error envelope, the code comes from the status alone. 503 maps to
// ServiceUnavailable, any other 5xx to Internal, and every unlisted status to BadRequest. That
// includes 418 and statuses outside 400–599 such as 101, 304 and 600. The message always names the
// status.
TEST(DecodeResponse, UnreadableErrorBodyFallsBackOnStatus) {
    struct Case {
        unsigned status;
        ApiErrorCode code;
    };
    const Case cases[] = {
        {400, ApiErrorCode::BadRequest},          {401, ApiErrorCode::Unauthorized},
        {403, ApiErrorCode::Forbidden},           {404, ApiErrorCode::NotFound},
        {409, ApiErrorCode::Conflict},            {412, ApiErrorCode::PreconditionFailed},
        {415, ApiErrorCode::UnsupportedMediaType}, {426, ApiErrorCode::VersionMismatch},
        {503, ApiErrorCode::ServiceUnavailable},  {500, ApiErrorCode::Internal},
        {502, ApiErrorCode::Internal},            {599, ApiErrorCode::Internal},
        {418, ApiErrorCode::BadRequest},          {304, ApiErrorCode::BadRequest},
        {101, ApiErrorCode::BadRequest},          {600, ApiErrorCode::BadRequest},
    };
    for (const auto& c : cases) {
        auto reply = decode(c.status, "<html>nope</html>");
        const auto* error = api_error(reply);
        ASSERT_NE(error, nullptr) << c.status;
        EXPECT_EQ(error->code, c.code) << c.status;
        EXPECT_EQ(error->message, fmt::format("Tyvo local API request failed with status {}", c.status));
    }
    // A success envelope is no error envelope either.
    auto not_error_envelope = decode(404, success(kSent, kVersionData));
    const auto* error = api_error(not_error_envelope);
    ASSERT_NE(error, nullptr);
    // With no usable error envelope, the 404 status alone decides the code.
    EXPECT_EQ(error->code, ApiErrorCode::NotFound);
}

// An error envelope on a non-2xx status supplies the code and message. An unrecognised code string
// maps to Other, which reports as "remote_error" with exit status 65. The message goes through
// rewrite_api_message. The checks on inconsistent error envelopes follow the same order as for
// successes: id syntax, then id match, then the ok flag.
TEST(DecodeResponse, ErrorEnvelope) {
    auto teapot = decode(418, failure(kSent, "teapot", "short and stout"));
    const auto* error = api_error(teapot);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, ApiErrorCode::Other);
    EXPECT_EQ(error->message, "short and stout");
    EXPECT_EQ(error_code(teapot.error()), "remote_error");
    EXPECT_EQ(exit_status(teapot.error()), 65);

    auto reworded = decode(400, failure(kSent, "bad_request", "projectId 7 is not a project"));
    ASSERT_NE(api_error(reworded), nullptr);
    EXPECT_EQ(api_error(reworded)->message, "project ID 7 is not a project");

    // code may also be an object whose key names the code; {"conflict":null} maps to Conflict.
    auto object_code = decode(409, fmt::format(R"({{"ok":false,"requestId":"{}","error":{{"code":{{"conflict":null}},"message":"m"}}}})", kSent));
    ASSERT_NE(api_error(object_code), nullptr);
    EXPECT_EQ(api_error(object_code)->code, ApiErrorCode::Conflict);

    // An error envelope claiming ok=true is a protocol error naming the HTTP status, not an
    // ApiError.
    EXPECT_EQ(protocol_message(decode(409, failure(kSent, "conflict", "m", true))),
              "error response envelope had ok=true for HTTP status 409");
    EXPECT_EQ(protocol_message(decode(409, failure("other", "conflict", "m", true))),
              fmt::format("response envelope requestId other did not match originating requestId {}", kSent));
    EXPECT_EQ(protocol_message(decode(500, failure("", "internal", "m"))),
              "response envelope contained invalid requestId: request ID cannot be empty");
}

// Each of the first thirteen rows shows one rewrite of server wording into CLI wording. The last
// three show that text without a match, including the empty string, is returned as is, and that
// back-to-back matches are all replaced. The "requested projectId" and "agentToolId and extraArgs"
// rows show the longer phrase wins over the single-word rewrite it contains. The code passed in is
// returned unchanged.
TEST(RewriteApiMessage, ThirteenStepsInOrder) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"set ?confirmStopRunning=true in the query string to delete", "pass --confirm-stop-running to delete"},
        {"process 4 belongs to projectId 9", "process 4 belongs to project ID 9"},
        {"not in requested projectId 3", "not in requested --project-id 3"},
        {"projectId 7 is not a project; projectId 8 neither", "project ID 7 is not a project; project ID 8 neither"},
        {"agentToolId is required", "--agent-tool-id is required"},
        {"extraArgs too long", "--arg too long"},
        {"sectionHeading missing", "--section-heading missing"},
        {"needs mode='section'", "needs --mode section"},
        {"only when mode is section", "only when --mode section"},
        {"accepted query parameters are confirmStopRunning boolean", "accepted CLI option is --confirm-stop-running"},
        {"Invalid todo update request body; expected JSON object with at least one of title, body, priority, status, "
         "completed, or tags",
         "invalid todos update: requires at least one of --title, --body, --priority, --status, or --tag"},
        {"agentToolId and extraArgs are only supported when kind is agent",
         "--agent-tool-id and --arg are only valid with --kind agent"},
        {"name required when kind is agent", "name required when --kind agent"},
        {"nothing to reword here", "nothing to reword here"},
        {"", ""},
        {"projectIdprojectId", "project IDproject ID"},
    };
    for (const auto& c : cases) {
        // Conflict is an arbitrary code here; the loop checks that it comes back untouched.
        auto error = rewrite_api_message(ApiErrorCode::Conflict, c.in);
        EXPECT_EQ(error.message, c.out) << c.in;
        EXPECT_EQ(error.code, ApiErrorCode::Conflict);
    }
}

// The failure kind alone decides the error. Connect, Timeout and Send become StaleDiscovery,
// carrying the discovery file and the raw message as reason. Body becomes a ProtocolError prefixed
// with "failed to read response body: ". Other becomes a ProtocolError with the raw message.
TEST(MapTransportError, KindDecides) {
    const std::filesystem::path file = "/d/http-api.json";
    struct Case {
        http::FailureKind kind;
        bool stale;
        std::string message;
    };
    const Case cases[] = {
        {http::FailureKind::Connect, true, "error sending request for url (u)"},
        {http::FailureKind::Timeout, true, "error sending request for url (u)"},
        {http::FailureKind::Send, true, "error sending request for url (u)"},
        {http::FailureKind::Body, false, "failed to read response body: error sending request for url (u)"},
        {http::FailureKind::Other, false, "error sending request for url (u)"},
    };
    for (const auto& c : cases) {
        CliError error = map_transport_error(file, http::Failure{c.kind, "error sending request for url (u)", false, ""});
        if (c.stale) {
            const auto* stale = std::get_if<cli_error::StaleDiscovery>(&error);
            ASSERT_NE(stale, nullptr);
            EXPECT_EQ(stale->discovery_file, file);
            EXPECT_EQ(stale->reason, c.message);
        } else {
            const auto* protocol = std::get_if<cli_error::ProtocolError>(&error);
            ASSERT_NE(protocol, nullptr);
            EXPECT_EQ(protocol->message, c.message);
        }
    }
}

// --- Failure rows end to end: the real binary against the fake app -------------------------

using test::run_against;

// A fake app that closes the connection or answers with something that is not HTTP makes the CLI
// exit with 69. It reports a stale connection for the app data directory and writes nothing to
// stdout.
TEST(ReplyEndToEnd, TransportFailuresAreStale) {
    for (auto misbehaviour : {test::Misbehaviour::Close, test::Misbehaviour::NotHttp}) {
        test::FakeApp app;
        test::Reply reply;
        reply.misbehaviour = misbehaviour;
        reply.raw = "SSH-2.0-nope\r\n";
        app.route("GET", "/api/status", test::fixed(reply));
        auto result = run_against(app, {"status"});
        EXPECT_EQ(result.status, 69);
        // Only the prefix up to "(" is fixed, because the transport reason after it varies.
        EXPECT_TRUE(result.err.starts_with(fmt::format(
            "tyvo: status: Tyvo app is not reachable; saved CLI connection is stale for app data directory {} (",
            app.app_data_dir().string())))
            << result.err;
        EXPECT_EQ(result.out, "");
    }
}

// The discovery file is rewritten to point at loopback port 1 to give a refused connection. In
// --json mode the stale_discovery code and the full endpoint URL, base plus "version", appear on
// stderr.
TEST(ReplyEndToEnd, RefusedConnectionIsStale) {
    test::FakeApp app;
    test::DiscoveryOptions options;
    options.base_url = "http://127.0.0.1:1/api/";
    options.port = 1;
    app.write_discovery(options);
    auto result = run_against(app, {"--json", "version"});
    EXPECT_EQ(result.status, 69);
    EXPECT_NE(result.err.find(R"("code":"stale_discovery")"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("http://127.0.0.1:1/api/version"), std::string::npos) << result.err;
}

// Each row maps an HTTP status to a CLI exit status when the body is empty or not JSON. The stderr
// line then only names the status. The final request uses --json with a real error envelope:
// stderr holds a single JSON line with the code, the rewritten message and the command name, and
// the exit status is 65.
TEST(ReplyEndToEnd, ErrorRowsAndStatuses) {
    struct Case {
        unsigned status;
        std::string body;
        int exit;
        std::string err;
    };
    const Case cases[] = {
        {404, "not json", 65, "tyvo: status: Tyvo local API request failed with status 404\n"},
        {503, "", 69, "tyvo: status: Tyvo local API request failed with status 503\n"},
        {502, "", 70, "tyvo: status: Tyvo local API request failed with status 502\n"},
        {401, "", 77, "tyvo: status: Tyvo local API request failed with status 401\n"},
        {426, "", 78, "tyvo: status: Tyvo local API request failed with status 426\n"},
    };
    for (const auto& c : cases) {
        test::FakeApp app;
        test::Reply reply;
        reply.status = c.status;
        reply.body = c.body;
        app.route("GET", "/api/status", test::fixed(reply));
        auto result = run_against(app, {"status"});
        EXPECT_EQ(result.status, c.exit) << c.status;
        EXPECT_EQ(result.err, c.err);
    }

    test::FakeApp app;
    app.route("GET", "/api/status",
              test::error(409, "conflict", "process belongs to projectId 4; set ?confirmStopRunning=true in the query string"));
    auto result = run_against(app, {"--json", "status"});
    EXPECT_EQ(result.status, 65);
    EXPECT_EQ(result.err,
              R"({"ok":false,"error":{"code":"conflict","message":"process belongs to project ID 4; pass --confirm-stop-running","command":"status"}})"
              "\n");
}

// A reply echoing someone else's requestId exits with 70 as a protocol error naming both ids. A
// success envelope whose data lacks appVersion also exits with 70, with the parse error text.
TEST(ReplyEndToEnd, ForeignEchoAndBrokenRecord) {
    test::FakeApp app;
    app.route("GET", "/api/status", [data = app.status_data()](const test::RecordedRequest& r) {
        return test::ok_reply(r, data, 200, "cli-somebody-else");
    });
    auto result = run_against(app, {"status"});
    EXPECT_EQ(result.status, 70);
    // Each run sends a fresh id, so the expected text is built from the header the fake app
    // recorded.
    std::string sent = app.requests_to("GET", "/api/status").at(0).header("x-tyvo-request-id").value();
    EXPECT_EQ(result.err, fmt::format("tyvo: status: Tyvo local API protocol error: response envelope requestId "
                                      "cli-somebody-else did not match originating requestId {}\n",
                                      sent));

    app.route("GET", "/api/status", test::ok(R"({"ready":true,"apiVersion":"1"})"));
    result = run_against(app, {"status"});
    EXPECT_EQ(result.status, 70);
    EXPECT_TRUE(result.err.starts_with(
        "tyvo: status: Tyvo local API protocol error: failed to parse success envelope: missing field `appVersion`"))
        << result.err;
}

TEST(ReplyEndToEnd, BodyThatIsNotUtf8IsReadWithReplacementCharacters) {
    test::FakeApp app;
    app.route("GET", "/api/version", [](const test::RecordedRequest& r) {
        // The string literal is split after \xFF because a hex escape would otherwise take in the
        // following "1". The body therefore holds one byte that is not valid UTF-8.
        return test::ok_reply(r, "{\"apiVersion\":\"1\",\"appVersion\":\"v\xFF" "1\",\"capabilities\":[\"version\"]}");
    });
    auto result = run_against(app, {"version"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The stray byte comes out as U+FFFD (bytes EF BF BD) and the command still succeeds.
    EXPECT_EQ(result.out, "Tyvo app v\xEF\xBF\xBD" "1 (API version 1)\n");
}

// --- The sequence in process, with the real HTTP client ---------------------------------------

TEST(ReplySequence, CallAndBodilessPost) {
    // post_and_decode with no body sends an empty body and no content-type, and carries the
    // caller's id in x-tyvo-request-id. The second half uses build_request and call separately on
    // a route with no leading slash, and checks the decoded status against the fake app's port.
    test::FakeApp app;
    app.route("POST", "/api/scratchpads/4/archive", test::ok(R"({"apiVersion":"1","appVersion":"p"})"));
    auto client = discover_app(app.app_data_dir().string());
    ASSERT_TRUE(client) << format_cli_error(client.error());

    std::string id = new_request_id();
    auto posted = post_and_decode<ApiVersionResponse>(*client, "/scratchpads/4/archive", id, read_api_version_response);
    ASSERT_TRUE(posted) << format_cli_error(posted.error());
    EXPECT_EQ(posted->app_version, "p");
    auto recorded = app.requests_to("POST", "/api/scratchpads/4/archive");
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].header("x-tyvo-request-id"), id);
    EXPECT_FALSE(recorded[0].header("content-type"));
    EXPECT_EQ(recorded[0].body, "");

    std::string status_id = new_request_id();
    auto request = build_request(*client, "GET", "status", status_id);
    ASSERT_TRUE(request);
    auto status = call<ApiStatusResponse>(*client, *request, status_id);
    ASSERT_TRUE(status) << format_cli_error(status.error());
    EXPECT_EQ(status->config.http_port, app.port());
}

// The time limits are shortened here; which failure each one becomes is what counts.
TEST(ReplySequence, TimeLimitsOfHeadAndBody) {
    // After discovery, the client's HTTP client is replaced by one with 300 ms limits. A server
    // stalling before the response head becomes StaleDiscovery. A server stalling inside the body
    // becomes a body-read ProtocolError.
    test::FakeApp app;
    auto client = discover_app(app.app_data_dir().string());
    ASSERT_TRUE(client);
    http::ClientOptions quick = api_client_options();
    quick.head_timeout = std::chrono::milliseconds(300);
    quick.body_timeout = std::chrono::milliseconds(300);
    client->http_client = std::make_unique<http::Client>(quick);

    test::Reply stall_head(200, {}, app.version_data());
    stall_head.misbehaviour = test::Misbehaviour::StallBeforeHead;
    app.route("GET", "/api/version", test::fixed(stall_head));
    auto head = fetch_api_version(*client);
    ASSERT_FALSE(head);
    const auto* stale = std::get_if<cli_error::StaleDiscovery>(&head.error());
    ASSERT_NE(stale, nullptr) << format_cli_error(head.error());
    EXPECT_EQ(stale->discovery_file, app.discovery_file());

    // Leading whitespace is still valid JSON, so only the stall can make this body fail.
    test::Reply stall_body(200, {}, std::string(4096, ' ') + app.version_data());
    stall_body.misbehaviour = test::Misbehaviour::StallInBody;
    app.route("GET", "/api/version", test::fixed(stall_body));
    auto body = fetch_api_version(*client);
    ASSERT_FALSE(body);
    const auto* protocol = std::get_if<cli_error::ProtocolError>(&body.error());
    ASSERT_NE(protocol, nullptr) << format_cli_error(body.error());
    EXPECT_TRUE(protocol->message.starts_with("failed to read response body: ")) << protocol->message;
}

}  // namespace
}  // namespace tyvo::api
