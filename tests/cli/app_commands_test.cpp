/*
 * Tests the version, status and doctor commands. The formatting helpers status_detail_lines,
 * status_text and doctor_failure_report are checked on hand-made values. Then the CLI is run
 * against a FakeApp that serves canned HTTP replies, or against a directory with no app in it.
 * Each run gives an exit status, stdout and stderr. Success goes to stdout as text or as an
 * ok:true JSON envelope naming the command. Failures go to stderr with the error's exit status.
 * Doctor gathers what it learned before failing into one multi-line message, which becomes the
 * error message in both text and JSON.
 */
#include "cli/app_commands.hpp"

#include <gtest/gtest.h>

#include <string>

#include <fmt/format.h>

#include "support/fake_app.hpp"
#include "support/run_against.hpp"
#include "support/run_tyvo.hpp"
#include "support/temp_dir.hpp"

namespace tyvo {
namespace {

using test::FakeApp;

using test::run_against;

// The Processes line that status prints when every count is zero, as in the fake app's default
// reply.
std::string processes_zero() {
    return "Processes: total 0, active 0, running 0, starting 0, stopping 0, stopped 0, exited 0, failed 0";
}

// A ready status with both versions set and every other member left at its default, so each test
// changes only what it checks.
api::ApiStatusResponse sample_status() {
    api::ApiStatusResponse s;
    s.ready = true;
    s.api_version = "1";
    s.app_version = "2.0";
    return s;
}

// --- Text pieces ------------------------------------------------------------------------------

TEST(StatusDetailLines, AppDataPortAndIssues) {
    // While the status has no app data directory, the directory passed in is shown, even an empty
    // one. Once the status carries its own, the passed directory is ignored. Then come the Port
    // line and an issue count, with one "- component: message" line per issue.
    auto s = sample_status();
    EXPECT_EQ(status_detail_lines(s, "/home/u/.config/tyvodesk"),
              std::vector<std::string>{"App data: /home/u/.config/tyvodesk"});
    EXPECT_EQ(status_detail_lines(s, ""), std::vector<std::string>{"App data: "});

    s.config.app_data_dir = "/from/app";
    s.config.http_port = 4000;
    s.issues = {{"db", "locked"}, {"agents", "none: configured"}};
    EXPECT_EQ(status_detail_lines(s, "/ignored"),
              (std::vector<std::string>{"App data: /from/app", "Port: 4000", "Issues: 2", "- db: locked",
                                        "- agents: none: configured"}));
}

TEST(StatusText, Lines) {
    auto s = sample_status();
    s.ready = false;
    s.project_count = 3;
    // The counts are filled by position. The expected line shows the order: total, active,
    // running, starting, stopping, stopped, exited, failed. The joined text has no trailing
    // newline.
    s.process_counts = {8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(status_text(s, "/d"),
              "Ready: no\nAPI version: 1\nApp: 2.0\nProjects: 3\n"
              "Processes: total 8, active 7, running 6, starting 5, stopping 4, stopped 3, exited 2, failed 1\n"
              "App data: /d");
}

// Each report starts with the same head and ends with "Error: " plus the formatted error. Only the
// middle depends on the kind. Discovery errors name the file and say the backend was not checked.
// A stale discovery reports the backend unreachable with the reason. A version mismatch says where
// the check failed and that the backend answered. API, protocol and permission errors just say the
// backend failed.
TEST(DoctorFailureReport, LinesPerKind) {
    const std::string head = "doctor checks failed\nCLI: 0.11.1\nDiscovery: failed\n";
    struct Case {
        CliError error;
        std::string middle;
    };
    const Case cases[] = {
        {cli_error::AppNotRunning{"/d/http-api.json"}, "Discovery file: /d/http-api.json\nBackend: not checked\n"},
        {cli_error::StaleDiscovery{"/d/http-api.json", "process 7 is no longer running"},
         "Discovery file: /d/http-api.json\nDiscovery: stale\nBackend: unreachable (process 7 is no longer running)\n"},
        {cli_error::InvalidDiscovery{"/d/http-api.json", "pid must be greater than zero"},
         "Discovery file: /d/http-api.json\nDiscovery error: pid must be greater than zero\nBackend: not checked\n"},
        {cli_error::VersionMismatch{VersionCheckStage::Discovery, "1", "2"},
         "Version check: failed at discovery\nBackend: reachable\n"},
        {cli_error::DiscoveryUnavailable{}, "Discovery attempts: none\nBackend: not checked\n"},
        {cli_error::DiscoveryUnavailable{{{"/a/http-api.json", "m1"}, {"/b/http-api.json", "m2"}}},
         "Discovery attempts:\n- /a/http-api.json: m1\n- /b/http-api.json: m2\nBackend: not checked\n"},
        {cli_error::ApiError{"nope", ApiErrorCode::Internal}, "Backend: failed\n"},
        {cli_error::ProtocolError{"bad"}, "Backend: failed\n"},
        {cli_error::PermissionDenied{"denied"}, "Backend: failed\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doctor_failure_report(c.error), head + c.middle + "Error: " + format_cli_error(c.error));
}

// --- The commands against the fake app ---------------------------------------------------------

TEST(VersionCommand, TextAndJson) {
    // With the fake app's default replies, text output is one line built from the app version and
    // the API version, and stderr stays empty.
    FakeApp app;
    auto text = run_against(app, {"version"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, "Tyvo app 0.11.1-test (API version 1)\n");
    EXPECT_EQ(text.err, "");

    auto json = run_against(app, {"version", "--json"});
    EXPECT_EQ(json.status, 0);
    // In JSON, the app's version reply becomes the data member.
    EXPECT_EQ(json.out, R"({"ok":true,"command":"version","data":)" + app.version_data() + "}\n");

    // The data member keeps the reply as sent, including the escaped quote in appVersion. --json
    // is accepted before the command name as well as after it.
    app.route("GET", "/api/version", test::ok(R"({"apiVersion":"1","appVersion":"x\"y"})"));
    json = run_against(app, {"--json", "version"});
    EXPECT_EQ(json.out, R"({"ok":true,"command":"version","data":{"apiVersion":"1","appVersion":"x\"y"}})"
                        "\n");
}

TEST(StatusCommand, TextAndJson) {
    FakeApp app;
    auto text = run_against(app, {"status"});
    EXPECT_EQ(text.status, 0) << text.err;
    // The Port line appears because the fake app's status reply carries an HTTP port.
    EXPECT_EQ(text.out, fmt::format("Ready: yes\nAPI version: 1\nApp: 0.11.1-test\nProjects: 0\n{}\nApp data: {}\n"
                                    "Port: {}\n",
                                    processes_zero(), app.app_data_dir().string(), app.port()));

    auto json = run_against(app, {"--json", "status"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, R"({"ok":true,"command":"status","data":)" + app.status_data() + "}\n");
}

// When the reply's appDataDir is null, App data falls back to the directory the CLI found the app
// in. No Port line is printed because the reply has no port.
TEST(StatusCommand, FallsBackToTheDiscoveryDirectoryAndListsIssues) {
    FakeApp app;
    app.route("GET", "/api/status",
              test::ok(R"({"ready":false,"apiVersion":"1","appVersion":"a","config":{"appDataDir":null},)"
                       R"("projectCount":5,"processCounts":{"total":0,"active":0,"running":0,"starting":0,)"
                       R"("stopping":0,"stopped":0,"exited":0,"failed":0},)"
                       R"("issues":[{"component":"db","message":"locked"},{"component":"git","message":"missing"}]})"));
    auto text = run_against(app, {"status"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, fmt::format("Ready: no\nAPI version: 1\nApp: a\nProjects: 5\n{}\nApp data: {}\nIssues: 2\n"
                                    "- db: locked\n- git: missing\n",
                                    processes_zero(), app.app_data_dir().string()));
}

// The status and version replies count unknown members towards the nesting allowance of
// 128 levels, the envelope and `data` included; the command groups' records do not.
TEST(StatusCommand, UnknownMembersCountTowardsTheNestingLimit) {
    // Puts an "extra" member holding depth nested empty arrays in place of the object's opening
    // brace. For example, depth 2 on {"a":1} gives {"extra":[[]],"a":1}.
    auto with_deep_member = [](const std::string& data, int depth) {
        return "{\"extra\":" + std::string(depth, '[') + std::string(depth, ']') + "," + data.substr(1);
    };
    FakeApp app;
    struct Case {
        const char* command;
        const char* route;
        std::string data;
    };
    const Case cases[] = {
        {"status", "/api/status", app.status_data()},
        {"version", "/api/version", app.version_data()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // 125 nested arrays still parse.
        app.route("GET", c.route, test::ok(with_deep_member(c.data, 125)));
        auto within = run_against(app, {c.command});
        EXPECT_EQ(within.status, 0) << within.err;

        // One more level exceeds the limit. The command then fails with status 70 and no stdout,
        // and reports a protocol error from the parser's recursion limit.
        app.route("GET", c.route, test::ok(with_deep_member(c.data, 126)));
        auto beyond = run_against(app, {c.command});
        EXPECT_EQ(beyond.status, 70);
        EXPECT_EQ(beyond.out, "");
        EXPECT_TRUE(beyond.err.starts_with(fmt::format("tyvo: {}: Tyvo local API protocol error: failed to parse "
                                                       "success envelope: recursion limit exceeded at line 1 column ",
                                                       c.command)))
            << beyond.err;
        // Puts the normal reply back on this route before the next case.
        app.route("GET", c.route, test::ok(c.data));
    }
}

// An empty --app-data-dir directory holds no discovery file, so status fails with app_not_running
// and exit 69, and the JSON error ends with the command name. Doubled braces are fmt escapes for
// literal JSON braces. The "j" delimiter lets the raw string contain a closing parenthesis
// followed by a quote.
TEST(StatusCommand, ErrorsCarryTheCommandName) {
    test::TempDir empty;
    auto result = test::run_tyvo({"--app-data-dir", empty.path().string(), "status", "--json"});
    EXPECT_EQ(result.status, 69);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              fmt::format(R"({{"ok":false,"error":{{"code":"app_not_running","message":"Tyvo app is not running, or )"
                          R"j(local CLI access may be off (checked app data directory: {})","command":"status"}}}})j"
                          "\n",
                          empty.path().string()));
}

