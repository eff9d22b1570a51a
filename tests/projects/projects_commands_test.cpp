/*
 * Runs the tyvo command line's projects subcommands (get, list, create, rename and delete) against
 * a fake app provided by the CommandTest fixture. Each test routes a canned reply with app.route
 * and runs tyvo with argument words. It then checks stdout, stderr and the exit status, and looks
 * up the recorded request with sent to inspect its target, headers and body. Both the human text
 * and the --json envelopes are covered, along with the rewording of app errors and the statuses
 * they map to. The last test runs without any app to cover connection failure.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tyvo::test {
namespace {

// Already has every member in the writer's order, so its --json output (kDemoOut) is the same
// text.
constexpr const char* kDemo =
    R"({"id":3,"workspaceId":1,"name":"demo","displayName":"Demo app","path":"/src/demo","executionProfileId":"p1","executionProfileSource":"workspace"})";
constexpr const char* kDemoOut =
    R"({"id":3,"workspaceId":1,"name":"demo","displayName":"Demo app","path":"/src/demo","executionProfileId":"p1","executionProfileSource":"workspace"})";
// Leaves out displayName and executionProfileId; kBareOut shows them written back as null.
constexpr const char* kBare =
    R"({"id":4,"workspaceId":1,"name":"bare","path":"/src/bare","executionProfileSource":"none"})";
constexpr const char* kBareOut =
    R"({"id":4,"workspaceId":1,"name":"bare","displayName":null,"path":"/src/bare","executionProfileId":null,"executionProfileSource":"none"})";

using ProjectsGet = CommandTest;

TEST_F(ProjectsGet, PrintsTheProjectBlockFromTheReply) {
    // The reply's own ID is accepted even when it is not the one asked for.
    app.route("GET", "/api/projects/3", ok(std::string(R"({"projectId":99,"project":)") + kDemo + "}"));
    auto r = tyvo({"projects", "get", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The block prints the nested project's id 3, not the reply's 99.
    EXPECT_EQ(r.out, "ID: 3\nName: demo\nDisplay name: Demo app\nPath: /src/demo\n");
    EXPECT_EQ(r.err, "");
    // The last argument is false for the bodiless GET and DELETE requests and true for the create
    // and rename requests that carry a body.
    expect_command_headers(sent("GET", "/api/projects/3"), app.token(), false);
    EXPECT_EQ(command_requests().size(), 1u);

    r = tyvo({"projects", "get", "3", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The data member is the project written back from the decoded record, wrapped with ok and the
    // command name.
    EXPECT_EQ(r.out, std::string(R"({"ok":true,"command":"projects get","data":)") + kDemoOut + "}\n");
}

TEST_F(ProjectsGet, MissingAndEmptyDisplayNames) {
    app.route("GET", "/api/projects/4", ok(std::string(R"({"id":4,"project":)") + kBare + "}"));
    auto r = tyvo({"projects", "get", "4"});
    EXPECT_EQ(r.out, "ID: 4\nName: bare\nDisplay name: -\nPath: /src/bare\n");
    // --json is accepted ahead of the subcommand words as well as after them.
    r = tyvo({"--json", "projects", "get", "4"});
    EXPECT_EQ(r.out, std::string(R"({"ok":true,"command":"projects get","data":)") + kBareOut + "}\n");

    app.route("GET", "/api/projects/5",
              ok(R"({"id":5,"project":{"id":5,"workspaceId":1,"name":"e","displayName":"","path":"/e","executionProfileSource":"x"}})"));
    r = tyvo({"projects", "get", "5"});
    // An empty display name prints as an empty value, not "-".
    EXPECT_EQ(r.out, "ID: 5\nName: e\nDisplay name: \nPath: /e\n");
}

// A 404 not_found maps to status 65 with nothing on stdout, and "projectId" in the app's message
// becomes "project ID".
TEST_F(ProjectsGet, AppErrorsAreRewordedAndKeepTheirStatus) {
    app.route("GET", "/api/projects/7", error(404, "not_found", "projectId 7 is not a project"));
    auto r = tyvo({"projects", "get", "7"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tyvo: projects get: project ID 7 is not a project\n");

    r = tyvo({"projects", "get", "7", "--json"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    // With --json the error goes to stderr as an envelope keeping the app's code next to the
    // reworded message.
    EXPECT_EQ(r.err,
              R"({"ok":false,"error":{"code":"not_found","message":"project ID 7 is not a project","command":"projects get"}})"
              "\n");

    // Here a 503 maps to status 69 and a 401 to status 77.
    app.route("GET", "/api/projects/8", error(503, "service_unavailable", "busy"));
    EXPECT_EQ(tyvo({"projects", "get", "8"}).status, 69);
    app.route("GET", "/api/projects/9", error(401, "unauthorized", "no"));
    EXPECT_EQ(tyvo({"projects", "get", "9"}).status, 77);
}

TEST_F(ProjectsGet, UnreadableDataIsAProtocolError) {
    app.route("GET", "/api/projects/3", ok(R"({"id":3,"project":{"id":3,"workspaceId":1,"name":"n"}})"));
    auto r = tyvo({"projects", "get", "3"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("tyvo: projects get: Tyvo local API protocol error: failed to parse success "
                                  "envelope: missing field `path` at line 1 column "))
        << r.err;
}

using ProjectsList = CommandTest;

// The scope every list reply below carries.
constexpr const char* kScope = R"({"type":"all_projects"})";

// The paging text must begin with a comma, because it is appended straight after the projects
// array.
std::string list_reply(const std::string& projects, const std::string& paging) {
    return std::string(R"({"scope":)") + kScope + R"(,"projects":[)" + projects + "]" + paging + "}";
}

// Rows follow the reply's order (4 before 3) and are tab-separated, with "-" for an absent display
// name. The footer pairs the row count 2 with totalCount 12. Because limitClamped is true, the
// limit 2 is repeated.
TEST_F(ProjectsList, TableKeepsTheAppOrder) {
    app.route("GET", "/api/projects",
              ok(list_reply(std::string(kBare) + "," + kDemo,
                            R"(,"totalCount":12,"offset":0,"limit":2,"limitClamped":true,"hasMore":true,"nextOffset":2)")));
    auto r = tyvo({"projects", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "ID\tNAME\tDISPLAY NAME\tPATH\n"
              "4\tbare\t-\t/src/bare\n"
              "3\tdemo\tDemo app\t/src/demo\n"
              "Showing 2 of 12 projects.\n"
              "Limit clamped to 2.\n");
    expect_command_headers(sent("GET", "/api/projects"), app.token(), false);

    // The written scope adds null projectId, projectName and projectDisplayName next to the
    // received type.
    r = tyvo({"projects", "list", "--json"});
    EXPECT_EQ(r.out, std::string(R"({"ok":true,"command":"projects list","data":{"scope":{"type":"all_projects",)"
                                 R"("projectId":null,"projectName":null,"projectDisplayName":null},"projects":[)") +
                         kBareOut + "," + kDemoOut +
                         R"(],"totalCount":12,"offset":0,"limit":2,"limitClamped":true,"hasMore":true,"nextOffset":2}})"
                         "\n");
}

// Only options given on the command line go into the query, always with offset before limit,
// whatever order they were typed in.
TEST_F(ProjectsList, QueryCarriesOnlyTheGivenOptionsInOrder) {
    const std::string reply = list_reply("", "");
    app.route("GET", "/api/projects?offset=0&limit=5", ok(reply));
    app.route("GET", "/api/projects?limit=5", ok(reply));
    app.route("GET", "/api/projects?offset=20", ok(reply));
    EXPECT_EQ(tyvo({"projects", "list", "--limit", "5", "--offset", "0"}).status, 0);
    EXPECT_EQ(tyvo({"projects", "list", "--limit", "5"}).status, 0);
    EXPECT_EQ(tyvo({"projects", "list", "--offset", "20"}).status, 0);
    // Numbers go out as parsed, not as typed.
    app.route("GET", "/api/projects?offset=7&limit=5", ok(reply));
    // "007" is sent as 7 and "+5" as 5, so this run must hit the offset=7&limit=5 route.
    EXPECT_EQ(tyvo({"projects", "list", "--offset", "007", "--limit", "+5"}).status, 0);
    // Each target, including the normalised one, is looked up among the recorded requests.
    sent("GET", "/api/projects?offset=7&limit=5");
    sent("GET", "/api/projects?offset=0&limit=5");
    sent("GET", "/api/projects?limit=5");
    sent("GET", "/api/projects?offset=20");
}

TEST_F(ProjectsList, EmptyListsAndMissingTotals) {
    app.route("GET", "/api/projects", ok(list_reply("", "")));
    auto r = tyvo({"projects", "list"});
    // An empty list prints "No projects" in place of the header and footer.
    EXPECT_EQ(r.out, "No projects\n");
    r = tyvo({"projects", "list", "--json"});
    // The JSON form fills every absent paging member with its default: 0, false or null.
    EXPECT_EQ(r.out, R"({"ok":true,"command":"projects list","data":{"scope":{"type":"all_projects",)"
                     R"("projectId":null,"projectName":null,"projectDisplayName":null},"projects":[],)"
                     R"("totalCount":0,"offset":0,"limit":0,"limitClamped":false,"hasMore":false,"nextOffset":null}})"
                     "\n");

    app.route("GET", "/api/projects", ok(list_reply("", R"(,"limitClamped":true,"limit":50)")));
    // The clamp line still follows when no project came back.
    EXPECT_EQ(tyvo({"projects", "list"}).out, "No projects\nLimit clamped to 50.\n");

    app.route("GET", "/api/projects", ok(list_reply(std::string(kBare) + "," + kBare + "," + kBare, "")));
    r = tyvo({"projects", "list"});
    // With totalCount absent, the footer shows the default 0 beside the 3 rows actually received.
    EXPECT_TRUE(r.out.ends_with("\nShowing 3 of 0 projects.\n")) << r.out;
}

TEST_F(ProjectsList, ScopeIsPassedOnAsReceived) {
    app.route("GET", "/api/projects",
              ok(R"({"projects":[],"scope":{"todoId":4,"projectName":"a\"b","type":"project","projectId":2,"x":[]}})"));
    auto r = tyvo({"projects", "list", "--json"});
    EXPECT_TRUE(r.out.starts_with(R"({"ok":true,"command":"projects list","data":{"scope":{"type":"project",)"
                                  R"("projectId":2,"projectName":"a\"b","projectDisplayName":null,"todoId":4},)"))
        << r.out;
}

// A reply of many projects, several reads long and with one path longer than an output
// piece, comes out whole: every row of the table in order, and the JSON data as sent.
TEST_F(ProjectsList, LongListComesOutWhole) {
    // 6000 projects: every 7th name gets a " café" suffix, and paths get i % 97 'd' characters.
    // Project 4321 gets a further 100 KiB of 'L'. Display names exist, with a tab, only where i is
    // not a multiple of 3; the others are null and print as "-".
    std::string projects, rows;
    for (int i = 1; i <= 6000; ++i) {
        const std::string name = fmt::format("p{}{}", i, i % 7 == 0 ? " caf\xC3\xA9" : "");
        std::string path = fmt::format("/src/{}/{}", std::string(static_cast<std::size_t>(i % 97), 'd'), name);
        if (i == 4321) path.append(100 * 1024, 'L');
        const std::string display = i % 3 != 0 ? fmt::format("Name\t{}", name) : "";
        if (i > 1) projects += ",";
        projects += fmt::format(R"({{"id":{},"workspaceId":1,"name":{},"displayName":{},"path":{},)"
                                R"("executionProfileId":null,"executionProfileSource":"default"}})",
                                i, json_string(name), display.empty() ? "null" : json_string(display), json_string(path));
        // Tabs inside display names are printed unescaped in the row.
        rows += fmt::format("{}\t{}\t{}\t{}\n", i, name, display.empty() ? "-" : display, path);
    }
    const std::string paging = R"(,"totalCount":6000,"offset":0,"limit":6000,"limitClamped":false,"hasMore":false,"nextOffset":null)";
    app.route("GET", "/api/projects", ok(list_reply(projects, paging)));

    auto r = tyvo({"projects", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Comparing with == inside EXPECT_TRUE keeps a failure from printing the multi-megabyte
    // strings that EXPECT_EQ would show.
    EXPECT_TRUE(r.out == "ID\tNAME\tDISPLAY NAME\tPATH\n" + rows + "Showing 6000 of 6000 projects.\n");

    r = tyvo({"projects", "list", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // This only holds if the writer's escaping of each project matches json_string's for every
    // name, display name and path.
    EXPECT_TRUE(r.out == std::string(R"({"ok":true,"command":"projects list","data":{"scope":{"type":"all_projects",)"
                                     R"("projectId":null,"projectName":null,"projectDisplayName":null},"projects":[)") +
                             projects + "]" + paging + "}}\n");
}

using ProjectsCreate = CommandTest;

// The nested project is kDemo, and requestedName carries escaped quotes so the existing-project
// sentence shows them unescaped.
std::string create_reply(bool created, bool name_ignored) {
    return std::string(R"({"id":3,"project":)") + kDemo +
           R"(,"requestedName":"my \"demo\"","requestedPath":"./x","nameIgnored":)" + (name_ignored ? "true" : "false") +
           R"(,"created":)" + (created ? "true" : "false") + "}";
}

// Name and path go into the body as typed ("." is not resolved). Since created is true, the output
// is just the block, even though nameIgnored is also true.
TEST_F(ProjectsCreate, SendsNameAndPathAsTyped) {
    app.route("POST", "/api/projects", ok(create_reply(true, true)));
    auto r = tyvo({"projects", "create", "demo", "."});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "ID: 3\nName: demo\nDisplay name: Demo app\nPath: /src/demo\n");
    auto request = sent("POST", "/api/projects");
    expect_command_headers(request, app.token(), true);
    EXPECT_EQ(request.body, R"({"name":"demo","path":"."})");

    app.clear_requests();
    EXPECT_EQ(tyvo({"projects", "create", "a\"b\\c\td\x01", "~/p é"}).status, 0);
    EXPECT_EQ(sent("POST", "/api/projects").body, "{\"name\":\"a\\\"b\\\\c\\td\\u0001\",\"path\":\"~/p é\"}");
}

// When created is false, a sentence naming the project's path precedes the block. The ignored-name
// sentence is added only when nameIgnored is true.
TEST_F(ProjectsCreate, ExistingProjectSentences) {
    const std::string block = "ID: 3\nName: demo\nDisplay name: Demo app\nPath: /src/demo\n";
    app.route("POST", "/api/projects", ok(create_reply(false, true)));
    EXPECT_EQ(tyvo({"projects", "create", "x", "./x"}).out,
              "Project already exists at /src/demo. Requested name 'my \"demo\"' was ignored.\n" + block);
    app.route("POST", "/api/projects", ok(create_reply(false, false)));
    EXPECT_EQ(tyvo({"projects", "create", "x", "./x"}).out, "Project already exists at /src/demo.\n" + block);

    // --json passes the whole create reply through, with its requested members and flags.
    auto r = tyvo({"projects", "create", "x", "./x", "--json"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string(R"({"ok":true,"command":"projects create","data":{"id":3,"project":)") + kDemoOut +
                         R"(,"requestedName":"my \"demo\"","requestedPath":"./x","nameIgnored":false,"created":false}})"
                         "\n");
}

// A missing nameIgnored is a protocol error: status 70 and code protocol_error in the JSON error
// on stderr.
TEST_F(ProjectsCreate, IncompleteReplyIsRefused) {
    app.route("POST", "/api/projects",
              ok(std::string(R"({"id":3,"project":)") + kDemo + R"(,"requestedName":"n","requestedPath":".","created":true})"));
    auto r = tyvo({"projects", "create", "n", ".", "--json"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(R"({"ok":false,"error":{"code":"protocol_error","message":"Tyvo local API protocol )"
                                  R"(error: failed to parse success envelope: missing field `nameIgnored` at line 1)"))
        << r.err;
    EXPECT_TRUE(r.err.ends_with(R"(","command":"projects create"}})"
                                "\n"));

    // A 409 conflict maps to status 65, like other app errors.
    app.route("POST", "/api/projects", error(409, "conflict", "path taken"));
    EXPECT_EQ(tyvo({"projects", "create", "n", "."}).status, 65);
}

using ProjectsRename = CommandTest;

// A null display_name leaves the displayName member out entirely; any other value is inserted
// between quotes as given.
std::string update_reply(bool changed, const char* display_name) {
    std::string name = display_name ? std::string(R"(,"displayName":")") + display_name + "\"" : "";
    return std::string(R"({"id":3,"changed":)") + (changed ? "true" : "false") +
           R"(,"project":{"id":3,"workspaceId":1,"name":"demo")" + name +
           R"(,"path":"/src/demo","executionProfileSource":"s"}})";
}

TEST_F(ProjectsRename, SendsTheDisplayNameOrNull) {
    app.route("PATCH", "/api/projects/3", ok(update_reply(true, "Web app")));
    // The typed value keeps its surrounding spaces in the request body.
    auto r = tyvo({"projects", "rename", "3", " Web "});
    EXPECT_EQ(r.status, 0) << r.err;
    // The sentence reports the reply, not the request.
    EXPECT_EQ(r.out, "Updated project 3 display name to Web app.\nID: 3\nName: demo\nDisplay name: Web app\nPath: /src/demo\n");
    auto request = sent("PATCH", "/api/projects/3");
    expect_command_headers(request, app.token(), true);
    EXPECT_EQ(request.body, R"({"displayName":" Web "})");

    app.clear_requests();
    app.route("PATCH", "/api/projects/3", ok(update_reply(false, nullptr)));
    // --clear sends displayName as null instead of a string.
    r = tyvo({"projects", "rename", "3", "--clear"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Project 3 display name was already cleared.\nID: 3\nName: demo\nDisplay name: -\nPath: /src/demo\n");
    EXPECT_EQ(sent("PATCH", "/api/projects/3").body, R"({"displayName":null})");
}

// The sentence depends only on the reply's changed flag and on whether its display name is
// present. An empty string counts as present. The typed "Other" plays no part.
TEST_F(ProjectsRename, SentenceFollowsTheReply) {
    struct Case {
        bool changed;
        const char* display_name;
        std::string first_line;
    };
    const Case cases[] = {
        {true, "Web", "Updated project 3 display name to Web."},
        {false, "Web", "Project 3 display name was already Web."},
        {true, "", "Updated project 3 display name to ."},
        {true, nullptr, "Cleared display name for project 3."},
        {false, nullptr, "Project 3 display name was already cleared."},
    };
    for (const auto& c : cases) {
        app.route("PATCH", "/api/projects/3", ok(update_reply(c.changed, c.display_name)));
        auto r = tyvo({"projects", "rename", "3", "Other"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.starts_with(c.first_line + "\nID: 3\n")) << r.out;
    }

    // With --json, no sentence is printed, and the data carries the absent members as null.
    app.route("PATCH", "/api/projects/3", ok(update_reply(false, nullptr)));
    auto r = tyvo({"projects", "rename", "3", "Other", "--json"});
    EXPECT_EQ(r.out, R"({"ok":true,"command":"projects rename","data":{"id":3,"changed":false,"project":{"id":3,)"
                     R"("workspaceId":1,"name":"demo","displayName":null,"path":"/src/demo","executionProfileId":null,)"
                     R"("executionProfileSource":"s"}}})"
                     "\n");
}

using ProjectsDelete = CommandTest;

constexpr const char* kRemoved = R"("removed":{"processes":2,"stoppedProcesses":1,"scratchpads":0,"todos":5,"comments":7})";

// Without the flag the DELETE has no query at all. The human sentence uses the reply's id 30, not
// the requested 3.
TEST_F(ProjectsDelete, ConfirmFlagBecomesTheOnlyQueryPair) {
    app.route("DELETE", "/api/projects/3", ok(std::string(R"({"projectId":30,"deleted":true,)") + kRemoved + "}"));
    auto r = tyvo({"projects", "delete", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Deleted project 30.\n");
    expect_command_headers(sent("DELETE", "/api/projects/3"), app.token(), false);

    // The flag adds confirmStopRunning=true as the sole query pair.
    app.route("DELETE", "/api/projects/3?confirmStopRunning=true",
              ok(std::string(R"({"id":3,"deleted":false,)") + kRemoved + "}"));
    r = tyvo({"projects", "delete", "3", "--confirm-stop-running", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(R"({"ok":true,"command":"projects delete","data":{"id":3,"deleted":false,)") +
                         kRemoved + "}}\n");
    r = tyvo({"projects", "delete", "3", "--confirm-stop-running"});
    // When the reply's deleted is false, the command prints that project 3 was not deleted.
    EXPECT_EQ(r.out, "Project 3 was not deleted.\n");
}

// The app's hint about the query string is replaced by the command-line flag to pass, and the
// status is 65.
TEST_F(ProjectsDelete, RefusalIsReworded) {
    app.route("DELETE", "/api/projects/3",
              error(409, "conflict", "project has running processes; set ?confirmStopRunning=true in the query string"));
    auto r = tyvo({"projects", "delete", "3"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.err, "tyvo: projects delete: project has running processes; pass --confirm-stop-running\n");

    // A success reply without removed is refused with status 70.
    app.route("DELETE", "/api/projects/3", ok(R"({"id":3,"deleted":true})"));
    r = tyvo({"projects", "delete", "3"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("missing field `removed`"), std::string::npos) << r.err;
}

// --app-data-dir points at an empty temporary directory and no fixture app is used. Every
// subcommand must exit with status 69, print nothing on stdout, and write an app_not_running JSON
// error that ends with its own command name.
TEST(ProjectsCommands, ConnectFailureIsLabelledWithTheCommandAndSendsNothing) {
    TempDir empty("tyvo-no-app");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"projects", "list"}, "projects list"},
        {{"projects", "get", "1"}, "projects get"},
        {{"projects", "create", "n", "."}, "projects create"},
        {{"projects", "rename", "1", "x"}, "projects rename"},
        {{"projects", "delete", "1"}, "projects delete"},
    };
    for (const auto& [words, name] : cases) {
        std::vector<std::string> args = {"--app-data-dir", empty.path().string(), "--json"};
        args.insert(args.end(), words.begin(), words.end());
        auto r = run_tyvo(args);
        EXPECT_EQ(r.status, 69) << name;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(R"({"ok":false,"error":{"code":"app_not_running",)")) << r.err;
        EXPECT_TRUE(r.err.ends_with("\"command\":\"" + name + "\"}}\n")) << r.err;
    }
}

}  // namespace
}  // namespace tyvo::test
