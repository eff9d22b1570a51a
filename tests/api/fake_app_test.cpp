// The test support itself: the fake app as seen over real HTTP, and the tyvo runner
// (driven with /bin/sh here, so it does not depend on the tool's own behaviour).
#include "support/fake_app.hpp"

#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "api/http_client.hpp"
#include "support/run_tyvo.hpp"
#include "support/temp_dir.hpp"

namespace tyvo::test {
namespace {

using namespace std::chrono_literals;

// Opened in binary mode so the file's bytes are compared exactly as written.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stat result is not checked; masking with 07777 keeps the permission and special bits and
// drops the file-type bits, so the value compares directly with 0600.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Headers go in a fixed order (accept, authorization, request id); RefusesAWrongToken edits index
// 1 as the authorization header. The two optional trailing fields are left empty.
http::Request api_get(const FakeApp& app, const std::string& route, std::string id = "cli-test-1") {
    return http::Request{"GET",
                         app.base_url() + route,
                         {{"accept", "application/json"},
                          {"authorization", "Bearer " + app.token()},
                          {"x-tyvo-request-id", std::move(id)}},
                         std::nullopt,
                         std::nullopt};
}

// The default discovery file is owner-only and byte-exact, and its pid is this test process's own
// because the fake app runs in-process.
TEST(FakeApp, WritesItsDiscoveryFile) {
    FakeApp app;
    EXPECT_EQ(app.discovery_file(), app.app_data_dir() / "http-api.json");
    EXPECT_EQ(mode_of(app.discovery_file()), 0600u);
    const std::string port = std::to_string(app.port());
    EXPECT_EQ(read_file(app.discovery_file()),
              "{\"schemaVersion\":1,\"apiVersion\":\"1\",\"appVersion\":\"" + app.app_version() +
                  "\",\"baseUrl\":\"http://127.0.0.1:" + port + "/api/\",\"token\":\"" + app.token() +
                  "\",\"capabilities\":[\"version\",\"status\"],\"pid\":" + std::to_string(::getpid()) +
                  ",\"port\":" + port + "}");

    // With these options, apiBaseUrl is written after an unchanged baseUrl, port is left out,
    // capabilities keep their given case, and the quote and tab in the token are escaped.
    DiscoveryOptions changed;
    changed.schema_version = 3;
    changed.api_base_url = "http://localhost:" + port + "/api/";
    changed.capabilities = std::vector<std::string>{"Version"};
    changed.pid = 0;
    changed.write_port = false;
    changed.mode = 0644;
    changed.token = "with \"quote\"\t";
    app.write_discovery(changed);
    EXPECT_EQ(mode_of(app.discovery_file()), 0644u);
    EXPECT_EQ(read_file(app.discovery_file()),
              "{\"schemaVersion\":3,\"apiVersion\":\"1\",\"appVersion\":\"" + app.app_version() +
                  "\",\"baseUrl\":\"http://127.0.0.1:" + port + "/api/\",\"apiBaseUrl\":\"http://localhost:" + port +
                  "/api/\",\"token\":\"with \\\"quote\\\"\\t\",\"capabilities\":[\"Version\"],\"pid\":0}");

    // Raw writing puts the exact bytes and mode in place, for feeding malformed discovery files to
    // later tests.
    app.write_discovery_raw("not json", 0640);
    EXPECT_EQ(read_file(app.discovery_file()), "not json");
    EXPECT_EQ(mode_of(app.discovery_file()), 0640u);
}

// The inner scope destroys both apps: the app's own temporary data directory is removed, while a
// directory supplied through options survives. extra_capabilities is appended after the default
// two.
TEST(FakeApp, TemporaryDirectoryGoesAwayButAGivenOneStays) {
    std::filesystem::path temporary;
    TempDir given;
    {
        FakeApp app;
        temporary = app.app_data_dir();
        EXPECT_TRUE(std::filesystem::exists(app.discovery_file()));

        FakeAppOptions options;
        options.app_data_dir = given.path() / "data";
        options.extra_capabilities = {"projects"};
        FakeApp kept(options);
        EXPECT_EQ(kept.app_data_dir(), given.path() / "data");
        EXPECT_EQ(kept.capabilities(), (std::vector<std::string>{"version", "status", "projects"}));
    }
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_TRUE(std::filesystem::exists(given.path() / "data" / "http-api.json"));
}

// The request id header is echoed into each envelope, and version_data and status_data are exactly
// the data parts served. An unrouted target answers 404 not_found, quoting the full target
// including its query.
TEST(FakeApp, DefaultRoutesAnswerWithEnvelopes) {
    FakeApp app;
    http::Client client;
    auto version = client.send(api_get(app, "version", "cli-abc-1"));
    ASSERT_TRUE(version) << version.error().description;
    EXPECT_EQ(version->status, 200u);
    EXPECT_EQ(version->body, "{\"ok\":true,\"requestId\":\"cli-abc-1\",\"data\":" + app.version_data() + "}");
    EXPECT_EQ(app.version_data(), "{\"apiVersion\":\"1\",\"appVersion\":\"" + app.app_version() +
                                      "\",\"capabilities\":[\"version\",\"status\"]}");

    auto status = client.send(api_get(app, "status", "cli-abc-2"));
    ASSERT_TRUE(status);
    EXPECT_EQ(status->body, "{\"ok\":true,\"requestId\":\"cli-abc-2\",\"data\":" + app.status_data() + "}");
    EXPECT_NE(app.status_data().find("\"httpPort\":" + std::to_string(app.port())), std::string::npos);

    auto missing = client.send(api_get(app, "nothing/here?x=1", "cli-abc-3"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404u);
    EXPECT_EQ(missing->body, error_envelope("cli-abc-3", "not_found", "no route for GET /api/nothing/here?x=1"));
}

// The default request id cli-test-1 still appears in the 401 envelope. With check_token off, the
// same wrong token gets 200.
TEST(FakeApp, RefusesAWrongToken) {
    FakeApp app;
    http::Client client;
    http::Request request = api_get(app, "version");
    request.headers[1].value = "Bearer wrong";
    auto refused = client.send(request);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401u);
    EXPECT_EQ(refused->body, error_envelope("cli-test-1", "unauthorized", "missing or invalid bearer token"));

    FakeAppOptions options;
    options.check_token = false;
    FakeApp lenient(options);
    request.url = lenient.base_url() + "version";
    auto accepted = client.send(request);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 200u);
}

// Routes match on method plus the full target including its query, and a scripted route replaces
// the default version route. The fourth ok_reply argument overrides the echoed requestId. Headers
// are recorded in arrival order, with host first and content-length after the caller's headers.
// All four requests are recorded until clear_requests.
TEST(FakeApp, ScriptedRoutesSeeTheWholeRequestAndAreRecorded) {
    FakeApp app;
    RecordedRequest seen;
    app.route("POST", "/api/projects?dryRun=true", [&](const RecordedRequest& r) {
        seen = r;
        return ok_reply(r, R"({"id":7})", 201);
    });
    app.route("GET", "/api/foreign", [](const RecordedRequest& r) { return ok_reply(r, "null", 200, "someone-else"); });
    app.route("GET", "/api/conflict", error(409, "conflict", "projectId 7 is busy"));
    app.route("GET", "/api/version", ok(R"({"apiVersion":"2","appVersion":"x"})"));

    http::Client client;
    http::Request post = api_get(app, "projects?dryRun=true", "cli-post");
    post.method = "POST";
    post.headers.push_back({"content-type", "application/json"});
    post.body = R"({"name":"n"})";
    auto created = client.send(post);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->status, 201u);
    EXPECT_EQ(created->body, R"({"ok":true,"requestId":"cli-post","data":{"id":7}})");
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/api/projects?dryRun=true");
    EXPECT_EQ(seen.body, R"({"name":"n"})");
    EXPECT_EQ(seen.header_names(), (std::vector<std::string>{"host", "accept", "authorization", "x-tyvo-request-id",
                                                             "content-type", "content-length"}));