// Doctor prints the CLI version, the discovery and backend state, then the version and status
// lines. JSON nests the fake app's version and status replies unchanged.
TEST(DoctorCommand, Success) {
    FakeApp app;
    auto text = run_against(app, {"doctor"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, fmt::format("CLI: 0.11.1\nDiscovery: ok\nBackend: ready\nAPI version: 1\nApp: 0.11.1-test\n"
                                    "Ready: yes\nProjects: 0\n{}\nApp data: {}\nPort: {}\n",
                                    processes_zero(), app.app_data_dir().string(), app.port()));

    auto json = run_against(app, {"doctor", "--json"});
    EXPECT_EQ(json.status, 0);
    EXPECT_EQ(json.out, R"({"ok":true,"command":"doctor","data":{"cliVersion":"0.11.1","discovery":"ok",)"
                        R"("backend":"ready","version":)" +
                            app.version_data() + R"(,"status":)" + app.status_data() + "}}\n");
}

// Without a discovery file, doctor fails with 69. The whole report becomes the error message, so
// in JSON its newlines appear as \n escapes inside message.
TEST(DoctorCommand, AppNotRunning) {
    test::TempDir empty;
    std::string file = (empty.path() / "http-api.json").string();
    auto result = test::run_tyvo({"--app-data-dir", empty.path().string(), "doctor"});
    EXPECT_EQ(result.status, 69);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, fmt::format("tyvo: doctor: doctor checks failed\nCLI: 0.11.1\nDiscovery: failed\n"
                                      "Discovery file: {}\nBackend: not checked\nError: Tyvo app is not running, or "
                                      "local CLI access may be off (checked app data directory: {})\n",
                                      file, empty.path().string()));

    auto json = test::run_tyvo({"--json", "--app-data-dir", empty.path().string(), "doctor"});
    EXPECT_EQ(json.status, 69);
    EXPECT_EQ(json.err, fmt::format(R"({{"ok":false,"error":{{"code":"app_not_running","message":"doctor checks )"
                                    R"(failed\nCLI: 0.11.1\nDiscovery: failed\nDiscovery file: {}\nBackend: not )"
                                    R"(checked\nError: Tyvo app is not running, or local CLI access may be off )"
                                    R"j((checked app data directory: {})","command":"doctor"}}}})j"
                                    "\n",
                                    file, empty.path().string()));
}

