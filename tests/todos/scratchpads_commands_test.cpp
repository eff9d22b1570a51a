/*
 * Tests the tyvo "scratchpads" subcommands against a fake local app. Each test routes a canned
 * reply for a method and target, runs the command, then checks the exit status, stdout, stderr and
 * the request that was sent. The reply builders (Pad, envelope, read_reply, list_reply,
 * change_reply) assemble the JSON the fake app returns, and the same strings predict the --json
 * output, which wraps the reply's data in an ok envelope. A route set once serves every later run
 * in the test that hits it, and routing the same target again replaces its reply, which the loops
 * rely on. clear_requests comes before any step that counts or inspects requests, so earlier runs
 * don't leak in.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/command_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tyvo::test {
namespace {

using Args = std::vector<std::string>;

// A scratchpad as the app sends it, members in declaration order: its text is also its output form.
struct Pad {
    // The defaults match the IDs in the routed paths (/api/projects/7/scratchpads/42) and kScope7,
    // so Pad{} is the scratchpad those requests ask for.
    std::int64_t id = 42;
    std::int64_t project_id = 7;
    std::string name = "notes";
    std::string content = "# Notes\nfirst\n";
    // Revision 4 shows up as the REV column of a default pad in list output.
    std::int64_t revision = 4;
    bool archived = false;
    // Raw JSON text, inserted unquoted; the empty array prints as "-" in the list table and leaves
    // out the Tags line in read output.
    std::string tags = "[]";

    // Doubled braces are literal braces for fmt. name and content pass through json_string, while
    // the numbers, the bool (formatted as true/false) and tags go in as they are. The updatedBy
    // and updatedAt members are the same for every pad.
    std::string json() const {
        return fmt::format(R"({{"id":{},"projectId":{},"name":{},"content":{},"revision":{},"archived":{},"tags":{},)"
                           R"("updatedByActorId":"actor","updatedByActorName":null,"updatedAt":"2024-05-06T07:08:09Z"}})",
                           id, project_id, json_string(name), json_string(content), revision, archived, tags);
    }
    // The list entry: the same without content.
    std::string entry_json() const {
        // Member order must stay as in json() minus content, because list --json output is
        // compared against entries built here.
        return fmt::format(R"({{"id":{},"projectId":{},"name":{},"revision":{},"archived":{},"tags":{},)"
                           R"("updatedByActorId":"actor","updatedByActorName":null,"updatedAt":"2024-05-06T07:08:09Z"}})",
                           id, project_id, json_string(name), revision, archived, tags);
    }
};

// The display name "Beta" and ID 7 are what the empty-list sentence quotes for this scope.
constexpr const char* kScope7 = R"({"type":"project","projectId":7,"projectName":"beta","projectDisplayName":"Beta"})";
// An unbounded full read of two lines with no hint member. Tests edit this exact text (inserting
// before the last brace, replacing "mode":"full"), so its spelling is relied on.
constexpr const char* kMeta =
    R"({"totalLines":2,"offset":0,"limit":null,"limitMode":"unbounded","hasMore":false,"nextOffset":null,)"
    R"("requestedMode":null,"effectiveMode":"full","mode":"full","sectionHeading":null})";

// The expected stdout of a --json success: for example, envelope("scratchpads list", X) gives
// {"ok":true,"command":"scratchpads list","data":X} and then a line feed.
std::string envelope(std::string_view command, const std::string& data) {
    return fmt::format(R"({{"ok":true,"command":"{}","data":{}}})", command, data) + "\n";
}

// The top-level id 42 and projectId 7 stay fixed whatever the pad holds, so a pad with other IDs
// shows which IDs the output lines take.
std::string read_reply(const Pad& pad, const std::string& meta = kMeta) {
    return R"({"id":42,"scope":)" + std::string(kScope7) + R"(,"projectId":7,"scratchpad":)" + pad.json() +
           R"(,"meta":)" + meta + "}";
}

using ScratchpadsRead = CommandTest;

// The human form prints header lines, then "Content:" and the content unchanged (CR LF, tab,
// quotes and non-ASCII intact) followed by one added line feed.
TEST_F(ScratchpadsRead, MetadataLinesThenTheContentByteForByte) {
    Pad pad{.content = "# Notes\r\n\tfirst \"line\"\n\nlast, no newline ✓", .tags = R"(["b","A"])"};
    const std::string meta =
        R"({"totalLines":4,"offset":0,"limit":2,"limitMode":"bounded","hasMore":true,"nextOffset":2,)"
        R"("requestedMode":"section","effectiveMode":"full","mode":"headings","sectionHeading":"## A","hint":"read on"})";
    // The meta is chosen so requestedMode, effectiveMode and mode all differ; only mode
    // ("headings") reaches the Mode line.
    app.route("GET", "/api/projects/7/scratchpads/42", ok(read_reply(pad, meta)));
    auto r = tyvo({"scratchpads", "read", "42", "--project-id", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Tags keep reply order with ", " between them (b, A is not sorted). limit, offset, nextOffset
    // and sectionHeading print nothing, while hasMore true adds "Has more: yes".
    EXPECT_EQ(r.out, "ID: 42\nProject: 7\nName: notes\nRevision: 4\nMode: headings\nTags: b, A\nTotal lines: 4\n"
                     "Has more: yes\nHint: read on\nContent:\n# Notes\r\n\tfirst \"line\"\n\nlast, no newline ✓\n");
    // false: a GET carries no body, so no content type header is expected.
    expect_command_headers(sent("GET", "/api/projects/7/scratchpads/42"), app.token(), false);

    r = tyvo({"scratchpads", "read", "42", "--project-id", "7", "--json"});
    // --json reproduces the reply byte for byte inside the envelope, including the hint member and
    // the meta member order.
    EXPECT_EQ(r.out, envelope("scratchpads read", read_reply(pad, meta)));

    // No tags, no more, no hint; a content ending in a line feed keeps it, an empty one leaves an empty last line.
    for (const std::string content : {"a\n", ""}) {
        app.route("GET", "/api/projects/7/scratchpads/42", ok(read_reply(Pad{.content = content})));
        r = tyvo({"scratchpads", "read", "42", "--project-id", "7"});
        // For "a\n" the output ends "Content:\na\n\n", and for "" it ends "Content:\n\n". With
        // tags "[]", hasMore false and no hint, the Tags, Has more and Hint lines are all absent.
        EXPECT_EQ(r.out, "ID: 42\nProject: 7\nName: notes\nRevision: 4\nMode: full\nTotal lines: 2\nContent:\n" +
                             content + "\n");
        r = tyvo({"scratchpads", "read", "42", "--project-id", "7", "--json"});
        // The three closing braces close meta, data and the envelope, so nothing was added after
        // sectionHeading.
        EXPECT_TRUE(r.out.ends_with(R"("sectionHeading":null}}})" "\n")) << r.out;  // no hint member
    }

    // An empty hint is still a hint line.
    std::string with_empty_hint = kMeta;
    // Inserting before the final brace yields ...,"sectionHeading":null,"hint":""}.
    with_empty_hint.insert(with_empty_hint.size() - 1, R"(,"hint":"")");
    app.route("GET", "/api/projects/7/scratchpads/42", ok(read_reply(Pad{.content = "x"}, with_empty_hint)));
    // The Hint line sits between Total lines and Content, and an empty hint still prints "Hint: "
    // with its trailing space.
    EXPECT_TRUE(tyvo({"scratchpads", "read", "42", "--project-id", "7"}).out.ends_with("Total lines: 2\nHint: \nContent:\nx\n"));
}

// The read query always lists mode, sectionHeading, offset and limit in that order, whatever order
// the flags came in. With no options the target has no "?" at all.
TEST_F(ScratchpadsRead, QueryPairsInTheirFixedOrder) {
    struct Case {
        Args options;
        std::string target;
    };
    // The second case shows the encoding: '#' becomes %23, a space becomes '+', '&' becomes %26,
    // and an offset of 0 is still sent.
    const Case cases[] = {
        {{}, "/api/projects/7/scratchpads/42"},
        {{"--limit", "10", "--section-heading", "## Plan & more", "--offset", "0", "--mode", "section"},
         "/api/projects/7/scratchpads/42?mode=section&sectionHeading=%23%23+Plan+%26+more&offset=0&limit=10"},
        {{"--mode", "headings"}, "/api/projects/7/scratchpads/42?mode=headings"},
        {{"--offset", "3", "--mode", "content"}, "/api/projects/7/scratchpads/42?mode=content&offset=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // Clearing first makes command_requests below see only this run.
        app.clear_requests();
        // The reply is routed on the exact target including its query, so the command must build
        // that string.
        app.route("GET", c.target, ok(read_reply(Pad{})));
        Args args = {"scratchpads", "read", "42", "--project-id", "7"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(tyvo(args).status, 0);
        auto requests = command_requests();
        // A read makes exactly one request.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, c.target);
    }
}

// Replies whose IDs differ from the request, replies that use scratchpadId, and refused replies.
TEST_F(ScratchpadsRead, RepliesThatDifferFromTheRequestAndRefusedOnes) {
    // The lines show the scratchpad's own IDs; the JSON keeps the reply's.
    Pad pad{.id = 5, .project_id = 6};
    // This reply carries scratchpadId instead of id and a scope holding only a type; both are
    // accepted.
    app.route("GET", "/api/projects/7/scratchpads/42",
              ok(R"({"scratchpadId":42,"scope":{"type":"project"},"projectId":7,"scratchpad":)" + pad.json() +
                 R"(,"meta":)" + kMeta + "}"));
    auto r = tyvo({"scratchpads", "read", "42", "--project-id", "7"});
    // The human lines take 5 and 6 from the nested scratchpad, not the reply's 42 and 7.
    EXPECT_TRUE(r.out.starts_with("ID: 5\nProject: 6\n")) << r.out;
    r = tyvo({"scratchpads", "read", "42", "--project-id", "7", "--json"});
    // In --json the scratchpadId member comes out renamed to "id" at the front of data.
    EXPECT_TRUE(r.out.starts_with(R"({"ok":true,"command":"scratchpads read","data":{"id":42,"scope":)")) << r.out;
    EXPECT_NE(r.out.find(R"(,"projectId":7,"scratchpad":{"id":5,"projectId":6,)"), std::string::npos) << r.out;

    // Sending both id and scratchpadId counts as the same field twice: exit 70, empty stdout, and
    // a duplicate-field parse error.
    app.route("GET", "/api/projects/7/scratchpads/42",
              ok(R"({"id":42,"scratchpadId":42,"scope":{"type":"project"},"projectId":7,"scratchpad":)" + pad.json() +
                 R"(,"meta":)" + kMeta + "}"));
    r = tyvo({"scratchpads", "read", "42", "--project-id", "7"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("failed to parse success envelope: duplicate field `id`"), std::string::npos) << r.err;

    std::string bad_mode = kMeta;
    // 13 is the length of "mode":"full". find matches only the mode member, because
    // effectiveMode's text has a capital M and no quote before "mode".
    bad_mode.replace(bad_mode.find(R"("mode":"full")"), 13, R"("mode":"Full")");
    app.route("GET", "/api/projects/7/scratchpads/42", ok(read_reply(Pad{}, bad_mode)));
    r = tyvo({"scratchpads", "read", "42", "--project-id", "7"});
    EXPECT_EQ(r.status, 70);
    // The mode values are case-sensitive, and the error lists the four accepted lower-case
    // variants.
    EXPECT_NE(r.err.find("unknown variant `Full`, expected one of `full`, `content`, `headings`, `section`"),
              std::string::npos)
        << r.err;

    // The route carries the query this command builds, so the app's 404 reaches the command.
    app.route("GET", "/api/projects/7/scratchpads/42?mode=section&sectionHeading=Nope",
              error(404, "not_found", "sectionHeading 'Nope' not found; mode is section"));
    r = tyvo({"scratchpads", "read", "42", "--project-id", "7", "--mode", "section", "--section-heading", "Nope"});
    // A not_found from the app exits 65, and the message is rephrased in flag terms:
    // sectionHeading becomes --section-heading and "mode is section" becomes --mode section.
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.err, "tyvo: scratchpads read: --section-heading 'Nope' not found; --mode section\n");
}

// ---- list ----

std::string list_reply(const std::vector<Pad>& pads, const std::string& paging, const std::string& scope = kScope7) {
    // paging must begin with a comma, since it is appended directly after the closing bracket of
    // the array; scope defaults to kScope7.
    std::string items;
    // A comma goes before every entry but the first, so an empty vector yields "scratchpads":[].
    for (const auto& p : pads) items.append(items.empty() ? "" : ",").append(p.entry_json());
    return R"({"scope":)" + scope + R"(,"scratchpads":[)" + items + "]" + paging + "}";
}

using ScratchpadsList = CommandTest;

// The table has tab-separated columns. The name prints raw even when it contains a tab, tags join
// with "," and no space, archived prints yes/no, and empty tags print "-". The footer counts the
// entries shown against totalCount (2 of 9), and "Limit clamped to 2." uses limit when
// limitClamped is true. offset, hasMore and nextOffset print nothing.
TEST_F(ScratchpadsList, TableAndJson) {
    Pad a{.id = 3, .name = "tab\tname", .revision = 11, .archived = true, .tags = R"(["a","b"])"};
    Pad b{.id = 1, .name = "plain"};
    // Content in an entry is skipped and printed nowhere.
    std::string with_content = list_reply(
        {a, b}, R"(,"totalCount":9,"offset":2,"limit":2,"limitClamped":true,"hasMore":true,"nextOffset":4)");
    // Puts "content":"secret" just before the second entry's name, giving
    // ..."projectId":7,"content":"secret","name":"plain"....
    with_content.insert(with_content.find(R"("name":"plain")"), R"("content":"secret",)");
    app.route("GET", "/api/projects/7/scratchpads", ok(with_content));
    auto r = tyvo({"scratchpads", "list", "--project-id", "7"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "ID\tREV\tARCHIVED\tTAGS\tNAME\n"
              "3\t11\tyes\ta,b\ttab\tname\n"
              "1\t4\tno\t-\tplain\n"
              "Showing 2 of 9 scratchpads.\n"
              "Limit clamped to 2.\n");
    expect_command_headers(sent("GET", "/api/projects/7/scratchpads"), app.token(), false);

    r = tyvo({"scratchpads", "list", "--project-id", "7", "--json"});
    // The expected entries are built without content, so the --json output shows the member was
    // dropped rather than passed through.
    EXPECT_EQ(r.out, envelope("scratchpads list",
                              list_reply({a, b}, R"(,"totalCount":9,"offset":2,"limit":2,"limitClamped":true,)"
                                                 R"("hasMore":true,"nextOffset":4)")));
    EXPECT_EQ(r.out.find("secret"), std::string::npos);

    // This reply leaves out limitClamped and nextOffset: the table then has no clamp line.
    app.route("GET", "/api/projects/7/scratchpads",
              ok(list_reply({b}, R"(,"totalCount":1,"offset":0,"limit":20,"hasMore":false)")));
    EXPECT_EQ(tyvo({"scratchpads", "list", "--project-id", "7"}).out,
              "ID\tREV\tARCHIVED\tTAGS\tNAME\n1\t4\tno\t-\tplain\nShowing 1 of 1 scratchpads.\n");
    // --json fills in the missing members as limitClamped false and nextOffset null, in fixed
    // positions after limit and hasMore.
    EXPECT_TRUE(tyvo({"scratchpads", "list", "--project-id", "7", "--json"})
                    .out.ends_with(R"(,"totalCount":1,"offset":0,"limit":20,"limitClamped":false,"hasMore":false,"nextOffset":null}})"
                                   "\n"));
}

// The list query always runs tags, query, includeArchived, offset, limit. Repeated --tag values
// join with a comma (%2C) in the order given, with spaces as '+'. An empty --query is still sent
// as "query=", --include-archived is sent as true, and "a&b" becomes a%26b.
TEST_F(ScratchpadsList, QueryPairsAndEmptyPages) {
    struct Case {
        Args options;
        std::string target;
    };
    const Case cases[] = {
        {{"--limit", "5", "--offset", "0", "--include-archived", "--query", "", "--tag", "B b", "--tag", "a"},
         "/api/projects/7/scratchpads?tags=B+b%2Ca&query=&includeArchived=true&offset=0&limit=5"},
        {{"--query", "a&b"}, "/api/projects/7/scratchpads?query=a%26b"},
    };
    for (const auto& c : cases) {
        app.clear_requests();
        // The paging in this reply doesn't matter here; only the target and exit status are
        // checked.
        app.route("GET", c.target, ok(list_reply({}, R"(,"totalCount":0,"offset":0,"limit":5,"hasMore":false)")));
        Args args = {"scratchpads", "list", "--project-id", "7"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(tyvo(args).status, 0) << c.target;
        auto requests = command_requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, c.target);
    }

    struct Empty {
        std::string scope;
        std::string extra;
        std::string text;
    };
    // An empty page replaces the table and Showing line with one sentence, even though totalCount
    // is 3 (offset 5 is past the end). A display name prints quoted with the ID in parentheses. A
    // blank display name falls back to the bare ID even when projectName is present. The scope's
    // projectId (8) wins over --project-id, and the clamp line still follows the sentence.
    const Empty empties[] = {
        {kScope7, "", "No scratchpads in project \"Beta\" (7)."},
        {R"({"type":"project","projectId":8,"projectDisplayName":" ","projectName":"beta"})", "",
         "No scratchpads in project 8."},
        // Without a project in the scope the command line's project is named.
        {R"({"type":"project"})", "", "No scratchpads in project 7."},
        {kScope7, R"(,"limitClamped":true)", "No scratchpads in project \"Beta\" (7).\nLimit clamped to 5."},
    };
    for (const auto& e : empties) {
        app.route("GET", "/api/projects/7/scratchpads",
                  ok(list_reply({}, R"(,"totalCount":3,"offset":5,"limit":5,"hasMore":false)" + e.extra, e.scope)));
        auto r = tyvo({"scratchpads", "list", "--project-id", "7"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, e.text + "\n");
    }
    // limitClamped null is refused rather than read as absent: exit 70 with a JSON error naming
    // the command.
    app.route("GET", "/api/projects/7/scratchpads",
              ok(list_reply({}, R"(,"totalCount":0,"offset":0,"limit":5,"hasMore":false,"limitClamped":null)")));
    auto r = tyvo({"scratchpads", "list", "--project-id", "7", "--json"});
    EXPECT_EQ(r.status, 70);
    EXPECT_TRUE(r.err.ends_with(R"(","command":"scratchpads list"}})" "\n")) << r.err;
}

// ---- create, update, append, rename, delete ----

std::string change_reply(const Pad& pad, bool changed = true, const std::string& id_key = "id") {
    // fmt prints changed as true/false. id_key lets a test send scratchpadId and then check that
    // --json renames it to id.
    return fmt::format(R"({{"{}":{},"projectId":{},"changed":{},"scratchpad":{}}})", id_key, pad.id, pad.project_id,
                       changed, pad.json());
}

using ScratchpadsWrite = CommandTest;

// Request bodies list name, content, tags, expectedRevision in that order, whatever the flag
// order, and only the members whose flags were given. Empty strings are still sent, repeated tags
// keep their order and duplicates, and spaces in the name are kept.
TEST_F(ScratchpadsWrite, RequestBodiesInTheirFixedOrder) {
    const Pad pad{};
    // These three routes serve every case below, since only requests are cleared between runs.
    app.route("POST", "/api/projects/7/scratchpads", ok(change_reply(pad)));
    app.route("PUT", "/api/projects/7/scratchpads/42", ok(change_reply(pad)));
    app.route("POST", "/api/projects/7/scratchpads/42/append", ok(change_reply(pad)));
    struct Case {
        Args args;
        std::string method, target, body;
    };
    const Case cases[] = {
        {{"create", "--project-id", "7", "--name", "n", "--content", "c"}, "POST", "/api/projects/7/scratchpads",
         R"({"name":"n","content":"c"})"},
        {{"create", "--tag", "a", "--tag", "b", "--name", " N ", "--project-id", "7", "--content", "", "--tag", "a"},
         "POST", "/api/projects/7/scratchpads", R"({"name":" N ","content":"","tags":["a","b","a"]})"},
        {{"update", "42", "--project-id", "7", "--expected-revision", "3", "--tag", "x"}, "PUT",
         "/api/projects/7/scratchpads/42", R"({"tags":["x"],"expectedRevision":3})"},
        {{"update", "42", "--project-id", "7", "--expected-revision", "3", "--name", "m"}, "PUT",
         "/api/projects/7/scratchpads/42", R"({"name":"m","expectedRevision":3})"},
        {{"update", "42", "--project-id", "7", "--expected-revision", "3", "--content", ""}, "PUT",
         "/api/projects/7/scratchpads/42", R"({"content":"","expectedRevision":3})"},
        {{"update", "42", "--tag", "t", "--content", "c\"\\\x01é", "--name", "m", "--project-id", "7",
          "--expected-revision", "9"},
         "PUT", "/api/projects/7/scratchpads/42",
         R"({"name":"m","content":"c\"\\\u0001é","tags":["t"],"expectedRevision":9})"},
        {{"append", "42", "--project-id", "7", "--content", "abc", "--expected-revision", "4"}, "POST",
         "/api/projects/7/scratchpads/42/append", R"({"content":"abc","expectedRevision":4})"},
        {{"append", "42", "--project-id", "7", "--content", "", "--expected-revision", "4"}, "POST",
         "/api/projects/7/scratchpads/42/append", R"({"content":"","expectedRevision":4})"},
        {{"append", "42", "--project-id", "7", "--content", "abc", "--expected-revision", "4", "--newline"}, "POST",
         "/api/projects/7/scratchpads/42/append", R"({"content":"\nabc","expectedRevision":4})"},
        {{"append", "42", "--project-id", "7", "--content", "\nabc", "--expected-revision", "4", "--newline"}, "POST",
         "/api/projects/7/scratchpads/42/append", R"({"content":"\nabc","expectedRevision":4})"},
        {{"append", "42", "--project-id", "7", "--content", "\r\nabc", "--expected-revision", "4", "--newline"}, "POST",
         "/api/projects/7/scratchpads/42/append", R"({"content":"\n\r\nabc","expectedRevision":4})"},
        {{"append", "42", "--project-id", "7", "--content", "", "--expected-revision", "4", "--newline"}, "POST",
         "/api/projects/7/scratchpads/42/append", R"({"content":"\n","expectedRevision":4})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        app.clear_requests();
        Args args = {"scratchpads"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tyvo(args);
        EXPECT_EQ(r.status, 0) << r.err;
        auto request = sent(c.method, c.target);
        // true: these commands send a body, so a content type is expected.
        expect_command_headers(request, app.token(), true);
        EXPECT_EQ(request.body, c.body);
    }
}

// --content-file reads a file, or standard input when given "-". Invalid UTF-8 fails before any
// request is sent.
TEST_F(ScratchpadsWrite, ContentFromAFileOrStandardInput) {
    TempDir dir("tyvo-pad-content");
    const auto file = dir.write_file("c.md", "line\n");
    app.route("POST", "/api/projects/7/scratchpads", ok(change_reply(Pad{})));
    app.route("POST", "/api/projects/7/scratchpads/42/append", ok(change_reply(Pad{})));
    EXPECT_EQ(tyvo({"scratchpads", "create", "--project-id", "7", "--name", "n", "--content-file", file.string()}).status, 0);
    EXPECT_EQ(sent("POST", "/api/projects/7/scratchpads").body, R"({"name":"n","content":"line\n"})");

    RunOptions options;
    options.stdin_text = "tail";
    auto r = run_against(app,
                         {"scratchpads", "append", "42", "--project-id", "7", "--content-file", "-", "--expected-revision",
                          "4", "--newline"},
                         options);
    EXPECT_EQ(r.status, 0) << r.err;
    // --newline applies to content read from a file or stdin too: "tail" becomes "\ntail".
    EXPECT_EQ(sent("POST", "/api/projects/7/scratchpads/42/append").body, R"({"content":"\ntail","expectedRevision":4})");

    app.clear_requests();
    options.stdin_text = std::string("\xFF");
    r = run_against(app,
                    {"scratchpads", "append", "42", "--project-id", "7", "--content-file", "-", "--expected-revision",
                     "4", "--json"},
                    options);
    // Invalid UTF-8 on stdin exits 74 with code input_error, and the error comes as JSON because
    // of --json.
    EXPECT_EQ(r.status, 74);
    EXPECT_EQ(r.err, R"({"ok":false,"error":{"code":"input_error","message":"failed to read --content-file from stdin: )"
                     R"(stream did not contain valid UTF-8","command":"scratchpads append"}})" "\n");
    const auto latin1 = dir.write_file("latin1.txt", "caf\xE9");
    r = tyvo({"scratchpads", "update", "42", "--project-id", "7", "--expected-revision", "4", "--content-file",
              latin1.string()});
    // Invalid UTF-8 in a named file exits 66 instead, and the message includes the path.
    EXPECT_EQ(r.status, 66);
    EXPECT_EQ(r.err, "tyvo: scratchpads update: failed to read --content-file file " + latin1.string() +
                         ": stream did not contain valid UTF-8\n");
    // Requests were cleared after the append that succeeded, so this proves both failing runs sent
    // nothing.
    EXPECT_TRUE(app.requests().empty());
}

// The create, update and append sentences take the ID, project and revision from the reply (43, 8,
// 12), not from the request's 42 and 7. changed false yields the same sentence for these three
// commands.
TEST_F(ScratchpadsWrite, SentencesComeFromTheReply) {
    const Pad pad{.id = 43, .project_id = 8, .revision = 12};
    struct Case {
        Args args;
        std::string method, target, command, sentence, unchanged_sentence;
    };
    const Case cases[] = {
        {{"create", "--project-id", "7", "--name", "n", "--content", "c"}, "POST", "/api/projects/7/scratchpads",
         "scratchpads create", "Created scratchpad 43 in project 8 at revision 12.",
         "Created scratchpad 43 in project 8 at revision 12."},
        {{"update", "42", "--project-id", "7", "--expected-revision", "3", "--name", "m"}, "PUT",
         "/api/projects/7/scratchpads/42", "scratchpads update", "Updated scratchpad 43 in project 8 at revision 12.",
         "Updated scratchpad 43 in project 8 at revision 12."},
        {{"append", "42", "--project-id", "7", "--content", "c", "--expected-revision", "3"}, "POST",
         "/api/projects/7/scratchpads/42/append", "scratchpads append",
         "Appended to scratchpad 43 in project 8 at revision 12.",
         "Appended to scratchpad 43 in project 8 at revision 12."},
    };
    for (const auto& c : cases) {
        for (bool changed : {true, false}) {
            SCOPED_TRACE(c.command + (changed ? " changed" : " unchanged"));
            // The reply uses scratchpadId, while the --json expectation below uses id, so the key
            // is renamed in output.
            app.route(c.method, c.target, ok(change_reply(pad, changed, "scratchpadId")));
            Args args = {"scratchpads"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            auto r = tyvo(args);
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, (changed ? c.sentence : c.unchanged_sentence) + "\n");
            args.push_back("--json");
            r = tyvo(args);
            EXPECT_EQ(r.out, envelope(c.command, change_reply(pad, changed)));
        }
        // A reply without changed is a protocol error: exit 70, and stderr names the command
        // before the parse failure.
        app.route(c.method, c.target,
                  ok(R"({"id":43,"projectId":8,"scratchpad":)" + pad.json() + "}"));
        Args args = {"scratchpads"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = tyvo(args);
        EXPECT_EQ(r.status, 70);
        EXPECT_TRUE(r.err.starts_with("tyvo: " + c.command + ": Tyvo local API protocol error: failed to parse success "
                                      "envelope: missing field `changed`"))
            << r.err;
    }
}

// Both 409 conflict and 412 precondition_failed exit 65 with nothing on stdout. The human error is
// "tyvo: <command>: <message>", and the JSON error keeps the app's code and message and adds the
// command.
TEST_F(ScratchpadsWrite, RevisionConflictIsTheAppsError) {
    app.route("POST", "/api/projects/7/scratchpads/42/append",
              error(409, "conflict", "expected revision 3 but scratchpad 42 is at revision 4"));
    auto r = tyvo({"scratchpads", "append", "42", "--project-id", "7", "--content", "c", "--expected-revision", "3"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tyvo: scratchpads append: expected revision 3 but scratchpad 42 is at revision 4\n");
    app.route("PUT", "/api/projects/7/scratchpads/42", error(412, "precondition_failed", "stale revision"));
    r = tyvo({"scratchpads", "update", "42", "--project-id", "7", "--expected-revision", "3", "--name", "n", "--json"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.err, R"({"ok":false,"error":{"code":"precondition_failed","message":"stale revision","command":"scratchpads update"}})"
                     "\n");
}

using ScratchpadsRenameDelete = CommandTest;

// The name goes into the body exactly as typed: spaces are kept, the tab becomes \t and the quotes
// are escaped. The sentence "Renamed ..." prints even when changed is false, using the reply's IDs
// and the scratchpad revision. oldName and newName are not printed.
TEST_F(ScratchpadsRenameDelete, RenameSendsTheNameAsTyped) {
    const Pad pad{.id = 43, .project_id = 8, .name = " New ", .revision = 5};
    const std::string reply = R"({"scratchpadId":43,"projectId":8,"oldName":"old \"x\"","newName":" New ","changed":false,"scratchpad":)" +
                              pad.json() + "}";
    app.route("POST", "/api/projects/7/scratchpads/42/rename", ok(reply));
    auto r = tyvo({"scratchpads", "rename", "42", "--project-id", "7", "--name", " New\t\"q\" ", "--expected-revision", "4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Renamed scratchpad 43 in project 8 at revision 5.\n");
    auto request = sent("POST", "/api/projects/7/scratchpads/42/rename");
    expect_command_headers(request, app.token(), true);
    EXPECT_EQ(request.body, R"({"name":" New\t\"q\" ","expectedRevision":4})");

    r = tyvo({"scratchpads", "rename", "42", "--project-id", "7", "--name", "n", "--expected-revision", "4", "--json"});
    // --json keeps oldName and newName as they came and renames scratchpadId to id.
    EXPECT_EQ(r.out, envelope("scratchpads rename",
                              R"({"id":43,"projectId":8,"oldName":"old \"x\"","newName":" New ","changed":false,"scratchpad":)" +
                                  pad.json() + "}"));

    app.route("POST", "/api/projects/7/scratchpads/42/rename",
              ok(R"({"id":43,"projectId":8,"oldName":"a","changed":true,"scratchpad":)" + pad.json() + "}"));
    // newName is required: a reply without it exits 70.
    r = tyvo({"scratchpads", "rename", "42", "--project-id", "7", "--name", "n", "--expected-revision", "4"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("missing field `newName`"), std::string::npos) << r.err;
}

// A DELETE sends {"expectedRevision":4} as a body with a content type. --confirm and --force are
// both accepted. deleted false gets the "was not deleted" sentence, and scratchpadId becomes id in
// --json.
TEST_F(ScratchpadsRenameDelete, DeleteCarriesABodyAndSaysWhetherItHappened) {
    struct Case {
        std::string data, sentence, json_data;
    };
    const Case cases[] = {
        {R"({"id":43,"projectId":8,"deleted":true})", "Deleted scratchpad 43 in project 8.",
         R"({"id":43,"projectId":8,"deleted":true})"},
        {R"({"scratchpadId":43,"projectId":8,"deleted":false})", "Scratchpad 43 in project 8 was not deleted.",
         R"({"id":43,"projectId":8,"deleted":false})"},
    };
    for (const auto& c : cases) {
        app.clear_requests();
        app.route("DELETE", "/api/projects/7/scratchpads/42", ok(c.data));
        for (const char* confirm : {"--confirm", "--force"}) {
            auto r = tyvo({"scratchpads", "delete", "42", "--project-id", "7", "--expected-revision", "4", confirm});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, c.sentence + "\n");
        }
        // Requests were cleared at the top of the case, so this covers the --confirm run and the
        // --force run.
        for (const auto& request : app.requests_to("DELETE", "/api/projects/7/scratchpads/42")) {
            expect_command_headers(request, app.token(), true);
            EXPECT_EQ(request.body, R"({"expectedRevision":4})");
        }
        auto r = tyvo({"scratchpads", "delete", "42", "--project-id", "7", "--expected-revision", "4", "--confirm", "--json"});
        EXPECT_EQ(r.out, envelope("scratchpads delete", c.json_data));
    }
    // A reply without deleted exits 70.
    app.route("DELETE", "/api/projects/7/scratchpads/42", ok(R"({"id":43,"projectId":8})"));
    auto r = tyvo({"scratchpads", "delete", "42", "--project-id", "7", "--expected-revision", "4", "--confirm"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("missing field `deleted`"), std::string::npos) << r.err;

    app.clear_requests();
    // Without --confirm or --force the command exits 64 and sends nothing.
    r = tyvo({"scratchpads", "delete", "42", "--project-id", "7", "--expected-revision", "4"});
    EXPECT_EQ(r.status, 64);
    EXPECT_TRUE(app.requests().empty());
}

// ---- archive and unarchive ----

using ScratchpadsArchive = CommandTest;

// Eight cases yield six distinct sentences. When the reply's archived state matches the action,
// changed picks between "Archived"/"Unarchived" and "already archived"/"already active". When it
// doesn't match, the sentence only reports "archived: yes" or "archived: no", whatever changed
// says.
TEST_F(ScratchpadsArchive, SixSentencesByActionAndReply) {
    const Pad pad{.id = 43, .project_id = 8};
    struct Case {
        const char* action;
        bool changed, archived;
        std::string sentence;
    };
    const Case cases[] = {
        {"archive", true, true, "Archived scratchpad 43 in project 8."},
        {"archive", false, true, "Scratchpad 43 in project 8 was already archived."},
        {"archive", true, false, "Scratchpad 43 in project 8 archived: no."},
        {"archive", false, false, "Scratchpad 43 in project 8 archived: no."},
        {"unarchive", true, false, "Unarchived scratchpad 43 in project 8."},
        {"unarchive", false, false, "Scratchpad 43 in project 8 was already active."},
        {"unarchive", true, true, "Scratchpad 43 in project 8 archived: yes."},
        {"unarchive", false, true, "Scratchpad 43 in project 8 archived: yes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        app.clear_requests();
        // The action word doubles as the last path segment.
        const std::string target = std::string("/api/projects/7/scratchpads/42/") + c.action;
        const std::string data = fmt::format(R"({{"id":43,"projectId":8,"changed":{},"archived":{},"scratchpad":{}}})",
                                             c.changed, c.archived, pad.json());
        app.route("POST", target, ok(data));
        auto r = tyvo({"scratchpads", c.action, "42", "--project-id", "7"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.sentence + "\n");
        // No body, so no content type.
        expect_command_headers(sent("POST", target), app.token(), false);
        r = tyvo({"scratchpads", c.action, "42", "--project-id", "7", "--json"});
        EXPECT_EQ(r.out, envelope(std::string("scratchpads ") + c.action, data));
    }
}

// unarchive accepts scratchpadId and reports it as id in --json. An archive reply without archived
// exits 70 with a JSON error naming the command. A 404 exits 65 and passes the app's message
// through.
TEST_F(ScratchpadsArchive, AliasAndRefusedReplies) {
    const Pad pad{};
    app.route("POST", "/api/projects/7/scratchpads/42/unarchive",
              ok(R"({"scratchpadId":42,"projectId":7,"changed":true,"archived":false,"scratchpad":)" + pad.json() + "}"));
    auto r = tyvo({"scratchpads", "unarchive", "42", "--project-id", "7", "--json"});
    EXPECT_EQ(r.out, envelope("scratchpads unarchive",
                              R"({"id":42,"projectId":7,"changed":true,"archived":false,"scratchpad":)" + pad.json() + "}"));

    app.route("POST", "/api/projects/7/scratchpads/42/archive",
              ok(R"({"id":42,"projectId":7,"changed":true,"scratchpad":)" + pad.json() + "}"));
    r = tyvo({"scratchpads", "archive", "42", "--project-id", "7", "--json"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("missing field `archived`"), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with(R"(","command":"scratchpads archive"}})" "\n")) << r.err;

    app.route("POST", "/api/projects/7/scratchpads/42/archive", error(404, "not_found", "scratchpad 42 not found"));
    r = tyvo({"scratchpads", "archive", "42", "--project-id", "7"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.err, "tyvo: scratchpads archive: scratchpad 42 not found\n");
}

// A plain TEST without the fixture: with an empty app data directory there is no app to reach.
// Each of the nine subcommands exits 69 with an app_not_running JSON error naming the full
// command, and stdout stays empty.
TEST(ScratchpadsCommands, ConnectFailureIsLabelledWithTheCommandAndSendsNothing) {
    TempDir empty("tyvo-no-app");
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"list", "--project-id", "1"}, "scratchpads list"},
        {{"read", "1", "--project-id", "1"}, "scratchpads read"},
        {{"create", "--project-id", "1", "--name", "n", "--content", "c"}, "scratchpads create"},
        {{"update", "1", "--project-id", "1", "--expected-revision", "1", "--name", "n"}, "scratchpads update"},
        {{"append", "1", "--project-id", "1", "--content", "c", "--expected-revision", "1"}, "scratchpads append"},
        {{"rename", "1", "--project-id", "1", "--name", "n", "--expected-revision", "1"}, "scratchpads rename"},
        {{"delete", "1", "--project-id", "1", "--expected-revision", "1", "--confirm"}, "scratchpads delete"},
        {{"archive", "1", "--project-id", "1"}, "scratchpads archive"},
        {{"unarchive", "1", "--project-id", "1"}, "scratchpads unarchive"},
    };
    for (const auto& [words, name] : cases) {
        // --app-data-dir and --json come before "scratchpads", so these global options precede the
        // subcommand words.
        Args args = {"--app-data-dir", empty.path().string(), "--json", "scratchpads"};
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
