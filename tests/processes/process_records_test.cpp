/*
 * Checks the process records that the per-process commands read from the app. ApiProcess has nine
 * members; it can be read from an object in any member order or from a positional array, and it is
 * written in one fixed order. Its detail text and kind label are checked too. The replies that
 * carry a process take their ID from either id or processId as one member, which is written as id.
 * The list, output and input replies are checked for their defaults and refused forms.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/record.hpp"
#include "json/writer.hpp"
#include "processes/process_records.hpp"
#include "support/record_checks.hpp"

namespace tyvo {
namespace {

using test::read_error;
using test::written;

// A complete process with its members in written order, so reading and writing it gives back the
// same text; the reply tests below also nest it.
constexpr const char* kProcess =
    R"({"id":7,"name":"web","kind":"command","command":"npm run dev","status":"running","projectId":3,"projectName":"demo","pid":4242,"uptimeSeconds":90})";

// Writes one process through write_api_process_json and takes the writer's text.
std::string process_json(const ApiProcess& p) {
    json::Writer w;
    write_api_process_json(p, w);
    return w.take();
}

TEST(ProcessRecords, ProcessReadsAndWritesAllNineMembersInOrder) {
    auto full = json::read_record<ApiProcess>(kProcess);
    ASSERT_TRUE(full) << full.error().to_string();
    EXPECT_EQ(process_json(**full), kProcess);
    // Detail lines run ID, Status, Project (the project name), Name, Command, PID and Uptime with
    // an s suffix; kind and projectId are not shown.
    EXPECT_EQ(process_detail_text(**full),
              "ID: 7\nStatus: running\nProject: demo\nName: web\nCommand: npm run dev\nPID: 4242\nUptime: 90s");

    // Absent and null pid and uptime read the same and are written as null, last.
    const char* absent =
        R"({"uptimeSeconds":null,"projectName":"p","projectId":-1,"status":"failed","command":"a\tb","kind":"universal_agent","name":"n \"q\"","id":1})";
    auto bare = json::read_record<ApiProcess>(absent);
    ASSERT_TRUE(bare) << bare.error().to_string();
    // It is written back in the fixed order even though the input lists its members in reverse,
    // and the tab and quote escapes come out as read.
    EXPECT_EQ(process_json(**bare),
              R"({"id":1,"name":"n \"q\"","kind":"universal_agent","command":"a\tb","status":"failed","projectId":-1,"projectName":"p","pid":null,"uptimeSeconds":null})");
    // With no pid and no uptime, the PID and Uptime lines are left out.
    EXPECT_EQ(process_detail_text(**bare), "ID: 1\nStatus: failed\nProject: p\nName: n \"q\"\nCommand: a\tb");
    // universal_agent is labelled with a space in place of the underscore.
    EXPECT_EQ(process_kind_label((*bare)->kind), "universal agent");

    // PID alone; uptime 0 still shows. The edited copy's texts are `bare`'s, which is kept.
    ApiProcess edited = **bare;
    edited.pid = -5;
    EXPECT_TRUE(process_detail_text(edited).ends_with("\nPID: -5")) << process_detail_text(edited);
    // A zero uptime still counts as present and prints as 0s.
    edited.uptime_seconds = 0;
    EXPECT_TRUE(process_detail_text(edited).ends_with("\nPID: -5\nUptime: 0s")) << process_detail_text(edited);

    // The array form takes all nine positions in the written order, with nulls filling pid and
    // uptime.
    auto array = json::read_record<ApiProcess>(R"([7,"web","terminal","sh","stopped",3,"demo",null,null])");
    ASSERT_TRUE(array) << array.error().to_string();
    EXPECT_EQ((*array)->kind, ApiProcessKind::Terminal);
    // A null pid reads as empty.
    EXPECT_FALSE((*array)->pid);
}

TEST(ProcessRecords, RefusedProcesses) {
    struct Case {
        std::string text;
        std::string message;
    };
    // The first case lacks both name and status, but only name is reported. A null status gives
    // the bare "expected value" message, not the invalid-type form. pid 2147483648 is 2^31, one
    // past the largest i32, and a negative uptime is refused as u64. An array of six is refused
    // even though pid and uptime may be absent in the object form.
    const Case cases[] = {
        {R"({"id":1,"kind":"agent","command":"c","projectId":1,"projectName":"p"})", "missing field `name`"},
        {R"({"id":1,"name":"n","kind":"agent","command":"c","status":"paused","projectId":1,"projectName":"p"})",
         "unknown variant `paused`, expected one of `stopped`, `starting`, `running`, `stopping`, `exited`, `failed`"},
        {R"({"id":1,"name":"n","kind":"shell","command":"c","status":"running","projectId":1,"projectName":"p"})",
         "unknown variant `shell`, expected one of `command`, `terminal`, `agent`, `universal_agent`"},
        {R"({"id":1,"name":"n","kind":"agent","command":"c","status":null,"projectId":1,"projectName":"p"})",
         "expected value"},
        {R"({"id":1,"name":"n","kind":"agent","command":"c","status":"running","projectId":1,"projectName":"p","pid":2147483648})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"({"id":1,"name":"n","kind":"agent","command":"c","status":"running","projectId":1,"projectName":"p","uptimeSeconds":-1})",
         "invalid value: integer `-1`, expected u64"},
        {R"([1,"n","agent","c","running",1])", "invalid length 6, expected struct ApiProcess with 9 elements"},
        {R"("web")", "invalid type: string \"web\", expected struct ApiProcess"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<ApiProcess>(c.text), c.message) << c.text;

    // The one-member object form of an enumeration.
    auto object_form = json::read_record<ApiProcess>(
        R"({"id":1,"name":"n","kind":{"agent":null},"command":"c","status":{ "exited" : null },"projectId":1,"projectName":"p"})");
    ASSERT_TRUE(object_form) << object_form.error().to_string();
    EXPECT_EQ((*object_form)->status, ApiProcessStatus::Exited);
}

// Every per-process reply but input takes its ID also as `processId`, and both keys
// are one member.
TEST(ProcessRecords, ProcessIdIsTheSameMemberAsId) {
    const std::string p = kProcess;
    // processId fills the same id member that id would.
    auto get = json::read_record<ApiProcessGetResponse>(R"({"processId":9,"projectId":3,"process":)" + p + "}");
    ASSERT_TRUE(get) << get.error().to_string();
    EXPECT_EQ((*get)->id, 9);
    auto spawn = json::read_record<ApiProcessSpawnResponse>(R"({"processId":9,"projectId":3,"changed":true,"process":)" +
                                                            p + "}");
    ASSERT_TRUE(spawn) << spawn.error().to_string();
    // Whichever key was read, the record is written with id.
    EXPECT_EQ(written(*spawn), R"({"id":9,"projectId":3,"changed":true,"process":)" + p + "}");
    auto stop = json::read_record<ApiProcessStopResponse>(
        R"({"processId":9,"projectId":3,"changed":false,"status":"stopped","process":)" + p + "}");
    ASSERT_TRUE(stop) << stop.error().to_string();
    EXPECT_EQ(written(*stop), R"({"id":9,"projectId":3,"changed":false,"status":"stopped","process":)" + p + "}");
    auto output = json::read_record<ApiProcessOutputResponse>(
        R"({"processId":9,"projectId":3,"processName":"web","kind":"raw","lines":2,"text":""})");
    ASSERT_TRUE(output) << output.error().to_string();
    EXPECT_EQ(written(*output), R"({"id":9,"projectId":3,"processName":"web","kind":"raw","lines":2,"text":""})");
    auto rename = json::read_record<ApiProcessRenameResponse>(
        R"({"processId":9,"projectId":3,"oldName":"a","newName":"b","changed":true,"process":)" + p + "}");
    ASSERT_TRUE(rename) << rename.error().to_string();
    EXPECT_EQ((*rename)->id, 9);
    auto del = json::read_record<ApiProcessDeleteResponse>(
        R"({"processId":9,"projectId":3,"name":"web","deleted":true,"removedFromYml":false})");
    ASSERT_TRUE(del) << del.error().to_string();
    EXPECT_EQ(written(*del), R"({"id":9,"projectId":3,"name":"web","deleted":true,"removedFromYml":false})");

    // Giving both keys counts as a duplicate whichever comes first, and giving neither is a
    // missing id.
    EXPECT_EQ(read_error<ApiProcessGetResponse>(R"({"id":1,"processId":1,"projectId":3,"process":)" + p + "}"),
              "duplicate field `id`");
    EXPECT_EQ(read_error<ApiProcessRestartResponse>(
                  R"({"processId":1,"projectId":3,"id":1,"changed":true,"status":"running","process":)" + p + "}"),
              "duplicate field `id`");
    EXPECT_EQ(read_error<ApiProcessDeleteResponse>(R"({"projectId":3,"deleted":true,"removedFromYml":false})"),
              "missing field `id`");
    // Inside the process itself processId is just an unknown member.
    EXPECT_EQ(read_error<ApiProcess>(
                  R"({"processId":1,"name":"n","kind":"agent","command":"c","status":"running","projectId":1,"projectName":"p"})"),
              "missing field `id`");
}

TEST(ProcessRecords, StopStartAndRestartRepliesAreNamedApart) {
    EXPECT_EQ(read_error<ApiProcessStopResponse>("7"),
              "invalid type: integer `7`, expected struct ApiProcessStopResponse");
    // A three-element array is refused; the start reply's array form has five positions.
    EXPECT_EQ(read_error<ApiProcessStartResponse>("[1,2,true]"),
              "invalid length 3, expected struct ApiProcessStartResponse with 5 elements");
    // Without changed the restart reply is refused, and changed is the member reported even though
    // process is also absent.
    EXPECT_EQ(read_error<ApiProcessRestartResponse>(R"({"id":1,"projectId":3,"status":"running"})"),
              "missing field `changed`");
    // The reply's own status is checked against the same six variants as a process status.
    EXPECT_EQ(read_error<ApiProcessRestartResponse>(
                  std::string(R"({"id":1,"projectId":3,"changed":true,"status":"paused","process":)") + kProcess + "}"),
              "unknown variant `paused`, expected one of `stopped`, `starting`, `running`, `stopping`, `exited`, "
              "`failed`");
}

TEST(ProcessRecords, ListReplyDefaultsAndRefusals) {
    auto list = json::read_record<ApiProcessListResponse>(
        R"({"scope":{"type":"all_projects"},"processes":[],"totalCount":0,"offset":0,"limit":50,"hasMore":false})");
    ASSERT_TRUE(list) << list.error().to_string();
    // Written with defaults: the scope's project members are null, limitClamped is false and
    // nextOffset is null.
    EXPECT_EQ(written(*list),
              R"({"scope":{"type":"all_projects","projectId":null,"projectName":null,"projectDisplayName":null},)"
              R"("processes":[],"totalCount":0,"offset":0,"limit":50,"limitClamped":false,"hasMore":false,"nextOffset":null})");

    const std::string head = R"({"scope":{"type":"project","projectId":3},"processes":[],)";
    struct Case {
        std::string text;
        std::string message;
    };
    // totalCount is an unsigned size, so -1 is refused. A null limitClamped is refused even though
    // an absent one defaults to false, and 20.0 is refused as nextOffset even though it is whole.
    // The five-element array form is refused against eight positions.
    const Case cases[] = {
        {head + R"("totalCount":-1,"offset":0,"limit":5,"hasMore":false})",
         "invalid value: integer `-1`, expected usize"},
        {head + R"("totalCount":1,"offset":0,"limit":5,"limitClamped":null,"hasMore":false})",
         "invalid type: null, expected a boolean"},
        {head + R"("totalCount":1,"offset":0,"limit":5})", "missing field `hasMore`"},
        {head + R"("totalCount":1,"offset":0,"limit":5,"hasMore":true,"nextOffset":20.0})",
         "invalid type: floating point `20.0`, expected usize"},
        {R"({"scope":{"type":"all_projects"},"processes":null,"totalCount":1,"offset":0,"limit":5,"hasMore":true})",
         "invalid type: null, expected a sequence"},
        {R"([{"type":"all_projects"},[],1,0,5])",
         "invalid length 6, expected struct ApiProcessListResponse with 8 elements"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<ApiProcessListResponse>(c.text), c.message) << c.text;
}

TEST(ProcessRecords, OutputAndInputEnumerations) {
    // The output kind accepts only rendered or raw.
    EXPECT_EQ(read_error<ApiProcessOutputResponse>(
                  R"({"id":1,"projectId":3,"processName":"w","kind":"plain","lines":0,"text":""})"),
              "unknown variant `plain`, expected `rendered` or `raw`");
    // The input status accepts only delivered or pending.
    EXPECT_EQ(read_error<ApiProcessInputResponse>(
                  R"({"accepted":true,"status":"queued","processId":1,"processName":"w","appendedEnter":true,"timedOut":false,"deliveryUncertain":false,"message":"m"})"),
              "unknown variant `queued`, expected `delivered` or `pending`");
}

TEST(ProcessRecords, InputReplyNamesTheProcessByProcessIdOnlyAndWritesAllFourteenMembers) {
    // With only id given, processId is reported missing, so id does not take its place in this
    // reply.
    EXPECT_EQ(read_error<ApiProcessInputResponse>(
                  R"({"accepted":true,"status":"delivered","id":1,"processName":"w","appendedEnter":true,"timedOut":false,"deliveryUncertain":false,"message":"m"})"),
              "missing field `processId`");
    auto reply = json::read_record<ApiProcessInputResponse>(
        R"({"message":"ok","accepted":false,"status":"pending","processId":4,"processName":"w","appendedEnter":false,"timedOut":true,"deliveryUncertain":true,"deliveryId":null})");
    ASSERT_TRUE(reply) << reply.error().to_string();
    // All fourteen members are written in a fixed order with message last, whatever order they
    // were read in, and those not given come out as null.
    EXPECT_EQ(written(*reply),
              R"({"accepted":false,"status":"pending","processId":4,"processName":"w","bytesSent":null,)"
              R"("appendedEnter":false,"deliveryId":null,"timedOut":true,"deliveryUncertain":true,)"
              R"("requestedWaitMs":null,"appliedWaitMs":null,"renderedTailLines":null,"output":null,"message":"ok"})");
}

}  // namespace
}  // namespace tyvo
