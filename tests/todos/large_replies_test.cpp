// Replies far larger than one output piece come out whole and in order, in text and JSON.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "support/command_fixture.hpp"

namespace tyvo::test {
namespace {

using LargeReplies = CommandTest;

TEST_F(LargeReplies, TodoListTableAndJson) {
    std::string todos, rows;
    constexpr int kCount = 5000;
    for (int i = 1; i <= kCount; ++i) {
        const std::string title = fmt::format("todo {} {}", i, std::string(static_cast<std::size_t>(i % 300), 'x'));
        todos += fmt::format(
            R"({}{{"id":{},"projectId":3,"title":"{}","body":"","priority":"low","status":"open","completed":false,)"
            R"("lockedBy":null,"commentCount":{},"tags":[],"blockerIds":[],"isBlocked":false,"unresolvedBlockerCount":0,)"
            R"("createdAt":"c","completedAt":null,"updatedAt":"u"}})",
            i == 1 ? "" : ",", i, title, i % 7);
        // The expected table row: tab-separated columns with BLOCKED as no, COMMENTS as i % 7 to
        // match commentCount, then the title.
        rows += fmt::format("{}\topen\tlow\tno\t{}\t{}\n", i, i % 7, title);
    }
    const std::string data = R"({"scope":{"type":"project","projectId":3,"projectName":null,"projectDisplayName":null},"todos":[)" +
                             todos + fmt::format(R"(],"totalCount":{},"offset":0,"limit":{},"limitClamped":false,"hasMore":false,"nextOffset":null}})",
                                                 kCount, kCount);
    app.route("GET", "/api/projects/3/todos", ok(data));

    auto r = tyvo({"todos", "list", "--project-id", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string expected =
        "ID\tSTATUS\tPRIORITY\tBLOCKED\tCOMMENTS\tTITLE\n" + rows + fmt::format("Showing {} of {} todos.\n", kCount, kCount);
    // Uses EXPECT_TRUE rather than EXPECT_EQ so that a failure prints the two sizes instead of
    // megabytes of text.
    EXPECT_TRUE(r.out == expected) << "text differs; sizes " << r.out.size() << " and " << expected.size();

    r = tyvo({"todos", "list", "--project-id", "3", "--json"});
    // The JSON form must carry the reply's data byte for byte inside the ok/command envelope,
    // followed by one newline.
    const std::string envelope = R"({"ok":true,"command":"todos list","data":)" + data + "}\n";
    EXPECT_TRUE(r.out == envelope) << "JSON differs; sizes " << r.out.size() << " and " << envelope.size();
}

// At least 3 MiB of CRLF lines with quotes, tabs and multi-byte UTF-8 characters. The last line
// has no newline, and the text output must reproduce all of it exactly, plus one added newline.
TEST_F(LargeReplies, ScratchpadContentByteForByte) {
    std::string content;
    for (int i = 0; content.size() < 3 * 1024 * 1024; ++i)
        content += fmt::format("line {} \"quoted\" \ttab é ✓ {}\r\n", i, std::string(static_cast<std::size_t>(i % 90), '#'));
    content += "no final newline";
    // The content goes through json_string for the reply, while the expected text output holds the
    // raw bytes.
    const std::string pad = R"({"id":42,"projectId":7,"name":"big","content":)" + json_string(content) +
                            R"(,"revision":4,"archived":false,"tags":[],"updatedByActorId":null,"updatedByActorName":null,"updatedAt":"u"})";
    const std::string data =
        R"({"id":42,"scope":{"type":"project","projectId":7,"projectName":null,"projectDisplayName":null},"projectId":7,"scratchpad":)" +
        pad +
        R"(,"meta":{"totalLines":1,"offset":0,"limit":null,"limitMode":"unbounded","hasMore":false,"nextOffset":null,)"
        R"("requestedMode":null,"effectiveMode":"full","mode":"full","sectionHeading":null}})";
    app.route("GET", "/api/projects/7/scratchpads/42", ok(data));

    auto r = tyvo({"scratchpads", "read", "42", "--project-id", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    // "Total lines: 1" comes from meta.totalLines as given, not from counting the content.
    const std::string expected =
        "ID: 42\nProject: 7\nName: big\nRevision: 4\nMode: full\nTotal lines: 1\nContent:\n" + content + "\n";
    EXPECT_TRUE(r.out == expected) << "text differs; sizes " << r.out.size() << " and " << expected.size();

    r = tyvo({"scratchpads", "read", "42", "--project-id", "7", "--json"});
    const std::string envelope = R"({"ok":true,"command":"scratchpads read","data":)" + data + "}\n";
    EXPECT_TRUE(r.out == envelope) << "JSON differs; sizes " << r.out.size() << " and " << envelope.size();
}

// Half a megabyte of body must appear whole between the detail lines and the comment section.
TEST_F(LargeReplies, TodoBodyAfterTheDetailLines) {
    std::string body;
    while (body.size() < 512 * 1024) body += "paragraph of the body\n";
    const std::string data =
        R"({"id":12,"scope":{"type":"todo"},"projectId":3,"todo":{"id":12,"projectId":3,"title":"t","body":)" +
        json_string(body) +
        R"(,"priority":"low","status":"open","completed":false,"commentCount":0,"tags":[],"blockerIds":[],)"
        R"("isBlocked":false,"unresolvedBlockerCount":0,"createdAt":"c","updatedAt":"u"},"comments":[)"
        R"({"id":1,"todoId":12,"createdByActorId":"a","createdByActorName":"Ann","updatedByActorId":"a",)"
        R"("updatedByActorName":"Ann","body":"ok","createdAt":"c","updatedAt":"u"}]})";
    // The route includes includeComments=true, so the reply is served only for a request that asks
    // for comments.
    app.route("GET", "/api/projects/3/todos/12?includeComments=true", ok(data));
    auto r = tyvo({"todos", "get", "12", "--project-id", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Empty tags print as '-', and each comment prints as actor name, comment id in brackets, then
    // body.
    const std::string expected =
        "ID: 12\nProject: 3\nTitle: t\nStatus: open\nPriority: low\nCompleted: no\nBlocked: no\nComments: 1\n"
        "Tags: -\nBody:\n" +
        body + "\nComment details:\n- Ann (1): ok\n";
    EXPECT_TRUE(r.out == expected) << "text differs; sizes " << r.out.size() << " and " << expected.size();
}

}  // namespace
}  // namespace tyvo::test
