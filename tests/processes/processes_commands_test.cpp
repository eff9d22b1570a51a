/*
 * Drives the tyvo command line's `processes` subcommands against a scripted local app and checks
 * the exact stdout, stderr and exit status of each run, and the request each run sends. Each test
 * registers a canned reply with app.route, runs tyvo (or run_against with RunOptions when stdin or
 * pipe behaviour matters), then compares the output and inspects the recorded request through
 * sent, requests_to or expect_command_headers. The helpers come in pairs: process, list_reply,
 * output_reply and the like build what the app sends, while process_out and envelope build what
 * tyvo prints under --json after it fills absent members with null. Loops call app.clear_requests
 * before each case so the request checks see only that case's call.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_fixture.hpp"

namespace tyvo::test {
namespace {

// A process as the app sends it; `extra` adds members such as pid and uptime.
std::string process(int id, const std::string& name = "web", const std::string& status = "running",
                    const std::string& extra = "") {
    // Builds the object with a fixed kind, command, project 3 and "demo"; `extra` is pasted in
    // before the closing brace, so it must begin with a comma. Only `name` goes through
    // json_string; `status` is spliced in raw, so it must hold no quote.
    return "{\"id\":" + std::to_string(id) + ",\"name\":" + json_string(name) +
           R"(,"kind":"command","command":"npm run dev","status":")" + status +
           R"(","projectId":3,"projectName":"demo")" + extra + "}";
}

// The same process as tyvo writes it when the app left out pid and uptime.
std::string process_out(int id, const std::string& name = "web", const std::string& status = "running") {
    // Members are in the order tyvo writes them, with pid and uptimeSeconds last and null, so
    // tyvo's --json output can be compared as a plain string.
    return "{\"id\":" + std::to_string(id) + ",\"name\":" + json_string(name) +
           R"(,"kind":"command","command":"npm run dev","status":")" + status +
           R"(","projectId":3,"projectName":"demo","pid":null,"uptimeSeconds":null})";
}

// The --json success form: ok, the command as its space-joined words (for example "processes
// get"), then data, and one trailing line feed.
std::string envelope(const std::string& command, const std::string& data) {
    return R"({"ok":true,"command":")" + command + R"(","data":)" + data + "}\n";
}

// ---- get ----------------------------------------------------------------------------

using ProcessesGet = CommandTest;

TEST_F(ProcessesGet, PrintsTheProcessFromTheReply) {
    // Neither the reply's own id nor the requested one is printed: only `process`.
    app.route("GET", "/api/processes/7",
              ok(R"({"processId":99,"projectId":1,"process":)" +
                 process(9, "web", "running", R"(,"pid":4242,"uptimeSeconds":0)") + "}"));
    auto r = tyvo({"processes", "get", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The PID and Uptime lines appear because the reply carries pid 4242 and uptimeSeconds 0; a
    // zero uptime still prints as "0s", so presence decides the line, not the value.
    EXPECT_EQ(r.out, "ID: 9\nStatus: running\nProject: demo\nName: web\nCommand: npm run dev\nPID: 4242\nUptime: 0s\n");
    EXPECT_EQ(r.err, "");
    // The third argument is false here and in the other GET, DELETE and action checks, and true
    // only for spawn, rename and input, whose JSON bodies are checked.
    expect_command_headers(sent("GET", "/api/processes/7"), app.token(), false);
    // Exactly one command request is recorded, so the get sends no extra call before or after it.
    EXPECT_EQ(command_requests().size(), 1u);

    // This reply spells the top-level identifier id instead of processId; either spelling is
    // accepted as long as only one appears, as the duplicate case below shows.
    app.route("GET", "/api/processes/7",
              ok(R"({"id":7,"projectId":3,"process":)" + process(7, "a\nb", "exited") + "}"));
    r = tyvo({"processes", "get", "7"});
    // The name "a\nb" is printed with its raw line feed, and with no pid or uptimeSeconds in the
    // reply the PID and Uptime lines are left out.
    EXPECT_EQ(r.out, "ID: 7\nStatus: exited\nProject: demo\nName: a\nb\nCommand: npm run dev\n");
    r = tyvo({"processes", "get", "7", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Under --json the absent pid and uptimeSeconds come back as explicit nulls, which is why
    // process_out is compared rather than process.
    EXPECT_EQ(r.out, envelope("processes get", process_out(7, "a\nb", "exited")));
}

TEST_F(ProcessesGet, AppErrorsAndUnreadableReplies) {
    // The app's message says "projectId"; tyvo rewrites that word to "project ID" in both the
    // plain and the JSON error and keeps the rest of the text.
    app.route("GET", "/api/processes/7", error(404, "not_found", "process 7 not found for projectId 3"));
    auto r = tyvo({"processes", "get", "7"});
    // An error reply from the app exits 65 with nothing on stdout.
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tyvo: processes get: process 7 not found for project ID 3\n");
    // With --json the error goes to stderr as an ok:false envelope carrying the app's code, the
    // reworded message and the command.
    r = tyvo({"processes", "get", "7", "--json"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.err,
              R"({"ok":false,"error":{"code":"not_found","message":"process 7 not found for project ID 3","command":"processes get"}})"
              "\n");

    // With both id and processId present, tyvo treats them as one field and refuses the reply as a
    // duplicate, exiting 70. Only the prefix is matched because the column number depends on where
    // the second key sits.
    app.route("GET", "/api/processes/7", ok(R"({"id":7,"processId":7,"projectId":3,"process":)" + process(7) + "}"));
    r = tyvo({"processes", "get", "7"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("tyvo: processes get: Tyvo local API protocol error: failed to parse success "
                                  "envelope: duplicate field `id` at line 1 column "))
        << r.err;

    // projectId is required at the top level even though the nested process carries its own.
    app.route("GET", "/api/processes/7", ok(R"({"id":7,"process":)" + process(7) + "}"));
    r = tyvo({"processes", "get", "7"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("missing field `projectId`"), std::string::npos) << r.err;
}

// ---- list ---------------------------------------------------------------------------

using ProcessesList = CommandTest;

// `paging` is appended after the array's closing bracket, so like process's extra it must start
// with a comma; an empty `processes` gives an empty array.
std::string list_reply(const std::string& scope, const std::string& processes, const std::string& paging) {
    return R"({"scope":)" + scope + R"(,"processes":[)" + processes + "]" + paging + "}";
}

// The all-projects scope as the app sends it, with only a type member.
constexpr const char* kAllScope = R"({"type":"all_projects"})";
// tyvo writes each scope with all four members, filling the project ones with null in the
// all-projects case.
constexpr const char* kAllScopeOut =
    R"({"type":"all_projects","projectId":null,"projectName":null,"projectDisplayName":null})";

TEST_F(ProcessesList, TableSummaryAndClampLine) {
    // Two rows out of a total of 7 with limit 2 and limitClamped true: the summary "Showing 2 of 7
    // processes." comes from the row count and totalCount, and the clamp line repeats the limit 2.
    app.route("GET", "/api/processes",
              ok(list_reply(kAllScope, process(4, "api\tv2") + "," + process(2, "db", "stopped"),
                            R"(,"totalCount":7,"offset":0,"limit":2,"limitClamped":true,"hasMore":true,"nextOffset":2)")));
    auto r = tyvo({"processes", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The name "api\tv2" is written with its tab as is, so that row shows six tab-separated fields
    // under five headers.
    EXPECT_EQ(r.out,
              "ID\tSTATUS\tPROJECT\tNAME\tCOMMAND\n"
              "4\trunning\tdemo\tapi\tv2\tnpm run dev\n"
              "2\tstopped\tdemo\tdb\tnpm run dev\n"
              "Showing 2 of 7 processes.\n"
              "Limit clamped to 2.\n");
    expect_command_headers(sent("GET", "/api/processes"), app.token(), false);

    // JSON keeps the paging members as they came, in the order totalCount, offset, limit,
    // limitClamped, hasMore, nextOffset.
    r = tyvo({"processes", "list", "--json"});
    EXPECT_EQ(r.out, envelope("processes list", std::string(R"({"scope":)") + kAllScopeOut + R"(,"processes":[)" +
                                                    process_out(4, "api\tv2") + "," + process_out(2, "db", "stopped") +
                                                    R"(],"totalCount":7,"offset":0,"limit":2,"limitClamped":true,)"
                                                    R"("hasMore":true,"nextOffset":2})"));
}

TEST_F(ProcessesList, QueryCarriesTheGivenOptionsInTheHandlersOrder) {
    // One empty page serves every case; only the query string differs.
    const std::string empty = list_reply(kAllScope, "", R"(,"totalCount":0,"offset":0,"limit":10,"hasMore":false)");
    struct Case {
        std::vector<std::string> args;
        std::string target;
    };
    // Each target lists the options in one fixed order (projectId, status, offset, limit) whatever
    // order they were typed in, and leaves out those not given; --offset 0 is still sent because
    // it was typed.
    const Case cases[] = {
        {{"--limit", "10", "--project-id", "3"}, "/api/processes?projectId=3&limit=10"},
        {{"--offset", "0"}, "/api/processes?offset=0"},
        {{"--limit", "10", "--offset", "20", "--status", "running", "--project-id", "3"},
         "/api/processes?projectId=3&status=running&offset=20&limit=10"},
    };
    for (const auto& c : cases) {
        // Clearing the recorded requests makes the check below see only this case's call.
        app.clear_requests();
        app.route("GET", c.target, ok(empty));
        std::vector<std::string> args = {"processes", "list"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tyvo(args);
        EXPECT_EQ(r.status, 0) << c.target << r.err;
        // Only the call to sent is made here; nothing about the request beyond its method and
        // target is compared.
        sent("GET", c.target);
    }
}

TEST_F(ProcessesList, EmptyPagesSayWhatTheScopeSays) {
    struct Case {
        std::string scope;
        std::string paging;
        std::string out;
    };
    // The sentence comes from the reply's scope: all_projects gives "No processes."; a project
    // scope quotes projectDisplayName with the id in parentheses; a display name of one space
    // drops the name and keeps only the id; with no display name, projectName "demo" is quoted
    // instead.
    const Case cases[] = {
        {kAllScope, R"(,"totalCount":0,"offset":0,"limit":50,"hasMore":false)", "No processes.\n"},
        {R"({"type":"project","projectId":3,"projectName":"demo","projectDisplayName":"Web app"})",
         R"(,"totalCount":0,"offset":0,"limit":50,"hasMore":false)", "No processes in project \"Web app\" (3).\n"},
        {R"({"type":"project","projectId":3,"projectName":"demo","projectDisplayName":" "})",
         R"(,"totalCount":0,"offset":0,"limit":50,"hasMore":false)", "No processes in project 3.\n"},
        // Past the end: no "Showing" line, whatever the total.
        {R"({"type":"project","projectId":3,"projectName":"demo"})",
         R"(,"totalCount":12,"offset":40,"limit":10,"hasMore":false)", "No processes in project \"demo\" (3).\n"},
        {kAllScope, R"(,"totalCount":0,"offset":0,"limit":500,"limitClamped":true,"hasMore":false)",
         "No processes.\nLimit clamped to 500.\n"},
    };
    for (const auto& c : cases) {
        app.route("GET", "/api/processes", ok(list_reply(c.scope, "", c.paging)));
        auto r = tyvo({"processes", "list"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // The command line's project is not used for the sentence: the scope decides.
    app.route("GET", "/api/processes?projectId=3",
              ok(list_reply(kAllScope, "", R"(,"totalCount":0,"offset":0,"limit":5,"hasMore":false)")));
    // The reply has no limitClamped member, so no clamp line follows the sentence.
    EXPECT_EQ(tyvo({"processes", "list", "--project-id", "3"}).out, "No processes.\n");

    // Under --json the absent limitClamped becomes false and the absent nextOffset becomes null,
    // so both members are always present.
    auto r = tyvo({"processes", "list", "--project-id", "3", "--json"});
    EXPECT_EQ(r.out, envelope("processes list", std::string(R"({"scope":)") + kAllScopeOut +
                                                    R"(,"processes":[],"totalCount":0,"offset":0,"limit":5,)"
                                                    R"("limitClamped":false,"hasMore":false,"nextOffset":null})"));
}

TEST_F(ProcessesList, RefusedReplyPrintsNoPartialTable) {
    // The paging lacks hasMore; limitClamped and nextOffset may be absent, but hasMore is
    // required.
    app.route("GET", "/api/processes",
              ok(list_reply(kAllScope, process(1), R"(,"totalCount":1,"offset":0,"limit":5})")));
    auto r = tyvo({"processes", "list"});
    // The parse failure exits 70 and stdout stays empty: the whole reply is checked before any row
    // is written, so the valid process in it never appears.
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("tyvo: processes list: Tyvo local API protocol error: failed to parse success "
                                  "envelope: missing field `hasMore` at line 1 column "))
        << r.err;
}

// A page larger than the output pieces comes out whole and in order, in both forms.
TEST_F(ProcessesList, LargePageIsPrintedWhole) {
    // items is the app's reply, items_out the same processes as tyvo re-emits them with null pid
    // and uptimeSeconds, and rows the expected table body.
    std::string items;
    std::string items_out;
    std::string rows;
    // One 200 KiB command, placed at process 1500 in the middle of the 3000, makes a single row
    // far longer than the rest.
    const std::string long_command(200 * 1024, 'c');
    for (int i = 1; i <= 3000; ++i) {
        const std::string name = "proc-" + std::to_string(i);
        // The comma goes before every item but the first, so neither array ends with a trailing
        // comma.
        if (i > 1) {
            items += ",";
            items_out += ",";
        }
        // The long command is inserted raw into the JSON, which works only because it is all 'c'
        // characters and needs no escaping.
        const std::string command = i == 1500 ? long_command : "run " + std::to_string(i);
        items += "{\"id\":" + std::to_string(i) + R"(,"name":")" + name + R"(","kind":"terminal","command":")" +
                 command + R"(","status":"running","projectId":3,"projectName":"demo"})";
        items_out += "{\"id\":" + std::to_string(i) + R"(,"name":")" + name + R"(","kind":"terminal","command":")" +
                     command + R"(","status":"running","projectId":3,"projectName":"demo","pid":null,"uptimeSeconds":null})";
        // Each row is id, status, project name, process name and command, tab-separated in the
        // header's order.
        rows += std::to_string(i) + "\trunning\tdemo\t" + name + "\t" + command + "\n";
    }
    app.route("GET", "/api/processes",
              ok(list_reply(kAllScope, items, R"(,"totalCount":3000,"offset":0,"limit":3000,"hasMore":false)")));
    auto r = tyvo({"processes", "list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // With total 3000, offset 0 and no clamp, the summary reads "Showing 3000 of 3000 processes."
    // and no clamp line follows.
    EXPECT_EQ(r.out, "ID\tSTATUS\tPROJECT\tNAME\tCOMMAND\n" + rows + "Showing 3000 of 3000 processes.\n");

    r = tyvo({"processes", "list", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, envelope("processes list", std::string(R"({"scope":)") + kAllScopeOut + R"(,"processes":[)" +
                                                    items_out +
                                                    R"(],"totalCount":3000,"offset":0,"limit":3000,)"
                                                    R"("limitClamped":false,"hasMore":false,"nextOffset":null})"));
}

// ---- spawn --------------------------------------------------------------------------

using ProcessesSpawn = CommandTest;

TEST_F(ProcessesSpawn, TerminalWithoutNameSendsNullsAndAnEmptyArgumentList) {
    // The reply's top-level id is 12 while the nested process has id 11 and kind command, so the
    // sentence shows which values it uses.
    app.route("POST", "/api/projects/3/processes/spawn",
              ok(R"({"id":12,"projectId":3,"changed":true,"process":)" + process(11, "shell") + "}"));
    auto r = tyvo({"processes", "spawn", "--project-id", "3", "--kind", "terminal"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The reply's kind, id and project, not the request's.
    EXPECT_EQ(r.out, "Spawned command process 12 (shell) in project 3.\n");
    // The POST goes to the project path built from --project-id.
    auto request = sent("POST", "/api/projects/3/processes/spawn");
    expect_command_headers(request, app.token(), true);
    EXPECT_EQ(request.body, R"({"kind":"terminal","agentToolId":null,"name":null,"extraArgs":[]})");

    r = tyvo({"processes", "spawn", "--project-id", "3", "--kind", "terminal", "--json"});
    // JSON keeps the reply's top-level id 12 and the nested process id 11 apart.
    EXPECT_EQ(r.out, envelope("processes spawn",
                              R"({"id":12,"projectId":3,"changed":true,"process":)" + process_out(11, "shell") + "}"));
}

TEST_F(ProcessesSpawn, AgentSendsToolAndArgumentsEscaped) {
    // This reply spells the identifier processId and reports project 5, changed false and status
    // failed; the sentence takes id 12 and project 5 from it, not the 3 that was typed.
    app.route("POST", "/api/projects/3/processes/spawn",
              ok(R"({"processId":12,"projectId":5,"changed":false,"process":{"id":12,"name":"it's","kind":"universal_agent",)"
                 R"("command":"c","status":"failed","projectId":5,"projectName":"p"}})"));
    // --name and --arg are interleaved; each --arg is added in the order typed, and the name keeps
    // its surrounding spaces and backslash.
    auto r = tyvo({"processes", "spawn", "--project-id", "3", "--kind", "agent", "--agent-tool-id", "4", "--arg",
                   "--model \"x\"", "--name", " a\\b ", "--arg", "line\nbreak"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Kind universal_agent is printed with a space for the underscore, and with changed false and
    // status failed the sentence says the process was created but did not start.
    EXPECT_EQ(r.out, "Created universal agent process 12 (it's) in project 5, but it did not start.\n");
    // In the body the quotes, backslash and line feed are JSON-escaped, and the name is sent
    // untrimmed.
    EXPECT_EQ(sent("POST", "/api/projects/3/processes/spawn").body,
              R"({"kind":"agent","agentToolId":4,"name":" a\\b ","extraArgs":["--model \"x\"","line\nbreak"]})");

    // The JSON data spells the reply's processId key as id.
    r = tyvo({"processes", "spawn", "--project-id", "3", "--kind", "agent", "--agent-tool-id", "4", "--json"});
    EXPECT_EQ(r.out, envelope("processes spawn",
                              R"({"id":12,"projectId":5,"changed":false,"process":{"id":12,"name":"it's",)"
                              R"("kind":"universal_agent","command":"c","status":"failed","projectId":5,)"
                              R"("projectName":"p","pid":null,"uptimeSeconds":null}})"));
}

TEST_F(ProcessesSpawn, RefusalsAreRewordedIntoOptionNames) {
    app.route("POST", "/api/projects/3/processes/spawn",
              error(400, "bad_request", "agentToolId and extraArgs are only supported when kind is agent"));
    auto r = tyvo({"processes", "spawn", "--project-id", "3", "--kind", "terminal"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tyvo: processes spawn: --agent-tool-id and --arg are only valid with --kind agent\n");

    // changed must be a boolean; null is refused at parse time with status 70.
    app.route("POST", "/api/projects/3/processes/spawn",
              ok(R"({"id":12,"projectId":3,"changed":null,"process":)" + process(12) + "}"));
    r = tyvo({"processes", "spawn", "--project-id", "3", "--kind", "terminal", "--json"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("invalid type: null, expected a boolean"), std::string::npos) << r.err;
    // With --json the protocol error goes to stderr as an error envelope, so only its end is
    // checked.
    EXPECT_TRUE(r.err.ends_with(R"(","command":"processes spawn"}})"
                                "\n"))
        << r.err;
}

// ---- stop, start, restart -----------------------------------------------------------

using ProcessesAction = CommandTest;

TEST_F(ProcessesAction, EachSendsItsPostAndChoosesItsSentenceByChanged) {
    struct Case {
        std::string verb;
        bool changed;
        std::string status;
        std::string out;
    };
    // Each verb has one sentence for changed true and one for false, all naming the reply's
    // top-level id 9 rather than the 7 in the path or the nested process's id.
    const Case cases[] = {
        {"stop", true, "stopped", "Stopped process 9.\n"},
        {"stop", false, "stopped", "Process 9 was already stopped.\n"},
        {"start", true, "exited", "Started process 9.\n"},  // the status does not choose
        {"start", false, "running", "Process 9 is already running.\n"},
        {"restart", true, "running", "Restarted process 9.\n"},
        {"restart", false, "running", "Process 9 did not need restart.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        app.clear_requests();
        // The verb is both the last path segment and the command's second word.
        const std::string target = "/api/processes/7/" + c.verb;
        // The status member varies per case only to show it does not affect the sentence.
        const std::string reply = std::string(R"({"id":9,"projectId":3,"changed":)") + (c.changed ? "true" : "false") +
                                  R"(,"status":")" + c.status + R"(","process":)" + process(7) + "}";
        app.route("POST", target, ok(reply));
        auto r = tyvo({"processes", c.verb, "7"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
        // false, as in the other checks in this file that do not compare a body.
        expect_command_headers(sent("POST", target), app.token(), false);

        r = tyvo({"processes", c.verb, "7", "--json"});
        EXPECT_EQ(r.status, 0) << r.err;
        // JSON echoes the reply, with the nested process filled out as process_out shows.
        EXPECT_EQ(r.out, envelope("processes " + c.verb,
                                  std::string(R"({"id":9,"projectId":3,"changed":)") + (c.changed ? "true" : "false") +
                                      R"(,"status":")" + c.status + R"(","process":)" + process_out(7) + "}"));
    }
}

TEST_F(ProcessesAction, ProcessIdKeyAndRefusedReplies) {
    // This reply uses processId and status "starting"; the JSON data begins with id 12, so the key
    // is renamed and starting is an accepted status.
    app.route("POST", "/api/processes/12/restart",
              ok(R"({"processId":12,"projectId":3,"changed":true,"status":"starting","process":)" + process(12) + "}"));
    auto r = tyvo({"processes", "restart", "12", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with(R"({"ok":true,"command":"processes restart","data":{"id":12,"projectId":3,)"))
        << r.out;

    struct Case {
        std::string reply;
        std::string message;
    };
    // Three refused start replies: both id and processId, no changed, and a status outside the
    // accepted set ("paused").
    const Case cases[] = {
        {R"({"id":1,"processId":1,"projectId":3,"changed":true,"status":"running","process":)" + process(1) + "}",
         "duplicate field `id`"},
        {R"({"id":1,"projectId":3,"status":"running","process":)" + process(1) + "}", "missing field `changed`"},
        {R"({"id":1,"projectId":3,"changed":true,"status":"paused","process":)" + process(1) + "}",
         "unknown variant `paused`"},
    };
    for (const auto& c : cases) {
        app.route("POST", "/api/processes/1/start", ok(c.reply));
        r = tyvo({"processes", "start", "1"});
        EXPECT_EQ(r.status, 70);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("tyvo: processes start: Tyvo local API protocol error: failed to parse success "
                                      "envelope: " +
                                      c.message))
            << r.err;
    }

    // A 409 takes the same path as other app errors: status 65 and, with --json, the app's message
    // passed through unchanged.
    app.route("POST", "/api/processes/1/stop", error(409, "conflict", "process is busy"));
    r = tyvo({"processes", "stop", "1", "--json"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.err, R"({"ok":false,"error":{"code":"conflict","message":"process is busy","command":"processes stop"}})"
                     "\n");
}

// ---- output -------------------------------------------------------------------------

using ProcessesOutput = CommandTest;

// `text` goes through json_string, so control bytes and quotes arrive escaped; lines defaults to 2
// whatever the text holds.
std::string output_reply(const std::string& kind, const std::string& text, int lines = 2) {
    return R"({"id":7,"projectId":3,"processName":"web server","kind":")" + kind + R"(","lines":)" +
           std::to_string(lines) + R"(,"text":)" + json_string(text) + "}";
}

TEST_F(ProcessesOutput, TextIsPrintedByteForByteWithOneLineFeedAdded) {
    struct Case {
        std::string text;
        std::string out;
    };
    // Text is written untouched, trailing line feed or not, then one line feed is added:
    // "one\ntwo\n" ends with two. Only an empty text is replaced, by a sentence naming the kind,
    // id and processName; a single space counts as text.
    const Case cases[] = {
        {"one\ntwo\n", "one\ntwo\n\n"},
        {" ", " \n"},
        {"\x1b[31mred\x1b[0m\r\n\t", "\x1b[31mred\x1b[0m\r\n\t\n"},
        {"", "No raw output captured for process 7 (web server).\n"},
    };
    for (const auto& c : cases) {
        app.route("GET", "/api/processes/7/output", ok(output_reply("raw", c.text)));
        auto r = tyvo({"processes", "output", "7"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
    // requests_to holds the calls from every loop case; the header check uses the first one.
    expect_command_headers(app.requests_to("GET", "/api/processes/7/output").front(), app.token(), false);

    app.route("GET", "/api/processes/7/output", ok(output_reply("rendered", "", 0)));
    EXPECT_EQ(tyvo({"processes", "output", "7"}).out, "No rendered output captured for process 7 (web server).\n");
    // JSON carries the reply's own text and line count; the sentence never goes into it.
    app.route("GET", "/api/processes/7/output?lines=100", ok(output_reply("rendered", "", 0)));
    auto r = tyvo({"processes", "output", "7", "--lines", "100", "--json"});
    EXPECT_EQ(r.out, envelope("processes output",
                              R"({"id":7,"projectId":3,"processName":"web server","kind":"rendered","lines":0,"text":""})"));
    app.route("GET", "/api/processes/7/output", ok(output_reply("raw", "\x1b[1mA\"\\")));
    r = tyvo({"processes", "output", "7", "--json"});
    EXPECT_EQ(r.out, envelope("processes output",
                              R"({"id":7,"projectId":3,"processName":"web server","kind":"raw","lines":2,"text":"\u001b[1mA\"\\"})"));
}

TEST_F(ProcessesOutput, QueryPairsInTheHandlersOrderAndRawOnlyWhenAsked) {
    const std::string reply = output_reply("rendered", "x");
    struct Case {
        std::vector<std::string> args;
        std::string target;
    };
    // Pairs come in the order projectId, lines, raw however they were typed; raw=true is added
    // only when --raw is given, never raw=false.
    const Case cases[] = {
        {{}, "/api/processes/7/output"},
        {{"--raw"}, "/api/processes/7/output?raw=true"},
        {{"--raw", "--lines", "100", "--project-id", "3"}, "/api/processes/7/output?projectId=3&lines=100&raw=true"},
        {{"--lines", "5"}, "/api/processes/7/output?lines=5"},
    };
    for (const auto& c : cases) {
        app.clear_requests();
        app.route("GET", c.target, ok(reply));
        std::vector<std::string> args = {"processes", "output", "7"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tyvo(args);
        EXPECT_EQ(r.status, 0) << c.target << r.err;
        // The reply text "x" prints as "x" plus one line feed in every case.
        EXPECT_EQ(r.out, "x\n");
        sent("GET", c.target);
    }
}

TEST_F(ProcessesOutput, LargeOutputIsPrintedWhole) {
    std::string text;
    // Lines are appended until the text reaches 3 MiB; each carries an escape byte, a tab, quotes
    // and the two-byte UTF-8 é, so escaping and multibyte output run through the whole body.
    for (int i = 0; text.size() < 3 * 1024 * 1024; ++i) text += "line " + std::to_string(i) + " \x1b[0m\t\"é\"\n";
    app.route("GET", "/api/processes/7/output?raw=true", ok(output_reply("raw", text)));
    auto r = tyvo({"processes", "output", "7", "--raw"});
    EXPECT_EQ(r.status, 0) << r.err;
    // EXPECT_TRUE with a size message, not EXPECT_EQ, keeps a failure from printing two 3 MiB
    // strings.
    EXPECT_TRUE(r.out == text + "\n") << "got " << r.out.size() << " bytes";

    r = tyvo({"processes", "output", "7", "--raw", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The JSON must equal output_reply's own encoding, so tyvo's re-encoding of this text has to
    // match json_string byte for byte.
    EXPECT_TRUE(r.out == envelope("processes output", output_reply("raw", text)))
        << r.out.substr(0, 200);
}

// A parent may hand over its pipes in non-blocking mode; a reader that is slow to start
// must still get every byte, and the run its own status.
TEST_F(ProcessesOutput, NonBlockingPipeWithASlowReaderGetsEverything) {
    std::string text;
    // About 2 MB of text, much larger than one pipe's buffer, so the writer fills the pipe while
    // the reader is still paused.
    for (int i = 0; text.size() < 2 * 1000 * 1000; ++i) text += "line " + std::to_string(i) + " \"é\"\n";
    app.route("GET", "/api/processes/7/output", ok(output_reply("raw", text)));
    // These two settings give the non-blocking pipe and the slow reader described above the test.
    RunOptions slow;
    slow.nonblocking_output = true;
    slow.read_delay = std::chrono::milliseconds(500);
    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "text");
        std::vector<std::string> args = {"processes", "output", "7"};
        if (json) args.push_back("--json");
        // A normal run gives the reference output; the slow run must match it exactly, both for
        // text and for --json.
        const RunResult plain = tyvo(args);
        ASSERT_EQ(plain.status, 0) << plain.err;
        const RunResult r = run_against(app, args, slow);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Size is compared first so a mismatch reports the lengths before the whole-string check.
        EXPECT_EQ(r.out.size(), plain.out.size());
        EXPECT_TRUE(r.out == plain.out);
    }

    // Standard error is waited on the same way: an error naming a long path arrives whole.
    const std::string long_path(120 * 1024, 'p');
    // A 120 KiB --body-file path makes the stderr message long; the run uses the same slow
    // options.
    const RunResult r = run_against(app, {"todos", "create", "--project-id", "1", "--title", "t", "--body-file",
                                          long_path, "--json"},
                                    slow);
    // Failing to read the body file exits 66.
    EXPECT_EQ(r.status, 66);
    // The message ends with the operating system's reason for the failed read, here "File name too
    // long".
    EXPECT_EQ(r.err, R"({"ok":false,"error":{"code":"input_error","message":"failed to read --body-file file )" +
                         long_path + R"(: File name too long","command":"todos create"}})" + "\n");
}

TEST_F(ProcessesOutput, UnknownKindIsAProtocolError) {
    // Only rendered and raw are accepted kinds; "plain" fails the parse with exit 70 and no
    // stdout.
    app.route("GET", "/api/processes/7/output", ok(output_reply("plain", "x")));
    auto r = tyvo({"processes", "output", "7"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("tyvo: processes output: Tyvo local API protocol error: failed to parse success "
                                  "envelope: unknown variant `plain`, expected `rendered` or `raw` at line 1"))
        << r.err;
}

// ---- rename -------------------------------------------------------------------------

using ProcessesRename = CommandTest;

// The top-level identifier is processId 8 and the nested process already carries the new name, so
// the reply describes the process after the rename.
std::string rename_reply(bool changed, const std::string& old_name, const std::string& new_name) {
    return R"({"processId":8,"projectId":3,"oldName":)" + json_string(old_name) + R"(,"newName":)" +
           json_string(new_name) + R"(,"changed":)" + (changed ? "true" : "false") + R"(,"process":)" +
           process(8, new_name) + "}";
}

TEST_F(ProcessesRename, SendsTheNameAsTypedAndReportsTheReply) {
    app.route("POST", "/api/processes/7/rename", ok(rename_reply(true, "web", "it's new")));
    // The new name is one argument with spaces, quotes and a backslash; it is sent as typed, not
    // trimmed.
    auto r = tyvo({"processes", "rename", "7", " a \"b\" \\ "});
    EXPECT_EQ(r.status, 0) << r.err;
    // The sentence uses the reply's id 8 and its oldName and newName in single quotes, not the
    // typed name, which differs from the reply's "it's new".
    EXPECT_EQ(r.out, "Renamed process 8 from 'web' to 'it's new'.\n");
    auto request = sent("POST", "/api/processes/7/rename");
    expect_command_headers(request, app.token(), true);
    EXPECT_EQ(request.body, R"({"newName":" a \"b\" \\ "})");

    // changed false gives the already-named sentence, quoting newName.
    app.route("POST", "/api/processes/7/rename", ok(rename_reply(false, "web", "web")));
    r = tyvo({"processes", "rename", "7", "web"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Process 8 is already named 'web'.\n");

    r = tyvo({"processes", "rename", "7", "web", "--json"});
    // JSON spells processId as id and keeps oldName, newName and changed.
    EXPECT_EQ(r.out, envelope("processes rename", R"({"id":8,"projectId":3,"oldName":"web","newName":"web",)"
                                                  R"("changed":false,"process":)" +
                                                      process_out(8, "web") + "}"));
}

TEST_F(ProcessesRename, ReplyWithoutOldNameIsRefused) {
    // The id spelling is accepted here, so the missing oldName alone causes the exit 70.
    app.route("POST", "/api/processes/7/rename",
              ok(R"({"id":8,"projectId":3,"newName":"x","changed":true,"process":)" + process(8) + "}"));
    auto r = tyvo({"processes", "rename", "7", "x"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("tyvo: processes rename: Tyvo local API protocol error: failed to parse success envelope: "
                         "missing field `oldName`"),
              std::string::npos)
        << r.err;
}

// ---- input --------------------------------------------------------------------------

using ProcessesInput = CommandTest;

// An input reply: the required members, then `extra` (optional ones, or overrides of status and accepted).
std::string input_reply(const std::string& extra, const std::string& status = "delivered", bool accepted = true) {
    // Fixed members: processId 7, processName "it's web", appendedEnter true, timedOut and
    // deliveryUncertain false, message "done"; `extra` is pasted before the brace and must start
    // with a comma.
    return std::string(R"({"accepted":)") + (accepted ? "true" : "false") + R"(,"status":")" + status +
           R"(","processId":7,"processName":"it's web","appendedEnter":true,"timedOut":false,)"
           R"("deliveryUncertain":false,"message":"done")" +
           extra + "}";
}

TEST_F(ProcessesInput, TextAndBytesBodies) {
    app.route("POST", "/api/processes/7/input", ok(input_reply(R"(,"bytesSent":3,"deliveryId":12)")));
    auto r = tyvo({"processes", "input", "7", "--text", "ls"});
    EXPECT_EQ(r.status, 0) << r.err;
    // bytesSent 3 gives "Sent 3 bytes", and deliveryId 12 appends the Delivery ID sentence.
    EXPECT_EQ(r.out, "Sent 3 bytes to 'it's web'. Delivery ID: 12.\n");
    auto request = sent("POST", "/api/processes/7/input");
    expect_command_headers(request, app.token(), true);
    // Defaults when only --text is given: bytes null, submit true, intent message, waitMs null.
    EXPECT_EQ(request.body, R"({"input":"ls","bytes":null,"submit":true,"intent":"message","waitMs":null})");

    // --project-id goes into the query string, not the body.
    app.route("POST", "/api/processes/7/input?projectId=3", ok(input_reply(R"(,"bytesSent":3)")));
    // --bytes takes comma-separated decimal values sent as a number array, so "27,91,65" becomes
    // [27,91,65]; --no-submit sets submit to false.
    r = tyvo({"processes", "input", "7", "--bytes", "27,91,65", "--no-submit", "--wait-ms", "500", "--project-id", "3",
              "--intent", "interaction"});
    EXPECT_EQ(r.status, 0) << r.err;
    // No deliveryId in this reply, so the sentence stops after the byte count.
    EXPECT_EQ(r.out, "Sent 3 bytes to 'it's web'.\n");
    EXPECT_EQ(sent("POST", "/api/processes/7/input?projectId=3").body,
              R"({"input":null,"bytes":[27,91,65],"submit":false,"intent":"interaction","waitMs":500})");

    app.clear_requests();
    // A single zero byte and a zero wait are sent as [0] and 0, not dropped.
    r = tyvo({"processes", "input", "7", "--bytes", "0", "--wait-ms", "0"});
    EXPECT_EQ(sent("POST", "/api/processes/7/input").body,
              R"({"input":null,"bytes":[0],"submit":true,"intent":"message","waitMs":0})");
}

TEST_F(ProcessesInput, TextFromStandardInputIsSentWhole) {
    app.route("POST", "/api/processes/7/input", ok(input_reply(R"(,"bytesSent":12)")));
    RunOptions options;
    // --text - reads the whole of standard input; the quotes, backslash and trailing line feed all
    // reach the body, JSON-escaped.
    options.stdin_text = "echo \"a\\b\"\n";
    auto r = run_against(app, {"processes", "input", "7", "--text", "-"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sent("POST", "/api/processes/7/input").body,
              R"({"input":"echo \"a\\b\"\n","bytes":null,"submit":true,"intent":"message","waitMs":null})");

    // A standard input that cannot be read stops the run before anything is sent.
    app.clear_requests();
    // A lone 0xFF byte is never valid UTF-8, so reading stdin fails with exit 74.
    options.stdin_text = "bad \xFF";
    r = run_against(app, {"processes", "input", "7", "--text", "-"}, options);
    EXPECT_EQ(r.status, 74);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tyvo: processes input: failed to read --text from stdin: stream did not contain valid UTF-8\n");
    // No request is recorded: stdin is read before the POST.
    EXPECT_TRUE(app.requests().empty());
}

TEST_F(ProcessesInput, SentenceFollowsTheReply) {
    struct Case {
        const char* name;
        std::string reply;
        std::string out;
    };
    // Precedence shown by these cases: accepted false gives the not-accepted sentence whatever the
    // status, bytes or output; otherwise pending gives the do-not-resend sentence, with the
    // delivery ID when present and output ignored; otherwise the byte count or "input" is
    // reported, then any output member on its own line, so an empty output leaves a blank line.
    const Case cases[] = {
        {"pending", input_reply(R"(,"deliveryId":5,"output":"ignored")", "pending"),
         "Input accepted for 'it's web'; delivery is pending (delivery ID 5). Do not resend.\n"},
        {"pending without delivery ID", input_reply("", "pending"),
         "Input accepted for 'it's web'; delivery is pending. Do not resend.\n"},
        {"delivered with output", input_reply(R"(,"bytesSent":2,"deliveryId":12,"output":"a\nb")"),
         "Sent 2 bytes to 'it's web'. Delivery ID: 12.\na\nb\n"},
        {"delivered with empty output", input_reply(R"(,"bytesSent":2,"output":"")"),
         "Sent 2 bytes to 'it's web'.\n\n"},
        {"delivered without byte count", input_reply(R"(,"bytesSent":null)"), "Sent input to 'it's web'.\n"},
        {"not accepted", input_reply(R"(,"bytesSent":0,"deliveryId":3,"output":"x")", "delivered", false),
         "Input for 'it's web' was not accepted.\n"},
        {"not accepted, pending", input_reply("", "pending", false), "Input for 'it's web' was not accepted.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.route("POST", "/api/processes/7/input", ok(c.reply));
        auto r = tyvo({"processes", "input", "7", "--text", "x"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(ProcessesInput, JsonCarriesAllFourteenMembersAsTheyCame) {
    // The reply lacks bytesSent, deliveryId and output; JSON fills them with null, giving fourteen
    // members in a fixed order with the reply's wait and tail values kept.
    app.route("POST", "/api/processes/7/input",
              ok(input_reply(R"(,"requestedWaitMs":20000,"appliedWaitMs":10000,"renderedTailLines":3)", "delivered",
                             false)));
    auto r = tyvo({"processes", "input", "7", "--text", "x", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, envelope("processes input",
                              R"({"accepted":false,"status":"delivered","processId":7,"processName":"it's web",)"
                              R"("bytesSent":null,"appendedEnter":true,"deliveryId":null,"timedOut":false,)"
                              R"("deliveryUncertain":false,"requestedWaitMs":20000,"appliedWaitMs":10000,)"
                              R"("renderedTailLines":3,"output":null,"message":"done"})"));

    // This reply spells the identifier id; input replies have no such alias, and processId is
    // required.
    app.route("POST", "/api/processes/7/input",
              ok(R"({"accepted":true,"status":"delivered","id":7,"processName":"w","appendedEnter":true,"timedOut":false,"deliveryUncertain":false,"message":"m"})"));
    r = tyvo({"processes", "input", "7", "--text", "x", "--json"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("missing field `processId`"), std::string::npos) << r.err;
}

// ---- delete -------------------------------------------------------------------------

using ProcessesDelete = CommandTest;

// The top-level id is 8, unlike the 7 in the requested path, so the sentences can be seen to use
// the reply's id.
std::string delete_reply(bool deleted, bool removed_from_yml) {
    return std::string(R"({"id":8,"projectId":3,"name":"web","deleted":)") + (deleted ? "true" : "false") +
           R"(,"removedFromYml":)" + (removed_from_yml ? "true" : "false") + "}";
}

TEST_F(ProcessesDelete, QueryPairsAndLines) {
    struct Case {
        std::vector<std::string> args;
        std::string target;
        bool removed_from_yml;
        std::string out;
    };
    // Query order is projectId then confirmStopRunning; removedFromYml true adds a line mentioning
    // tyvo.yml whatever options were given.
    const Case cases[] = {
        {{}, "/api/processes/7", false, "Deleted process 8 (web) in project 3.\n"},
        {{"--confirm-stop-running"}, "/api/processes/7?confirmStopRunning=true", true,
         "Deleted process 8 (web) in project 3.\nRemoved from tyvo.yml.\n"},
        {{"--confirm-stop-running", "--project-id", "3"}, "/api/processes/7?projectId=3&confirmStopRunning=true",
         false, "Deleted process 8 (web) in project 3.\n"},
    };
    for (const auto& c : cases) {
        app.clear_requests();
        app.route("DELETE", c.target, ok(delete_reply(true, c.removed_from_yml)));
        std::vector<std::string> args = {"processes", "delete", "7"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tyvo(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        expect_command_headers(sent("DELETE", c.target), app.token(), false);
    }
}

TEST_F(ProcessesDelete, NotDeletedIsNotReportedAsDeleted) {
    app.route("DELETE", "/api/processes/7", ok(delete_reply(false, false)));
    auto r = tyvo({"processes", "delete", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    // deleted false gives a sentence saying so, yet the exit status is still 0.
    EXPECT_EQ(r.out, "Process 8 (web) in project 3 was not deleted.\n");
    r = tyvo({"processes", "delete", "7", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, envelope("processes delete",
                              R"({"id":8,"projectId":3,"name":"web","deleted":false,"removedFromYml":false})"));
}

TEST_F(ProcessesDelete, RefusalsAndUnreadableReplies) {
    // The app's message mentions the query parameter; tyvo rewrites it to name the
    // --confirm-stop-running option.
    app.route("DELETE", "/api/processes/7",
              error(409, "conflict", "process is running; set ?confirmStopRunning=true in the query string"));
    auto r = tyvo({"processes", "delete", "7"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tyvo: processes delete: process is running; pass --confirm-stop-running\n");

    // This reply uses processId and lacks both name and deleted; the error cited is the missing
    // name.
    app.route("DELETE", "/api/processes/7", ok(R"({"processId":8,"projectId":3,"removedFromYml":false})"));
    r = tyvo({"processes", "delete", "7"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("missing field `name`"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tyvo::test