// Each case replaces one route on a fresh FakeApp, so discovery succeeds and the failure comes
// later. A wrong apiVersion from /api/version gives version_mismatch (78). An API error from
// /api/status keeps its own code, service_unavailable (69). An empty object as the status reply
// fails to parse, giving protocol_error (70).
TEST(DoctorCommand, FailuresAfterDiscovery) {
    struct Case {
        const char* what;
        std::string target;
        test::Handler handler;
        int status;
        std::vector<std::string> lines;  // between "Discovery: failed" and "Error: "
        std::string code;
    };
    const Case cases[] = {
        {"api version 2", "/api/version", test::ok(R"({"apiVersion":"2","appVersion":"x"})"), 78,
         {"Version check: failed at /api/version", "Backend: reachable"}, "version_mismatch"},
        {"status refused", "/api/status", test::error(503, "service_unavailable", "warming up"), 69,
         {"Backend: failed"}, "service_unavailable"},
        {"status unreadable", "/api/status", test::ok("{}"), 70, {"Backend: failed"}, "protocol_error"},
    };
    for (const auto& c : cases) {
        FakeApp app;
        app.route("GET", c.target, c.handler);
        auto result = run_against(app, {"--json", "doctor"});
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.out, "");
        std::string middle;
        // The lines are joined with a backslash and "n" because they are searched for inside the
        // JSON-escaped message.
        for (const auto& line : c.lines) middle += line + "\\n";
        EXPECT_NE(result.err.find(R"("message":"doctor checks failed\nCLI: 0.11.1\nDiscovery: failed\n)" + middle +
                                  "Error: "),
                  std::string::npos)
            << c.what << ": " << result.err;
        EXPECT_TRUE(result.err.starts_with(fmt::format(R"({{"ok":false,"error":{{"code":"{}",)", c.code)))
            << c.what << ": " << result.err;
    }
}

