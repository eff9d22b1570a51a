/*
 * Checks the batch reply records for start-all, stop-all and restart-all, and the text helpers
 * built on them. round_trip reads a reply and writes it back, showing which defaults are filled in
 * and which members are left out; read_error gives the message of a refused reading. Each reply
 * record knows only its own lists. The text helpers turn counts and items into the summary line
 * and the skipped and error blocks that the command line prints.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "json/writer.hpp"
#include "processes/batch_records.hpp"
#include "support/record_checks.hpp"

namespace tyvo {
namespace {

using test::read_error;
using test::round_trip;

TEST(BatchRecords, ItemsTakeTheirDefaultsAndLeaveOutAnAbsentPhase) {
    // On writing, a missing pid becomes null, a missing skipped list becomes [] and a missing
    // error code becomes command_failed. A negative pid is kept, and phase is written only when it
    // holds a value, so null and absent both drop it.
    EXPECT_EQ(round_trip<ApiProcessStartAllResponse>(
                  R"({"projectId":3,"started":[{"processId":1,"processName":"a"},{"processId":2,"processName":"b","pid":null},{"processId":3,"processName":"c","pid":-4}],)"
                  R"("errors":[{"processId":5,"processName":"e","message":"boom"},{"processId":6,"processName":"f","code":"spawn","phase":null,"message":"m"},{"processId":7,"processName":"g","code":"x","phase":"admission","message":"n"}]})"),
              R"({"projectId":3,"started":[{"processId":1,"processName":"a","pid":null},{"processId":2,"processName":"b","pid":null},{"processId":3,"processName":"c","pid":-4}],"skipped":[],)"
              R"("errors":[{"processId":5,"processName":"e","code":"command_failed","message":"boom"},{"processId":6,"processName":"f","code":"spawn","message":"m"},{"processId":7,"processName":"g","code":"x","phase":"admission","message":"n"}]})");
}

TEST(BatchRecords, EachReplyWritesOnlyItsOwnLists) {
    // Members of the other batches are unknown here and ignored.
    EXPECT_EQ(round_trip<ApiProcessStopAllResponse>(
                  R"({"projectId":4,"started":[{"processId":1,"processName":"a"}],"skipped":[],"stopped":[{"processId":2,"processName":"b"}],"errors":[]})"),
              R"({"projectId":4,"stopped":[{"processId":2,"processName":"b"}],"errors":[]})");
    // A full restart-all reply comes back unchanged.
    EXPECT_EQ(round_trip<ApiProcessRestartAllResponse>(
                  R"({"projectId":9,"stopped":[],"restarted":[{"processId":1,"processName":"a","pid":12}],"skipped":[{"processId":2,"processName":"b","reason":"untrusted","message":"not trusted"}],"errors":[]})"),
              R"({"projectId":9,"stopped":[],"restarted":[{"processId":1,"processName":"a","pid":12}],"skipped":[{"processId":2,"processName":"b","reason":"untrusted","message":"not trusted"}],"errors":[]})");
    // restart-all's list is `restarted`; `started` is unknown there.
    EXPECT_EQ(read_error<ApiProcessRestartAllResponse>(R"({"projectId":9,"stopped":[],"started":[],"errors":[]})"),
              "missing field `restarted`");
}

TEST(BatchRecords, RefusedReplies) {
    struct Case {
        std::string text;
        std::string message;
    };
    // A null list is refused rather than taken as empty, and 3.0 is refused as an ID even though
    // its value is whole.
    const Case stop_all[] = {
        {R"({"projectId":4,"stopped":[]})", "missing field `errors`"},
        {R"({"projectId":4,"errors":[]})", "missing field `stopped`"},
        {R"({"projectId":4,"stopped":null,"errors":[]})", "invalid type: null, expected a sequence"},
        {R"({"projectId":4,"stopped":[{"processId":3.0,"processName":"a"}],"errors":[]})",
         "invalid type: floating point `3.0`, expected i64"},
        {R"({"projectId":4,"stopped":[],"errors":[{"processId":1,"processName":"a","code":null,"message":"m"}]})",
         "invalid type: null, expected a string"},
        // A short error item takes the default code and then lacks `phase`.
        {R"({"projectId":4,"stopped":[],"errors":[[1,"a"]]})",
         "invalid length 3, expected struct ApiProcessBatchCommandError with 5 elements"},
    };
    for (const auto& c : stop_all) EXPECT_EQ(read_error<ApiProcessStopAllResponse>(c.text), c.message) << c.text;

    // 2147483648 is 2^31, one past the largest i32, so it is refused as a pid; a skipped item
    // needs its reason member.
    const Case start_all[] = {
        {R"({"projectId":3,"started":[],"skipped":null,"errors":[]})", "invalid type: null, expected a sequence"},
        {R"({"projectId":3,"started":[{"processId":1,"processName":"a","pid":2147483648}],"errors":[]})",
         "invalid value: integer `2147483648`, expected i32"},
        {R"([5,[]])", "invalid length 3, expected struct ApiProcessStartAllResponse with 4 elements"},
        {R"({"projectId":3,"started":[[1,"a"]],"errors":[]})",
         "invalid length 2, expected struct ApiProcessBatchStartedCommand with 3 elements"},
        {R"({"projectId":3,"started":[],"skipped":[{"processId":1,"processName":"a","message":"m"}],"errors":[]})",
         "missing field `reason`"},
    };
    for (const auto& c : start_all) EXPECT_EQ(read_error<ApiProcessStartAllResponse>(c.text), c.message) << c.text;

    // A null top level is refused as the wrong type, and the message names the record.
    EXPECT_EQ(read_error<ApiProcessRestartAllResponse>("null"),
              "invalid type: null, expected struct ApiProcessRestartAllResponse");
}

TEST(BatchRecords, ArrayFormsTakeTheDefaults) {
    // Array forms are read by position: projectId, started, skipped, errors, and within an error
    // item ID, name, code, phase, message. The null phase is again left out when written.
    EXPECT_EQ(round_trip<ApiProcessStartAllResponse>(R"([5,[[1,"a",null]],[],[[2,"b","c",null,"m"]]])"),
              R"({"projectId":5,"started":[{"processId":1,"processName":"a","pid":null}],"skipped":[],)"
              R"("errors":[{"processId":2,"processName":"b","code":"c","message":"m"}]})");
}

TEST(BatchText, CountsAndSummaries) {
    struct Case {
        std::vector<BatchCount> counts;
        std::string summary;
    };
    const Case cases[] = {
        {{{"started", 2}, {"skipped", 0}}, "Project 3: started 2 commands."},
        {{{"started", 0}, {"skipped", 0}}, "Project 3: started 0 commands."},
        {{{"started", 2}, {"skipped", 1}}, "Project 3: started 2 commands, skipped 1 command."},
        {{{"stopped", 1}, {"restarted", 1}, {"skipped", 2}},
         "Project 3: stopped 1 command, restarted 1 command, skipped 2 commands."},
        {{{"stopped", 0}}, "Project 3: stopped 0 commands."},
    };
    // The summary is "Project N: " followed by the counts joined by ", " and a full stop. A zero
    // count other than the first is dropped, as skipped 0 shows, and when all counts are zero the
    // first still appears. A count of 1 takes "command"; any other count takes "commands".
    for (const auto& c : cases) EXPECT_EQ(batch_summary_text(3, c.counts), c.summary);
    // A negative project number is printed as it is.
    EXPECT_EQ(batch_summary_text(-8, std::vector<BatchCount>{{"stopped", 1}}), "Project -8: stopped 1 command.");

    const std::array counts{BatchCount{"skipped", 0}, BatchCount{"started", 1}};
    // command_count_text takes the span by reference and advances it. Here it passes over the zero
    // skipped count, returns the started one and leaves the span empty, after which it returns
    // nullopt.
    std::span<const BatchCount> rest(counts);
    EXPECT_EQ(command_count_text(rest), "started 1 command");
    EXPECT_TRUE(rest.empty());
    EXPECT_EQ(command_count_text(rest), std::nullopt);
}

TEST(BatchText, SkippedAndErrorBlocksShowNameIdAndMessageOnly) {
    std::vector<std::string> lines;
    // Empty lists add no lines, not even their headers.
    batch_skipped_text(lines, {});
    batch_errors_text(lines, {});
    EXPECT_TRUE(lines.empty());

    // Names and messages are copied without escaping, tab and newline included; reason, code and
    // phase do not appear.
    batch_skipped_text(lines, {{4, "web", "untrusted", "needs trust"}, {5, "db\tx", "r", "line\nbreak"}});
    batch_errors_text(lines, {{6, "api", "spawn_failed", "launch", "exit 1"}});
    EXPECT_EQ(lines, (std::vector<std::string>{"Skipped: 2", "- web (4): needs trust", "- db\tx (5): line\nbreak",
                                               "Errors: 1", "- api (6): exit 1"}));
}

}  // namespace
}  // namespace tyvo