    auto foreign = client.send(api_get(app, "foreign"));
    ASSERT_TRUE(foreign);
    EXPECT_EQ(foreign->body, R"({"ok":true,"requestId":"someone-else","data":null})");
    auto conflict = client.send(api_get(app, "conflict", "cli-c"));
    ASSERT_TRUE(conflict);
    EXPECT_EQ(conflict->status, 409u);
    EXPECT_EQ(conflict->body, R"({"ok":false,"requestId":"cli-c","error":{"code":"conflict","message":"projectId 7 is busy"}})");
    auto version = client.send(api_get(app, "version", "v"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->body, R"({"ok":true,"requestId":"v","data":{"apiVersion":"2","appVersion":"x"}})");

    EXPECT_EQ(app.requests().size(), 4u);
    ASSERT_EQ(app.requests_to("GET", "/api/conflict").size(), 1u);
    EXPECT_EQ(app.requests_to("GET", "/api/conflict")[0].header("x-tyvo-request-id"), "cli-c");
    app.clear_requests();
    EXPECT_TRUE(app.requests().empty());
}

// The fallback answers any target without a route. stall_before_head never sends a response head,
// so a client with a 200ms head timeout must fail with Timeout rather than hang.
TEST(FakeApp, FallbackAndMisbehaviour) {
    FakeApp app;
    app.set_fallback([](const RecordedRequest& r) { return Reply(200, {{"content-type", "text/plain"}}, r.target); });
    app.route("GET", "/api/stall", fixed(Reply::stall_before_head()));
    http::ClientOptions options;
    options.head_timeout = 200ms;
    http::Client client(options);
    auto fallback = client.send(api_get(app, "anything?at=all"));
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->body, "/api/anything?at=all");
    auto stalled = client.send(api_get(app, "stall"));
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error().kind, http::FailureKind::Timeout);
}

