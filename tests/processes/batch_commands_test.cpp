/*
 * Drives the tyvo command line through the CommandTest fixture. Each test routes a canned reply
 * for a project's batch endpoint, runs tyvo with arguments, and checks exit status, standard
 * output, standard error and the request sent. The batch commands exist under both the commands
 * and processes groups, which send the same request and differ only in the label put on output and
 * errors. Text output is a summary line followed by skipped and error blocks; --json wraps the
 * reply in an envelope holding ok, command and data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/command_fixture.hpp"

namespace tyvo::test {
namespace {

using CommandBatches = CommandTest;

TEST_F(CommandBatches, BothNamesSendTheSameRequestAndLabelTheirOutput) {
    const std::string reply = R"({"projectId":3,"stopped":[{"processId":1,"processName":"web"}],"errors":[]})";
    app.route("POST", "/api/projects/3/stop-all", ok(reply));
    for (const auto& group : {"commands", "processes"}) {
        SCOPED_TRACE(group);
        // Drops the requests recorded by the previous group's runs before this one.
        app.clear_requests();
        auto r = tyvo({group, "stop-all", "--project-id", "3"});
        EXPECT_EQ(r.status, 0) << r.err;
        // One stopped item gives the singular "command".
        EXPECT_EQ(r.out, "Project 3: stopped 1 command.\n");
        expect_command_headers(sent("POST", "/api/projects/3/stop-all"), app.token(), false);

        r = tyvo({group, "stop-all", "--project-id", "3", "--json"});
        // data holds the reply as read and written again, which here is identical to what the app
        // sent; command carries the group name actually typed.
        EXPECT_EQ(r.out, std::string(R"({"ok":true,"command":")") + group + R"( stop-all","data":)" + reply + "}\n");
    }
}

TEST_F(CommandBatches, StartAllListsSkippedThenFailedProcesses) {
    app.route("POST", "/api/projects/3/start-all",
              ok(R"({"projectId":3,"started":[{"processId":1,"processName":"web","pid":100},{"processId":2,"processName":"db"}],)"
                 R"("skipped":[{"processId":4,"processName":"worker","reason":"untrusted","message":"needs trust"}],)"
                 R"("errors":[{"processId":5,"processName":"api","code":"spawn_failed","phase":"launch","message":"exit 1"}]})"));
    for (const auto& group : {"commands", "processes"}) {
        auto r = tyvo({group, "start-all", "--project-id", "3"});
        EXPECT_EQ(r.status, 0) << r.err;
        // Counts come in the order started, then skipped. The skipped block precedes the errors
        // block, and each item shows only its name, ID and message, not its reason, code or phase.
        EXPECT_EQ(r.out,
                  "Project 3: started 2 commands, skipped 1 command.\n"
                  "Skipped: 1\n"
                  "- worker (4): needs trust\n"
                  "Errors: 1\n"
                  "- api (5): exit 1\n");
    }

    // No skipped list: none counted, and an empty array in JSON.
    app.route("POST", "/api/projects/3/start-all",
              ok(R"({"projectId":30,"started":[],"errors":[]})"));
    auto r = tyvo({"commands", "start-all", "--project-id", "3"});
    // The project number printed is the reply's projectId, 30, not the 3 given on the command
    // line.
    EXPECT_EQ(r.out, "Project 30: started 0 commands.\n");
    r = tyvo({"processes", "start-all", "--project-id", "3", "--json"});
    // The absent skipped list is written as an empty array, so the JSON output is the parsed reply
    // written anew, not the received text.
    EXPECT_EQ(r.out, R"({"ok":true,"command":"processes start-all","data":{"projectId":30,"started":[],"skipped":[],"errors":[]}})"
                     "\n");
}

TEST_F(CommandBatches, StopAllWithOnlyErrorsStillSucceeds) {
    app.route("POST", "/api/projects/3/stop-all",
              ok(R"({"projectId":3,"stopped":[],"errors":[{"processId":1,"processName":"a","message":"busy"},)"
                 R"({"processId":2,"processName":"b","code":"kill_failed","message":"line one\nline two"}]})"));
    auto r = tyvo({"commands", "stop-all", "--project-id", "3"});
    // Per-process errors do not make the command fail; the exit status stays 0.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "Project 3: stopped 0 commands.\n"
              "Errors: 2\n"
              "- a (1): busy\n"
              "- b (2): line one\nline two\n");
    r = tyvo({"commands", "stop-all", "--project-id", "3", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The first error had no code and is written with the default command_failed.
    EXPECT_EQ(r.out, R"({"ok":true,"command":"commands stop-all","data":{"projectId":3,"stopped":[],"errors":[)"
                     R"({"processId":1,"processName":"a","code":"command_failed","message":"busy"},)"
                     R"({"processId":2,"processName":"b","code":"kill_failed","message":"line one\nline two"}]}})"
                     "\n");
}

TEST_F(CommandBatches, RestartAllShowsEveryPartAndWritesRestarted) {
    app.route("POST", "/api/projects/9/restart-all",
              ok(R"({"projectId":9,"stopped":[{"processId":1,"processName":"web"}],)"
                 R"("restarted":[{"processId":1,"processName":"web","pid":77}],)"
                 R"("skipped":[{"processId":2,"processName":"db","reason":"r","message":"m1"},)"
                 R"({"processId":3,"processName":"q","reason":"r","message":"m2"}],"errors":[]})"));
    auto r = tyvo({"processes", "restart-all", "--project-id", "9"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Restart counts come as stopped, restarted, skipped; an empty errors list prints no block.
    EXPECT_EQ(r.out,
              "Project 9: stopped 1 command, restarted 1 command, skipped 2 commands.\n"
              "Skipped: 2\n"
              "- db (2): m1\n"
              "- q (3): m2\n");
    expect_command_headers(sent("POST", "/api/projects/9/restart-all"), app.token(), false);

    r = tyvo({"commands", "restart-all", "--project-id", "9", "--json"});
    EXPECT_EQ(r.out, R"({"ok":true,"command":"commands restart-all","data":{"projectId":9,)"
                     R"("stopped":[{"processId":1,"processName":"web"}],)"
                     R"("restarted":[{"processId":1,"processName":"web","pid":77}],)"
                     R"("skipped":[{"processId":2,"processName":"db","reason":"r","message":"m1"},)"
                     R"({"processId":3,"processName":"q","reason":"r","message":"m2"}],"errors":[]}})"
                     "\n");
}

TEST_F(CommandBatches, ErrorsAreLabelledWithTheNameUsed) {
    app.route("POST", "/api/projects/3/start-all", error(404, "not_found", "projectId 3 does not exist"));
    for (const auto& group : {"commands", "processes"}) {
        auto r = tyvo({group, "start-all", "--project-id", "3"});
        // A not_found reply gives exit status 65 and nothing on standard output. The message names
        // the group typed and reads "project ID" where the server's reads "projectId".
        EXPECT_EQ(r.status, 65);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, std::string("tyvo: ") + group + " start-all: project ID 3 does not exist\n");
    }

    app.route("POST", "/api/projects/3/stop-all", ok(R"({"projectId":3,"errors":[]})"));
    auto r = tyvo({"processes", "stop-all", "--project-id", "3", "--json"});
    // A success reply lacking stopped is a protocol error: the exit status is 70 and the JSON
    // error envelope goes to standard error. Only the envelope's start and end are pinned, leaving
    // the rest of the message unchecked.
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with(R"({"ok":false,"error":{"code":"protocol_error","message":"Tyvo local API protocol )"
                                  R"(error: failed to parse success envelope: missing field `stopped` at line 1)"))
        << r.err;
    EXPECT_TRUE(r.err.ends_with(R"(","command":"processes stop-all"}})"
                                "\n"))
        << r.err;
}

}  // namespace
}  // namespace tyvo::test
