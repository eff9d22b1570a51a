/*
 * Tests the `agents` CLI subcommands against a fake app served by the CommandTest fixture. Each
 * test registers canned replies with app.route, runs tyvo with arguments, and checks the exit
 * status, stdout, stderr, and the requests that sent() recorded. The tests cover the tab-separated
 * tables and the --json envelope, the request bodies of add, update, enable, disable and delete,
 * and the sentences those commands print. They also check how app errors, protocol errors and
 * parse errors map to exit statuses 65 and 70, and that an unreachable app gives 69. The
 * refresh-health time limit is tested in-process, where it can be shortened and then restored.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "api/command_runner.hpp"
#include "cli/run.hpp"
#include "base/stream.hpp"
#include "projects/agents_commands.hpp"
#include "support/command_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tyvo::test {
namespace {

// Builds one row of the discovery list. Its command is the name followed by " run", so each table
// row shows where name and command land.
std::string row(int id, const char* name, bool enabled, const char* type = "claude") {
    return "{\"id\":" + std::to_string(id) + R"(,"name":")" + name + R"(","command":")" + name + R"( run","toolType":")" +
           type + R"(","enabled":)" + (enabled ? "true" : "false") + "}";
}

// Builds a full configuration. The extra argument replaces the default capabilities member
// entirely, so a caller who passes extra must include capabilities itself.
std::string config(int id, const std::string& name, const std::string& extra = R"("capabilities":{})") {
    return "{\"id\":" + std::to_string(id) + R"(,"name":")" + name +
           R"(","command":"cmd","defaultArgs":"-x","icon":"i.svg","toolType":"codex","toolTypeMode":"auto",)"
           R"("position":1,"enabled":true,"promptMode":"arg",)" +
           extra + "}";
}

// The compact form that the CLI writes back for config(id, name) with the default extra. It
// differs only by the headlessCmd:null that the writer inserts.
std::string config_out(int id, const std::string& name) {
    return "{\"id\":" + std::to_string(id) + R"(,"name":")" + name +
           R"(","command":"cmd","defaultArgs":"-x","icon":"i.svg","toolType":"codex","toolTypeMode":"auto",)"
           R"("position":1,"enabled":true,"headlessCmd":null,"promptMode":"arg","capabilities":{}})";
}

using AgentsList = CommandTest;

// The two rows with id 2 stay in the app's order (b before b2), while the other rows are ordered
// by id. The --json form repeats the rows exactly as received.
TEST_F(AgentsList, PlainListIsSortedByIdWhileJsonKeepsTheAppOrder) {
    app.route("GET", "/api/discovery",
              ok("{\"agentTools\":[" + row(5, "e", true) + "," + row(2, "b", false) + "," + row(9, "i", true) + "," +
                 row(2, "b2", true, "gemini") + "]}"));
    auto r = tyvo({"agents", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "ID\tENABLED\tTYPE\tNAME\tCOMMAND\n"
              "2\tno\tclaude\tb\tb run\n"
              "2\tyes\tgemini\tb2\tb2 run\n"
              "5\tyes\tclaude\te\te run\n"
              "9\tyes\tclaude\ti\ti run\n");
    // The last argument is true only in the tests here that send a JSON body; this GET has none.
    expect_command_headers(sent("GET", "/api/discovery"), app.token(), false);

    r = tyvo({"agents", "list", "--json"});
    EXPECT_EQ(r.out, "{\"ok\":true,\"command\":\"agents list\",\"data\":{\"agentTools\":[" + row(5, "e", true) + "," +
                         row(2, "b", false) + "," + row(9, "i", true) + "," + row(2, "b2", true, "gemini") + "]}}\n");
}

TEST_F(AgentsList, EmptyLists) {
    app.route("GET", "/api/discovery", ok(R"({"agentTools":[]})"));
    app.route("GET", "/api/agent-tools", ok(R"({"agentTools":[]})"));
    // Both `list --all` and `configs` read /api/agent-tools, and plain `list` reads
    // /api/discovery. Every form prints the same sentence when the list is empty.
    for (auto args : {std::vector<std::string>{"agents", "list"}, {"agents", "list", "--all"}, {"agents", "configs"}}) {
        auto r = tyvo(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "No agent tools are configured.\n");
    }
    EXPECT_EQ(tyvo({"agents", "list", "--json"}).out,
              R"({"ok":true,"command":"agents list","data":{"agentTools":[]}})"
              "\n");
    EXPECT_EQ(tyvo({"agents", "configs", "--json"}).out,
              R"({"ok":true,"command":"agents configs","data":{"agentTools":[]}})"
              "\n");
}

// Names carry the JSON escapes \t and \n. The table writes the decoded characters straight into
// the cells and keeps the app's order (9 before 1) instead of sorting by id.
TEST_F(AgentsList, ConfigurationsKeepTheAppOrderAndRawCells) {
    app.route("GET", "/api/agent-tools",
              ok("{\"agentTools\":[" + config(9, "z\\tz") + "," + config(1, "a\\nb") + "]}"));
    for (auto [args, name] : {std::pair{std::vector<std::string>{"agents", "list", "--all"}, "agents list"},
                              std::pair{std::vector<std::string>{"agents", "configs"}, "agents configs"}}) {
        auto r = tyvo(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  "ID\tENABLED\tTYPE\tNAME\tCOMMAND\n"
                  "9\tyes\tcodex\tz\tz\tcmd\n"
                  "1\tyes\tcodex\ta\nb\tcmd\n");
        args.push_back("--json");
        r = tyvo(args);
        EXPECT_EQ(r.out, std::string("{\"ok\":true,\"command\":\"") + name + "\",\"data\":{\"agentTools\":[" +
                             config_out(9, "z\\tz") + "," + config_out(1, "a\\nb") + "]}}\n");
    }
    // Two commands, each run once plain and once with --json, make four requests.
    EXPECT_EQ(app.requests_to("GET", "/api/agent-tools").size(), 4u);
}

using AgentsGet = CommandTest;

// The plain output is the pretty text with a newline added. It shows headlessCmd as null even
// though the reply left it out.
TEST_F(AgentsGet, PrintsTheConfigurationIndented) {
    app.route("GET", "/api/agent-tools/7", ok("{\"agentTool\":" + config(7, "Codex") + "}"));
    auto r = tyvo({"agents", "get", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\n"
              "  \"id\": 7,\n"
              "  \"name\": \"Codex\",\n"
              "  \"command\": \"cmd\",\n"
              "  \"defaultArgs\": \"-x\",\n"
              "  \"icon\": \"i.svg\",\n"
              "  \"toolType\": \"codex\",\n"
              "  \"toolTypeMode\": \"auto\",\n"
              "  \"position\": 1,\n"
              "  \"enabled\": true,\n"
              "  \"headlessCmd\": null,\n"
              "  \"promptMode\": \"arg\",\n"
              "  \"capabilities\": {}\n"
              "}\n");
    expect_command_headers(sent("GET", "/api/agent-tools/7"), app.token(), false);

    r = tyvo({"agents", "get", "7", "--json"});
    EXPECT_EQ(r.out, R"({"ok":true,"command":"agents get","data":{"agentTool":)" + config_out(7, "Codex") + "}}\n");
}

// The app's 404 not_found becomes exit status 65. The reply's "agentToolId" is reworded to the
// option name "--agent-tool-id", and the JSON error goes to stderr with the command label.
TEST_F(AgentsGet, UnknownToolIsTheAppsError) {
    app.route("GET", "/api/agent-tools/8", error(404, "not_found", "agentToolId 8 not found"));
    auto r = tyvo({"agents", "get", "8", "--json"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              R"({"ok":false,"error":{"code":"not_found","message":"--agent-tool-id 8 not found","command":"agents get"}})"
              "\n");
}

// The envelope, `data` and `agentTool` take three units of the nesting allowance; what is
// left is all `capabilities` may use. Unknown members are skipped however deep.
TEST_F(AgentsGet, NestingAllowanceCountsTheEnvelope) {
    // Builds depth nested empty arrays, for example depth 2 gives "[[]]".
    auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    app.route("GET", "/api/agent-tools/1",
              ok("{\"agentTool\":" + config(1, "deep", "\"skip\":" + nested(500) + ",\"capabilities\":" + nested(124)) + "}"));
    auto r = tyvo({"agents", "get", "1", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The arrays are written back intact, followed by the closing braces of agentTool, data and
    // the envelope.
    EXPECT_NE(r.out.find("\"capabilities\":" + nested(124) + "}}}"), std::string::npos);

    // One more level of capabilities, 125, exceeds the allowance. The parse failure then gives
    // status 70 and nothing on stdout.
    app.route("GET", "/api/agent-tools/1", ok("{\"agentTool\":" + config(1, "deep", "\"capabilities\":" + nested(125)) + "}"));
    r = tyvo({"agents", "get", "1"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("failed to parse success envelope: recursion limit exceeded at line 1"), std::string::npos)
        << r.err;
}

using AgentsChange = CommandTest;

// The body lists members in the order the options were given, and "false" becomes a JSON boolean.
// The printed sentence uses the name and id from the reply, not the ones that were sent.
TEST_F(AgentsChange, AddSendsTheFieldsInCommandLineOrder) {
    app.route("POST", "/api/agent-tools", ok("{\"agentTool\":" + config(12, "Returned") + "}"));
    auto r = tyvo({"agents", "add", "--command", "my \"cmd\"", "--name", "Mine", "--enabled", "false"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Added agent Returned (12)\n");
    auto request = sent("POST", "/api/agent-tools");
    expect_command_headers(request, app.token(), true);
    EXPECT_EQ(request.body, R"({"command":"my \"cmd\"","name":"Mine","enabled":false})");

    r = tyvo({"agents", "add", "--name", "Mine", "--command", "c", "--json"});
    EXPECT_EQ(r.out, R"({"ok":true,"command":"agents add","data":{"agentTool":)" + config_out(12, "Returned") + "}}\n");
}

// All four commands patch the same target, and only the body and the verb in the sentence differ.
TEST_F(AgentsChange, UpdateEnableAndDisablePatchTheTool) {
    app.route("PATCH", "/api/agent-tools/7", ok("{\"agentTool\":" + config(7, "Seven") + "}"));
    struct Case {
        std::vector<std::string> args;
        std::string body;
        std::string text;
    };
    const Case cases[] = {
        {{"agents", "update", "7", "--icon", "x", "--name", "y"}, R"({"icon":"x","name":"y"})", "Updated agent Seven (7)"},
        {{"agents", "update", "7", "--clear-headless-cmd"}, R"({"headlessCmd":null})", "Updated agent Seven (7)"},
        // The verb follows the command, not the returned state.
        {{"agents", "enable", "7"}, R"({"enabled":true})", "Enabled agent Seven (7)"},
        {{"agents", "disable", "7"}, R"({"enabled":false})", "Disabled agent Seven (7)"},
    };
    for (const auto& c : cases) {
        // Clearing the recorded requests lets sent() see only the request of the current case.
        app.clear_requests();
        auto r = tyvo(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.text + "\n");
        auto request = sent("PATCH", "/api/agent-tools/7");
        expect_command_headers(request, app.token(), true);
        EXPECT_EQ(request.body, c.body);
    }
    auto r = tyvo({"agents", "disable", "7", "--json"});
    EXPECT_EQ(r.out, R"({"ok":true,"command":"agents disable","data":{"agentTool":)" + config_out(7, "Seven") + "}}\n");
}

// The updated tool comes back held with its reply: it outlives the client and the
// response, strings with escapes included.
TEST_F(AgentsChange, UpdatedToolOutlivesTheConnection) {
    app.route("PATCH", "/api/agent-tools/7",
              ok("{\"agentTool\":" + config(7, R"(Se\"v\u00e9n)", R"("headlessCmd":"a\tb","capabilities":{})") + "}"));
    // A fields object with one member, passed to update_agent_tool as the patch body.
    json::Object fields;
    fields.emplace_back("enabled", json::Value(true));
    const std::optional<std::string> dir = app.app_data_dir().string();
    // with_connected_app supplies the client only for the call. The checks below read the reply
    // after the call has returned.
    auto reply = api::with_connected_app(
        dir, [&](const api::ApiClient& client) { return update_agent_tool(client, 7, fields); });
    // The reply's value type is fixed at compile time to Held<ApiAgentToolConfigResponse>.
    static_assert(std::is_same_v<decltype(reply)::value_type, json::Held<ApiAgentToolConfigResponse>>);
    ASSERT_TRUE(reply) << format_cli_error(reply.error());
    EXPECT_EQ((*reply)->agent_tool.name, "Se\"v\xC3\xA9n");
    EXPECT_EQ((*reply)->agent_tool.headless_cmd, "a\tb");
    EXPECT_EQ((*reply)->agent_tool.command, "cmd");
    // The first 33 bytes run up to the end of the name. Pretty text escapes the quote again but
    // writes é as raw UTF-8.
    EXPECT_EQ(agent_tool_config_pretty_text((*reply)->agent_tool).substr(0, 33), "{\n  \"id\": 7,\n  \"name\": \"Se\\\"v\xC3\xA9n\"");
}

TEST_F(AgentsChange, UpdateRefusesAForeignRequestId) {
    // The reply carries requestId "cli-other" instead of echoing the one the CLI sent.
    app.route("PATCH", "/api/agent-tools/7", [](const RecordedRequest& request) {
        return ok_reply(request, "{\"agentTool\":" + config(7, "Seven") + "}", 200, std::string("cli-other"));
    });
    auto r = tyvo({"agents", "enable", "7"});
    // A mismatched requestId is a protocol error with status 70. The message quotes the CLI's own
    // id, which starts with "cli-".
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("tyvo: agents enable: Tyvo local API protocol error: response envelope requestId "
                                  "cli-other did not match originating requestId cli-"))
        << r.err;
}

// The sentence takes the id from the reply (70), not from the argument (7). The count is the size
// of detachedProcessIds.
TEST_F(AgentsChange, DeleteSentences) {
    app.route("DELETE", "/api/agent-tools/7", ok(R"({"id":70,"deleted":true,"detachedProcessIds":[4]})"));
    auto r = tyvo({"agents", "delete", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Deleted agent 70; detached 1 process(es)\n");
    expect_command_headers(sent("DELETE", "/api/agent-tools/7"), app.token(), false);

    app.route("DELETE", "/api/agent-tools/7", ok(R"({"id":7,"deleted":true,"detachedProcessIds":[]})"));
    EXPECT_EQ(tyvo({"agents", "delete", "7"}).out, "Deleted agent 7; detached 0 process(es)\n");

    // When deleted is false, the "already absent" sentence is printed and the listed process ids
    // are not counted. The --json form keeps the reply's own member order.
    app.route("DELETE", "/api/agent-tools/7", ok(R"({"detachedProcessIds":[3,1],"deleted":false,"id":7})"));
    r = tyvo({"agents", "delete", "7"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Agent 7 was already absent\n");
    r = tyvo({"agents", "delete", "7", "--json"});
    EXPECT_EQ(r.out, R"({"ok":true,"command":"agents delete","data":{"id":7,"deleted":false,"detachedProcessIds":[3,1]}})"
                     "\n");
}

using AgentsInstallations = CommandTest;

TEST_F(AgentsInstallations, DataIsPassedThrough) {
    const std::string data = R"({"z":[{"ok":true,"v":1.5}],"a":{},"n":null,"s":"x\u00e9"})";
    app.route("GET", "/api/agent-tool-installations", ok(data));
    app.route("POST", "/api/agent-tool-installations/refresh-health", ok(data));
    for (const auto& [sub, method, target] :
         {std::tuple{"installations", "GET", "/api/agent-tool-installations"},
          std::tuple{"refresh-health", "POST", "/api/agent-tool-installations/refresh-health"}}) {
        auto r = tyvo({"agents", sub});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out,
                  "{\n"
                  "  \"z\": [\n"
                  "    {\n"
                  "      \"ok\": true,\n"
                  "      \"v\": 1.5\n"
                  "    }\n"
                  "  ],\n"
                  "  \"a\": {},\n"
                  "  \"n\": null,\n"
                  "  \"s\": \"xé\"\n"
                  "}\n");
        expect_command_headers(sent(method, target), app.token(), false);
        r = tyvo({"agents", sub, "--json"});
        EXPECT_EQ(r.out, std::string("{\"ok\":true,\"command\":\"agents ") + sub +
                             R"(","data":{"z":[{"ok":true,"v":1.5}],"a":{},"n":null,"s":"xé"}})"
                             "\n");
    }
}

// Scalar data and an empty object are printed on a single line.
TEST_F(AgentsInstallations, ScalarData) {
    app.route("GET", "/api/agent-tool-installations", ok("null"));
    EXPECT_EQ(tyvo({"agents", "installations"}).out, "null\n");
    EXPECT_EQ(tyvo({"agents", "installations", "--json"}).out,
              R"({"ok":true,"command":"agents installations","data":null})"
              "\n");
    app.route("GET", "/api/agent-tool-installations", ok("{}"));
    EXPECT_EQ(tyvo({"agents", "installations"}).out, "{}\n");
}

// Runs tyvo inside this process, where the refresh's time limit can be shortened.
struct InProcess {
    int status;
    std::string out;
    std::string err;
};

// Calls run directly with string streams, so the time limit changed by RefreshHealthLimit applies;
// a separate process would keep the shipped value.
InProcess run_in_process(std::vector<std::string> args) {
    StringStream out;
    StringStream err;
    int status = run(args, out, err);
    return {status, out.str(), err.str()};
}

class RefreshHealthLimit : public CommandTest {
protected:
    // The limit is process-wide state. TearDown puts back kRefreshHealthTimeLimit so that later
    // tests see the shipped value.
    void SetUp() override { set_refresh_health_time_limit(std::chrono::milliseconds(300)); }
    void TearDown() override { set_refresh_health_time_limit(kRefreshHealthTimeLimit); }
};

TEST_F(RefreshHealthLimit, ReplyLaterThanTheLimitIsAnOperationTimeout) {
    const std::string expected_text =
        "tyvo: agents refresh-health: Tyvo agent installation health refresh did not return within 300 "
        "milliseconds. The saved CLI connection may still be valid; retry the command to obtain current health.\n";
    // The stalls are: no headers at all, a partial body, and a complete reply delayed by 3
    // seconds. Each one passes the 300 ms limit.
    const Reply stalls[] = {Reply::stall_before_head(), Reply::stall_in_body(R"({"ok":true})"),
                            Reply(200, {{"content-type", "application/json"}}, "{}").after(std::chrono::seconds(3))};
    for (const auto& stall : stalls) {
        app.route("POST", "/api/agent-tool-installations/refresh-health", fixed(stall));
        auto r = run_in_process({"--app-data-dir", app.app_data_dir().string(), "agents", "refresh-health"});
        // Every stall gives status 69 and the same sentence, which states the limit in
        // milliseconds.
        EXPECT_EQ(r.status, 69);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, expected_text);
    }
    // This runs with the last route still in place, the reply delayed by 3 seconds. The JSON error
    // carries the code operation_timeout.
    auto r = run_in_process({"--app-data-dir", app.app_data_dir().string(), "agents", "refresh-health", "--json"});
    EXPECT_EQ(r.status, 69);
    EXPECT_TRUE(r.err.starts_with(R"({"ok":false,"error":{"code":"operation_timeout","message":"Tyvo agent )")) << r.err;
    EXPECT_TRUE(r.err.ends_with(R"(","command":"agents refresh-health"}})"
                                "\n"));
}

TEST_F(RefreshHealthLimit, ReplyWithinTheLimitSucceeds) {
    // A 50 ms delay is well within the 300 ms limit, so the reply is printed normally.
    app.route("POST", "/api/agent-tool-installations/refresh-health",
              [](const RecordedRequest& request) { return ok_reply(request, "[]").after(std::chrono::milliseconds(50)); });
    auto r = run_in_process({"--app-data-dir", app.app_data_dir().string(), "agents", "refresh-health"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "[]\n");
}

// At the shipped limit of 60000 ms, the message gives it as 60 seconds.
TEST(RefreshHealth, ShippedLimitIsSixtySeconds) {
    EXPECT_EQ(refresh_health_time_limit(), std::chrono::milliseconds(60000));
    http::Request request;
    request.timeout = std::chrono::milliseconds(5);
    // The wrapper replaces any timeout already set on the request, here 5 ms, with the refresh
    // limit.
    EXPECT_EQ(with_refresh_health_timeout(request).timeout, std::chrono::milliseconds(60000));
    EXPECT_EQ(format_cli_error(refresh_health_timeout_error(kRefreshHealthTimeLimit)),
              "Tyvo agent installation health refresh did not return within 60 seconds. The saved CLI connection may "
              "still be valid; retry the command to obtain current health.");
    EXPECT_EQ(exit_status(refresh_health_timeout_error(kRefreshHealthTimeLimit)), 69);
}

// Only a timed-out failure of kind Timeout, Body or Send becomes OperationTimeout. A Connect
// failure, or any failure that did not time out, is left to the general error path.
TEST(RefreshHealth, OnlyATimeoutAfterConnectingIsItsOwnError) {
    struct Case {
        http::FailureKind kind;
        bool timed_out;
        bool own_error;
    };
    const Case cases[] = {
        {http::FailureKind::Timeout, true, true},    {http::FailureKind::Body, true, true},
        {http::FailureKind::Send, true, true},       {http::FailureKind::Connect, true, false},
        {http::FailureKind::Connect, false, false},  {http::FailureKind::Send, false, false},
        {http::FailureKind::Body, false, false},     {http::FailureKind::Other, false, false},
    };
    for (const auto& c : cases) {
        auto own = refresh_health_failure(http::Failure{c.kind, "error sending request", c.timed_out, ""});
        EXPECT_EQ(own.has_value(), c.own_error) << static_cast<int>(c.kind) << " " << c.timed_out;
        if (own) {
            EXPECT_TRUE(std::holds_alternative<cli_error::OperationTimeout>(*own));
        }
    }
}

TEST(AgentsCommands, ConnectFailureIsLabelledWithTheCommandAndSendsNothing) {
    // An empty app data directory means no running app can be found, so every command fails while
    // connecting.
    TempDir empty("tyvo-no-app");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"agents", "list"}, "agents list"},
        {{"agents", "list", "--all"}, "agents list"},
        {{"agents", "configs"}, "agents configs"},
        {{"agents", "get", "1"}, "agents get"},
        {{"agents", "add", "--name", "n", "--command", "c"}, "agents add"},
        {{"agents", "update", "1", "--name", "n"}, "agents update"},
        {{"agents", "enable", "1"}, "agents enable"},
        {{"agents", "disable", "1"}, "agents disable"},
        {{"agents", "delete", "1"}, "agents delete"},
        {{"agents", "installations"}, "agents installations"},
        {{"agents", "refresh-health"}, "agents refresh-health"},
    };
    for (const auto& [words, name] : cases) {
        // --app-data-dir is placed before the subcommand words.
        std::vector<std::string> args = {"--app-data-dir", empty.path().string()};
        args.insert(args.end(), words.begin(), words.end());
        auto r = run_tyvo(args);
        // Each command reports status 69 and labels the message with its own command name. With
        // --json, the error ends with that same label.
        EXPECT_EQ(r.status, 69) << name;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("tyvo: " + name + ": Tyvo app is not running")) << r.err;
        args.push_back("--json");
        r = run_tyvo(args);
        EXPECT_TRUE(r.err.ends_with("\"command\":\"" + name + "\"}}\n")) << r.err;
    }
}

}  // namespace
}  // namespace tyvo::test