TEST(JsonString, EscapesWhatJsonRequires) {
    EXPECT_EQ(json_string("a\"b\\c\nd\x01"), R"("a\"b\\c\nd\u0001")");
    EXPECT_EQ(json_string("caf\xC3\xA9"), "\"caf\xC3\xA9\"");
}

// ---------------------------------------------------------------------------------------

RunOptions shell() {
    // Every RunTyvo test starts from these options, so the argument lists below are sh arguments:
    // -c, a script, then $0 and positional parameters.
    RunOptions o;
    o.binary = "/bin/sh";
    return o;
}

TEST(RunTyvo, CapturesOutputErrorAndStatus) {
    // Standard output and standard error are captured separately, and the exit code 3 comes back
    // as status.
    RunResult r = run_tyvo({"-c", "printf 'out\\n'; printf 'err' >&2; exit 3"}, shell());
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err");
    EXPECT_EQ(r.status, 3);
    EXPECT_FALSE(r.timed_out);
}

TEST(RunTyvo, PassesArgumentsAsTheyAre) {
    // The word after the script becomes $0, so the loop sees only the last three. The empty
    // argument survives as [], and --json is passed through untouched.
    RunResult r = run_tyvo({"-c", "for a; do printf '[%s]' \"$a\"; done", "sh", "two words", "", "--json"}, shell());
    EXPECT_EQ(r.out, "[two words][][--json]");
}

TEST(RunTyvo, StandardInput) {
    RunOptions o = shell();
    EXPECT_EQ(run_tyvo({"-c", "cat"}, o).out, "");  // /dev/null without stdin_text
    // 1 MiB plus 3 bytes is more than a typical pipe buffer holds, so the runner has to keep
    // reading the child's output while it still writes input.
    o.stdin_text = std::string(1 << 20, 'x') + "end";
    RunResult big = run_tyvo({"-c", "cat"}, o);
    EXPECT_EQ(big.out.size(), (1u << 20) + 3);
    EXPECT_TRUE(big.out.ends_with("end"));
    o.stdin_text = "ignored";
    EXPECT_EQ(run_tyvo({"-c", "exit 0"}, o).status, 0);  // a child that never reads
}

// The parent sets a real app-data dir, a proxy, and a variable to remove. The ${VAR-unset} form
// prints unset only when a variable is absent, not when it is empty. All three are unset again
// after the run so later tests do not inherit them.
TEST(RunTyvo, EnvironmentIsIsolated) {
    ::setenv("TYVODESK_APP_DATA_DIR", "/real/app", 1);
    ::setenv("HTTPS_PROXY", "http://proxy:1", 1);
    ::setenv("TYVO_GONE", "here", 1);
    // A nullopt value removes a variable the child would otherwise inherit; a string value adds
    // it.
    RunOptions o = shell();
    o.env = {{"TYVO_EXTRA", "x y"}, {"TYVO_GONE", std::nullopt}};
    RunResult r = run_tyvo({"-c", "printf '%s|%s|%s|%s|%s' \"$HOME\" \"${TYVODESK_APP_DATA_DIR-unset}\" "
                                  "\"${HTTPS_PROXY-unset}\" \"$TYVO_EXTRA\" \"${TYVO_GONE-unset}\""},
                           o);
    ::unsetenv("TYVODESK_APP_DATA_DIR");
    ::unsetenv("HTTPS_PROXY");
    ::unsetenv("TYVO_GONE");
    EXPECT_EQ(r.out, empty_home_dir().string() + "|unset|unset|x y|unset");
    // The isolated HOME is also checked to remain empty after the child ran.
    EXPECT_TRUE(std::filesystem::is_empty(empty_home_dir()));

    // Explicit entries override the isolated defaults, including HOME and the app-data dir.
    o.env = {{"HOME", "/elsewhere"}, {"TYVODESK_APP_DATA_DIR", "/given"}};
    EXPECT_EQ(run_tyvo({"-c", "printf '%s %s' \"$HOME\" \"$TYVODESK_APP_DATA_DIR\""}, o).out, "/elsewhere /given");
}

TEST(RunTyvo, WorkingDirectoryAndHungChildren) {
    TempDir dir;
    RunOptions o = shell();
    o.cwd = dir.path();
    // Both sides are resolved through symlinks, so a temporary directory behind a link still
    // compares equal.
    EXPECT_EQ(run_tyvo({"-c", "pwd -P"}, o).out, std::filesystem::canonical(dir.path()).string() + "\n");

    // exec makes sleep the waited-on process itself. After 300ms it is killed, and the status is
    // reported as 128 plus signal 9, i.e. 137.
    o.kill_after = 300ms;
    RunResult hung = run_tyvo({"-c", "exec sleep 30"}, o);
    EXPECT_TRUE(hung.timed_out);
    EXPECT_EQ(hung.status, 128 + 9);
}

}  // namespace
}  // namespace tyvo::test
