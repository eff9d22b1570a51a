// The version handshake and the status request, against the fake app.
#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "api/api_client.hpp"
#include "api/app_records.hpp"
#include "api/discovery.hpp"
#include "support/fake_app.hpp"
#include "support/run_against.hpp"
#include "support/http_server.hpp"
#include "support/run_tyvo.hpp"
#include "json/writer.hpp"

namespace tyvo::api {
namespace {

using test::FakeApp;

using test::run_against;

// Reads the request-id header and, when it is exactly 53 characters long, returns its last 16
// characters (53 − 37 = 16). RequestCounterAndHeadersPerCommand compares these with the counter
// printed as 16 hex digits. Any other length comes back wrapped in angle brackets, so a malformed
// id can never equal a bare counter and shows in full in the failure. An absent header gives "<>".
std::string counter_of(const test::RecordedRequest& request) {
    std::string id = request.header("x-tyvo-request-id").value_or("");
    return id.size() == 53 ? id.substr(37) : "<" + id + ">";
}

// With an apiVersion of "2" the status command must exit with 78 and the shown message. The fake
// app must record only the version request, so the command's own request is never sent after a
// mismatch.
TEST(Handshake, WrongApiVersionStopsBeforeTheCommandRequest) {
    FakeApp app;
    app.route("GET", "/api/version", test::ok(R"({"apiVersion":"2","appVersion":"9"})"));
    auto result = run_against(app, {"status"});
    EXPECT_EQ(result.status, 78);
    EXPECT_EQ(result.err, "tyvo: status: Tyvo local API version mismatch in /api/version: expected 1, got 2\n");
    ASSERT_EQ(app.requests().size(), 1u);
    EXPECT_EQ(app.requests()[0].target, "/api/version");

    // Near misses of "1" must each count as a mismatch: a leading zero, a decimal form, a leading
    // blank and the empty string. So the check compares the exact string. Each value goes through
    // discover_app and fetch_api_version directly, and the VersionMismatch must carry the raw
    // value back unchanged in actual.
    for (std::string version : {"01", "1.0", " 1", ""}) {
        // The doubled braces are fmt escapes for literal braces, so for "01" the reply body is
        // {"apiVersion":"01","appVersion":"9"}.
        app.route("GET", "/api/version", test::ok(fmt::format(R"({{"apiVersion":"{}","appVersion":"9"}})", version)));
        auto client = discover_app(app.app_data_dir().string());
        ASSERT_TRUE(client);
        auto reply = fetch_api_version(*client);
        ASSERT_FALSE(reply) << version;
        const auto* mismatch = std::get_if<cli_error::VersionMismatch>(&reply.error());
        ASSERT_NE(mismatch, nullptr);
        EXPECT_EQ(mismatch->stage, VersionCheckStage::ApiVersion);
        EXPECT_EQ(mismatch->actual, version);
    }
}

// The version reply is built with "cli-x" as ok_reply's last argument, and its apiVersion "2"
// would be a mismatch. connect_app must still fail with a ProtocolError about the envelope
// requestId, never a VersionMismatch. That shows the echoed id is checked before the version is
// read.
TEST(Handshake, ForeignEchoFailsBeforeTheVersionIsLookedAt) {
    FakeApp app;
    app.route("GET", "/api/version", [](const test::RecordedRequest& r) {
        return test::ok_reply(r, R"({"apiVersion":"2","appVersion":"9"})", 200, "cli-x");
    });
    auto client = connect_app(app.app_data_dir().string());
    ASSERT_FALSE(client);
    const auto* protocol = std::get_if<cli_error::ProtocolError>(&client.error());
    ASSERT_NE(protocol, nullptr) << format_cli_error(client.error());
    EXPECT_TRUE(protocol->message.starts_with("response envelope requestId cli-x did not match")) << protocol->message;
}

// The discovery file is rewritten with a token of the test's own choosing. The command must then
// exit with 77 and the client must report Unauthorized.
TEST(Handshake, WrongTokenIsUnauthorizedAndNeverShown) {
    FakeApp app;
    test::DiscoveryOptions options;
    options.token = "not-the-token-s3cr3t";
    app.write_discovery(options);
    // The loop runs twice, first with no flag and then with "--json" before the command; the empty
    // string is skipped by the *json test. Only the JSON run looks for the unauthorized code. Both
    // runs check that neither output stream contains the token's distinctive tail.
    for (const char* json : {"", "--json"}) {
        std::vector<std::string> args = {"status"};
        if (*json) args.insert(args.begin(), json);
        auto result = run_against(app, args);
        EXPECT_EQ(result.status, 77);
        if (*json) {
            EXPECT_NE(result.err.find(R"("code":"unauthorized")"), std::string::npos) << result.err;
        }
        EXPECT_EQ(result.err.find("s3cr3t"), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("s3cr3t"), std::string::npos);
    }
    // The same refusal seen through connect_app must be an ApiError whose code is Unauthorized.
    auto client = connect_app(app.app_data_dir().string());
    ASSERT_FALSE(client);
    const auto* api = std::get_if<cli_error::ApiError>(&client.error());
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->code, ApiErrorCode::Unauthorized);
}

// The version reply says appVersion "other" and lists no capabilities. The connected client must
// still hold the app version and capabilities that FakeApp wrote into the discovery file, so the
// handshake reply does not overwrite them.
TEST(Handshake, ClientKeepsTheDiscoveryFileValues) {
    FakeApp app;
    app.route("GET", "/api/version", test::ok(R"({"apiVersion":"1","appVersion":"other","capabilities":[]})"));
    auto client = connect_app(app.app_data_dir().string());
    ASSERT_TRUE(client) << format_cli_error(client.error());
    EXPECT_EQ(client->app_version, app.app_version());
    EXPECT_EQ(client->capabilities, app.capabilities());
}

// A reply with ready false and one issue is still a successful fetch_status, not an error. Its
// empty config object leaves both optional config fields unset.
TEST(Handshake, StatusReplyNotReadyIsAResult) {
    FakeApp app;
    app.route("GET", "/api/status",
              test::ok(R"({"ready":false,"apiVersion":"1","appVersion":"a","config":{},"projectCount":0,)"
                       R"("processCounts":{"total":0,"active":0,"running":0,"starting":0,"stopping":0,"stopped":0,)"
                       R"("exited":0,"failed":0},"issues":[{"component":"db","message":"locked"}]})"));
    auto client = connect_app(app.app_data_dir().string());
    ASSERT_TRUE(client);
    auto status = fetch_status(*client);
    ASSERT_TRUE(status) << format_cli_error(status.error());
    EXPECT_FALSE(status->ready);
    ASSERT_EQ(status->issues.size(), 1u);
    EXPECT_EQ(status->issues[0].component, "db");
    EXPECT_FALSE(status->config.app_data_dir);
    EXPECT_FALSE(status->config.http_port);
}

// Each command runs against a fresh FakeApp, so its request counter starts at 1. version sends
// only the version request, while status and doctor send the version request and then the status
// request.
TEST(Handshake, RequestCounterAndHeadersPerCommand) {
    struct Case {
        std::string command;
        std::vector<std::string> targets;
    };
    const Case cases[] = {{"version", {"/api/version"}},
                          {"status", {"/api/version", "/api/status"}},
                          {"doctor", {"/api/version", "/api/status"}}};
    for (const auto& c : cases) {
        FakeApp app;
        auto result = run_against(app, {c.command});
        EXPECT_EQ(result.status, 0) << c.command << ": " << result.err;
        auto requests = app.requests();
        ASSERT_EQ(requests.size(), c.targets.size()) << c.command;
        for (std::size_t i = 0; i < requests.size(); ++i) {
            const auto& r = requests[i];
            EXPECT_EQ(r.method, "GET");
            EXPECT_EQ(r.target, c.targets[i]);
            // The i-th request (counting from 0) must carry counter i + 1 as 16 lowercase hex
            // digits. For example, the second request of status carries 0000000000000002.
            EXPECT_EQ(counter_of(r), fmt::format("{:016x}", i + 1)) << c.command;
            EXPECT_EQ(r.header("authorization"), "Bearer " + app.token());
            EXPECT_EQ(r.header("accept"), "application/json");
            EXPECT_EQ(r.header("x-tyvo-actor-id"), "tyvo-cli");
            EXPECT_EQ(r.header("x-tyvo-actor-name"), "Tyvo CLI");
            // These GET requests carry no content-type and an empty body.
            EXPECT_FALSE(r.header("content-type"));
            EXPECT_EQ(r.body, "");
            // Our five headers stand in this order among whatever the client adds.
            std::vector<std::string> ours;
            // header_names gives the names in the order the server received them. Only the five
            // client headers are kept, so host or anything else the client adds does not affect
            // the comparison.
            for (const auto& name : r.header_names())
                if (name == "accept" || name == "authorization" || name.starts_with("x-tyvo-")) ours.push_back(name);
            EXPECT_EQ(ours, (std::vector<std::string>{"accept", "authorization", "x-tyvo-request-id", "x-tyvo-actor-id",
                                                      "x-tyvo-actor-name"}));
        }
    }
}

// The app answers /api/status with a 307 to a second server on another port. The second server
// must see exactly one request with no authorization header, and the command must exit with 65.
TEST(Handshake, TokenDoesNotFollowARedirectToAnotherOrigin) {
    test::HttpServer elsewhere([](const test::RecordedRequest&) { return test::Reply(404, {}, ""); });
    FakeApp app;
    std::string location = elsewhere.origin() + "/api/status";
    app.route("GET", "/api/status", test::fixed(test::Reply(307, {{"location", location}}, "")));
    auto result = run_against(app, {"status"});
    EXPECT_EQ(result.status, 65) << result.err;
    ASSERT_EQ(elsewhere.requests().size(), 1u);
    EXPECT_FALSE(elsewhere.requests()[0].header("authorization"));
}

// The token begins with a blank, so the authorization value holds two spaces after "Bearer".
TEST(Handshake, TokenWithSpacesIsSentAsWritten) {
    test::FakeAppOptions options;
    options.token = " spaced token";  // trailing blanks of a header value are not significant in HTTP
    FakeApp app(options);
    auto result = run_against(app, {"version"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(app.requests().at(0).header("authorization"), "Bearer  spaced token");
}

// --- The records themselves ----------------------------------------------------------------

const std::string kCounts =
    R"({"total":1,"active":2,"running":3,"starting":4,"stopping":5,"stopped":6,"exited":7,"failed":8})";

// Builds a complete status reply around the given config JSON. extra is inserted right after
// appVersion, so any text passed there must end with its own comma. For example, status_json("{}")
// gives
// {"ready":true,"apiVersion":"1","appVersion":"a","config":{},"projectCount":2,"processCounts":{…kCounts…},"issues":[]}.
std::string status_json(std::string_view config, std::string_view extra = "") {
    return fmt::format(R"({{"ready":true,"apiVersion":"1","appVersion":"a",{}"config":{},"projectCount":2,)"
                       R"("processCounts":{},"issues":[]}})",
                       extra, config, kCounts);
}

// Serialises a record through json::write_record into a fresh Writer and returns the text taken
// from it.
template <class T>
std::string written(const T& record) {
    json::Writer w;
    json::write_record(w, record);
    return w.take();
}

// The unknown "extra" field is ignored on reading, and a missing capabilities field reads as
// empty. When written, empty capabilities are left out altogether.
TEST(AppRecords, VersionCapabilitiesLeftOutWhenEmpty) {
    auto bare = json::read_record<ApiVersionResponse>(R"({"appVersion":"2","apiVersion":"1","extra":[1]})");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->capabilities.empty());
    EXPECT_EQ(written(*bare), R"({"apiVersion":"1","appVersion":"2"})");

    // The array form is read by position as apiVersion, appVersion and capabilities. A two-element
    // array is also accepted, so capabilities may be absent at the end.
    auto listed = json::read_record<ApiVersionResponse>(R"(["1","2",["version"]])");
    ASSERT_TRUE(listed);
    EXPECT_EQ(written(*listed), R"({"apiVersion":"1","appVersion":"2","capabilities":["version"]})");
    EXPECT_TRUE(json::read_record<ApiVersionResponse>(R"(["1","2"])"));

    json::Writer w;
    w.begin_object().key("first").integer(1);
    // Writes the record as the value of the given key inside an object the caller has already
    // opened and will close.
    write_api_version_response_json(w, "version", *bare);
    w.end_object();
    EXPECT_EQ(w.str(), R"({"first":1,"version":{"apiVersion":"1","appVersion":"2"}})");
}

// The unknown "note" object is ignored. A null appDataDir and an absent httpPort are both written
// as null, and every field comes out in a fixed order whatever the input order was.
TEST(AppRecords, StatusWrittenInOrderWithNullsAndEmptyIssues) {
    auto status = json::read_record<ApiStatusResponse>(status_json(R"({"appDataDir":null})", R"("note":{"x":1},)"));
    ASSERT_TRUE(status) << status.error().to_string();
    EXPECT_EQ(written(*status),
              R"({"ready":true,"apiVersion":"1","appVersion":"a","config":{"appDataDir":null,"httpPort":null},)"
              R"("projectCount":2,"processCounts":)" + kCounts + R"(,"issues":[]})");

    // A port of 0 is kept as a present value and written back as 0, unlike the absent port above.
    auto port_zero = json::read_record<ApiStatusResponse>(status_json(R"({"appDataDir":"/d","httpPort":0})"));
    ASSERT_TRUE(port_zero);
    EXPECT_EQ(port_zero->config.http_port, 0);
    EXPECT_NE(written(*port_zero).find(R"("config":{"appDataDir":"/d","httpPort":0})"), std::string::npos);
}

// Each text must be refused with a message that starts with the given prefix. The cases cover null
// where a sequence, object or boolean is required, a port of 65536, negative or fractional counts,
// missing fields at top level and inside nested records, a duplicated key, and an array form with
// too few elements.
TEST(AppRecords, RefusedReplies) {
    struct Case {
        std::string text;
        std::string message;  // prefix of the reader's message
    };
    const Case cases[] = {
        {status_json("{}", R"("capabilities":null,)"), "invalid type: null, expected a sequence"},
        {status_json(R"({"httpPort":65536})"), "invalid value"},
        {status_json("null"), "invalid type: null, expected struct ApiConfigIdentity"},
        {R"({"ready":null})", "invalid type: null, expected a boolean"},
        {R"({"apiVersion":"1"})", "missing field `ready`"},
        {R"({"ready":true,"apiVersion":"1","appVersion":"a","config":{},"projectCount":-1})", "invalid value"},
        {R"({"ready":true,"apiVersion":"1","appVersion":"a","config":{},"projectCount":1.5})", "invalid type"},
        {R"({"ready":true,"apiVersion":"1","appVersion":"a","config":{},"projectCount":1,"issues":[]})",
         "missing field `processCounts`"},
        {R"({"ready":true,"ready":true})", "duplicate field `ready`"},
        {R"([true,"1","a",[],{},1,{"total":1}])", "missing field `active`"},
        {R"([true,"1","a",[],{},1,)" + kCounts + "]",
         "invalid length 7, expected struct ApiStatusResponse with 8 elements"},
        {R"({"ready":true,"apiVersion":"1","appVersion":"a","config":{},"projectCount":1,"processCounts":)" + kCounts +
             R"(,"issues":[{"message":"m"}]})",
         "missing field `component`"},
        {R"({"ready":true,"apiVersion":"1","appVersion":"a","config":{},"projectCount":1,"processCounts":)" + kCounts +
             R"(,"issues":null})",
         "invalid type: null, expected a sequence"},
    };
    for (const auto& c : cases) {
        auto status = json::read_record<ApiStatusResponse>(c.text);
        ASSERT_FALSE(status) << c.text;
        EXPECT_TRUE(status.error().message.starts_with(c.message)) << c.text << "\n  got: " << status.error().message;
    }
    // A null capabilities is refused in the version record too, although leaving the field out is
    // accepted.
    auto version = json::read_record<ApiVersionResponse>(R"({"apiVersion":"1","appVersion":"2","capabilities":null})");
    ASSERT_FALSE(version);
    EXPECT_TRUE(version.error().message.starts_with("invalid type: null, expected a sequence"));
}

}  // namespace
}  // namespace tyvo::api