TEST(DoctorCommand, StaleAndInvalidDiscovery) {
    FakeApp app;
    test::DiscoveryOptions dead;
    // With pid 4294967295 in the discovery file, doctor reports the discovery as stale. The error
    // uses the PID form with the app data directory and the file path.
    dead.pid = 4294967295u;
    app.write_discovery(dead);
    auto result = run_against(app, {"doctor"});
    EXPECT_EQ(result.status, 69);
    std::string file = app.discovery_file().string();
    EXPECT_EQ(result.err,
              fmt::format("tyvo: doctor: doctor checks failed\nCLI: 0.11.1\nDiscovery: failed\nDiscovery file: {}\n"
                          "Discovery: stale\nBackend: unreachable (process 4294967295 is no longer running)\n"
                          "Error: Tyvo app is no longer running (was PID 4294967295; app data: {}). Start Tyvo, or "
                          "remove {} if this app data directory is no longer used.\n",
                          file, app.app_data_dir().string(), file));

    test::DiscoveryOptions loose;
    // A discovery file with mode 0644 is rejected as invalid (78), and the message says the mode
    // must be 0600.
    loose.mode = 0644;
    app.write_discovery(loose);
    result = run_against(app, {"doctor"});
    EXPECT_EQ(result.status, 78);
    EXPECT_EQ(result.err,
              fmt::format("tyvo: doctor: doctor checks failed\nCLI: 0.11.1\nDiscovery: failed\nDiscovery file: {}\n"
                          "Discovery error: permissions must be 0600, got 0644\nBackend: not checked\n"
                          "Error: Invalid Tyvo CLI discovery file ({}: permissions must be 0600, got 0644)\n",
                          file, file));
    // Both failures stop at discovery: the fake app recorded no request.
    EXPECT_TRUE(app.requests().empty());
}

// With HOME pointing at an empty directory and no --app-data-dir, doctor looks in the default
// location under HOME and finds nothing. Each attempt is listed with its own reason; here the
// single reason is the app-not-running message for that directory. The same attempt is repeated in
// the final error.
TEST(DoctorCommand, DiscoveryUnavailableListsAttempts) {
    test::TempDir home;
    test::RunOptions options;
    options.env = {{"HOME", home.path().string()}};
    auto result = test::run_tyvo({"doctor"}, options);
    EXPECT_EQ(result.status, 69);
    std::string file = (home.path() / ".config/tyvodesk/http-api.json").string();
    std::string attempt = fmt::format(
        "Tyvo app is not running, or local CLI access may be off (checked app data directory: {})",
        (home.path() / ".config/tyvodesk").string());
    EXPECT_EQ(result.err, fmt::format("tyvo: doctor: doctor checks failed\nCLI: 0.11.1\nDiscovery: failed\n"
                                      "Discovery attempts:\n- {}: {}\nBackend: not checked\nError: Tyvo app is not "
                                      "reachable from the default discovery locations. Tried: {} ({}). Use "
                                      "--app-data-dir <dir> or enable local CLI access in Tyvo.\n",
                                      file, attempt, file, attempt));
}

}  // namespace
}  // namespace tyvo
