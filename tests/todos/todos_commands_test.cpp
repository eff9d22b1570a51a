#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "support/command_fixture.hpp"
#include "support/temp_dir.hpp"

namespace tyvo::test {
namespace {

using Args = std::vector<std::string>;

// A todo as the app sends it, members in declaration order: its text is also its output form.
struct Todo {
    std::int64_t id = 12;
    std::int64_t project_id = 3;
    std::string title = "Write docs";
    std::string body = "";
    std::string priority = "high";
    std::string status = "open";
    bool completed = false;
    std::int64_t comment_count = 2;
    // Raw JSON text inserted verbatim, unlike the string members, which go through json_string.
    std::string tags = R"(["docs"])";
    bool is_blocked = false;

    // Doubled braces are literal braces for fmt, and bools format as true and false. Members not
    // held in the struct are fixed: lockedBy and completedAt are null, blockerIds is empty,
    // unresolvedBlockerCount is 0, and the timestamps are constant.
    std::string json() const {
        return fmt::format(
            R"({{"id":{},"projectId":{},"title":{},"body":{},"priority":{},"status":{},"completed":{},"lockedBy":null,)"
            R"("commentCount":{},"tags":{},"blockerIds":[],"isBlocked":{},"unresolvedBlockerCount":0,)"
            R"("createdAt":"2024-01-02T03:04:05Z","completedAt":null,"updatedAt":"2024-01-03T00:00:00Z"}})",
            id, project_id, json_string(title), json_string(body), json_string(priority), json_string(status), completed,
            comment_count, tags, is_blocked);
    }
};

// A project scope carrying both names, so text output has a display name to show.
constexpr const char* kScope3 = R"({"type":"project","projectId":3,"projectName":"alpha","projectDisplayName":"Alpha"})";

std::string list_reply(const std::vector<Todo>& todos, const std::string& paging, const std::string& scope = kScope3) {
    std::string items;
    for (const auto& t : todos) items.append(items.empty() ? "" : ",").append(t.json());
    return R"({"scope":)" + scope + R"(,"todos":[)" + items + "]" + paging + "}";
}

// The --json success envelope: data is inserted unchanged, followed by exactly one newline.
std::string envelope(std::string_view command, const std::string& data) {
    return fmt::format(R"({{"ok":true,"command":"{}","data":{}}})", command, data) + "\n";
}

using TodosList = CommandTest;

TEST_F(TodosList, TableInReplyOrderAndTheJsonEnvelope) {
    // A tab in the title and a negative comment count are printed unaltered. Rows follow the
    // reply's order (4 before 2) rather than being sorted by ID.
    Todo blocked{.id = 4, .title = "tab\there", .priority = "low", .status = "in_progress", .comment_count = -1,
                 .is_blocked = true};
    Todo plain{.id = 2, .title = "Ünïcode \"q\""};
    app.route("GET", "/api/projects/3/todos",
              ok(list_reply({blocked, plain},
                            R"(,"totalCount":57,"offset":0,"limit":100,"limitClamped":true,"hasMore":true,"nextOffset":2)")));
    auto r = tyvo({"todos", "list", "--project-id", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Showing compares the rows on this page (2) with totalCount (57). The clamp line prints the
    // reply's limit because limitClamped is true.
    EXPECT_EQ(r.out,
              "ID\tSTATUS\tPRIORITY\tBLOCKED\tCOMMENTS\tTITLE\n"
              "4\tin_progress\tlow\tyes\t-1\ttab\there\n"
              "2\topen\thigh\tno\t2\tÜnïcode \"q\"\n"
              "Showing 2 of 57 todos.\n"
              "Limit clamped to 100.\n");
    EXPECT_EQ(r.err, "");
    // Exactly one GET is made, carrying the expected headers.
    expect_command_headers(sent("GET", "/api/projects/3/todos"), app.token(), false);
    EXPECT_EQ(command_requests().size(), 1u);

    r = tyvo({"todos", "list", "--project-id", "3", "--json"});
    EXPECT_EQ(r.status, 0);
    // The JSON data is the reply rewritten member for member, so it equals the text the route
    // served.
    EXPECT_EQ(r.out, envelope("todos list", R"({"scope":)" + std::string(kScope3) + R"(,"todos":[)" + blocked.json() +
                                                "," + plain.json() +
                                                R"(],"totalCount":57,"offset":0,"limit":100,"limitClamped":true,)"
                                                R"("hasMore":true,"nextOffset":2})"));

    // Without limitClamped and nextOffset: no clamp line, false and null in JSON.
    app.route("GET", "/api/projects/3/todos",
              ok(list_reply({plain}, R"(,"totalCount":1,"offset":0,"limit":20,"hasMore":false)")));
    // With limitClamped absent, no clamp line is printed.
    r = tyvo({"todos", "list", "--project-id", "3"});
    EXPECT_EQ(r.out, "ID\tSTATUS\tPRIORITY\tBLOCKED\tCOMMENTS\tTITLE\n2\topen\thigh\tno\t2\tÜnïcode \"q\"\n"
                     "Showing 1 of 1 todos.\n");
    r = tyvo({"todos", "list", "--project-id", "3", "--json"});
    EXPECT_TRUE(r.out.ends_with(R"(],"totalCount":1,"offset":0,"limit":20,"limitClamped":false,"hasMore":false,"nextOffset":null}})"
                                "\n"))
        << r.out;
}

TEST_F(TodosList, QueryPairsStandInTheirFixedOrder) {
    // An empty list reply; only the request target matters in this test.
    const std::string reply = list_reply({}, R"(,"totalCount":0,"offset":0,"limit":5,"hasMore":false)");
    struct Case {
        Args options;
        std::string target;
    };
    // Pairs always follow the order completed, status, isBlocked, priority, query, tags, sort,
    // offset, limit, whatever the command-line order. Values are form-encoded: & becomes %26, =
    // becomes %3D and a space becomes +. Repeated --tag values join with an encoded comma in the
    // given order, duplicates kept. An empty query and offset 0 are still sent.
    const Case cases[] = {
        {{"--is-blocked", "true", "--completed", "false"}, "/api/projects/3/todos?completed=false&isBlocked=true"},
        {{"--limit", "5", "--sort", "created-desc", "--tag", "b", "--tag", "a c", "--query", "x&y=z", "--priority",
          "low", "--status", "in_progress", "--offset", "0", "--completed", "true", "--is-blocked", "false"},
         "/api/projects/3/todos?completed=true&status=in_progress&isBlocked=false&priority=low&query=x%26y%3Dz"
         "&tags=b%2Ca+c&sort=created-desc&offset=0&limit=5"},
        {{"--query", ""}, "/api/projects/3/todos?query="},
        {{"--tag", "B", "--tag", "a", "--tag", "B"}, "/api/projects/3/todos?tags=B%2Ca%2CB"},
        {{"--offset", "0"}, "/api/projects/3/todos?offset=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        app.clear_requests();
        app.route("GET", c.target, ok(reply));
        Args args = {"todos", "list", "--project-id", "3"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        auto r = tyvo(args);
        EXPECT_EQ(r.status, 0) << r.err;
        auto requests = command_requests();
        // Exactly one request per run; a GET carries no body.
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].target, c.target);
        EXPECT_EQ(requests[0].body, "");
    }
}

TEST_F(TodosList, EmptyListsSpeakOfTheReplysScope) {
    struct Case {
        std::string scope;
        std::string paging;
        std::string text;
    };
    // The sentence uses the reply's scope. It shows the display name when that is not blank, else
    // projectName, else only the ID. The reply names project 3 although the command asked for 9,
    // and an all_projects scope gives the plain sentence.
    const Case cases[] = {
        {kScope3, "", "No todos in project \"Alpha\" (3)."},
        {R"({"type":"project","projectId":3,"projectName":"alpha","projectDisplayName":"  "})", "",
         "No todos in project 3."},
        {R"({"type":"project","projectId":3,"projectName":"alpha"})", "", "No todos in project \"alpha\" (3)."},
        // The command line's project is not used in its place.
        {R"({"type":"all_projects"})", "", "No todos."},
        {kScope3, R"(,"limitClamped":true,"limit":100)", "No todos in project \"Alpha\" (3).\nLimit clamped to 100."},
        // An empty page says so even when the total is higher.
        {kScope3, R"(,"totalCount":40,"offset":60)", "No todos in project \"Alpha\" (3)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Default paging for cases that give none.
        std::string paging = R"(,"totalCount":0,"offset":0,"limit":20,"hasMore":false)";
        // A case's paging is completed with whichever defaults it lacks. The search for limit
        // followed by a quote keeps limitClamped from counting as limit. For example,
        // ,"limitClamped":true,"limit":100 gets only ,"totalCount":0,"offset":0 added.
        if (!c.paging.empty()) {
            paging = R"(,"hasMore":false)" + c.paging;
            if (c.paging.find("totalCount") == std::string::npos) paging += R"(,"totalCount":0,"offset":0)";
            if (c.paging.find("limit\"") == std::string::npos) paging += R"(,"limit":20)";
        }
        app.route("GET", "/api/projects/9/todos", ok(list_reply({}, paging, c.scope)));
        auto r = tyvo({"todos", "list", "--project-id", "9"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.text + "\n");
    }
    app.route("GET", "/api/projects/9/todos",
              ok(list_reply({}, R"(,"totalCount":0,"offset":0,"limit":20,"hasMore":false)", R"({"type":"all_projects"})")));
    // In JSON, the all_projects scope has its three absent members written as null.
    EXPECT_EQ(tyvo({"todos", "list", "--project-id", "9", "--json"}).out,
              envelope("todos list", R"({"scope":{"type":"all_projects","projectId":null,"projectName":null,)"
                                     R"("projectDisplayName":null},"todos":[],"totalCount":0,"offset":0,"limit":20,)"
                                     R"("limitClamped":false,"hasMore":false,"nextOffset":null})"));
}

TEST_F(TodosList, RefusedRepliesAndAppErrors) {
    // This reply lacks hasMore, so the success envelope fails to parse. The run exits 70 with
    // nothing on stdout, and the message names the field and where it failed.
    app.route("GET", "/api/projects/3/todos", ok(list_reply({}, R"(,"totalCount":0,"offset":0,"limit":20)")));
    auto r = tyvo({"todos", "list", "--project-id", "3"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("tyvo: todos list: Tyvo local API protocol error: failed to parse success envelope: "
                                  "missing field `hasMore` at line 1 column "))
        << r.err;

    std::string no_title = Todo{}.json();
    no_title.erase(no_title.find(R"("title")"), std::string(R"("title":"Write docs",)").size());
    app.route("GET", "/api/projects/3/todos",
              ok(R"({"scope":{"type":"project"},"todos":[)" + no_title + R"(],"totalCount":1,"offset":0,"limit":1,"hasMore":false})"));
    r = tyvo({"todos", "list", "--project-id", "3", "--json"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("missing field `title`"), std::string::npos) << r.err;
    // With --json, the parse failure goes to stderr as a JSON error object that ends with the
    // command name.
    EXPECT_TRUE(r.err.ends_with(R"(","command":"todos list"}})" "\n")) << r.err;

    // A not_found error exits 65. Its code is kept, but its message is rewritten so that projectId
    // reads as project ID.
    app.route("GET", "/api/projects/3/todos", error(404, "not_found", "projectId 3 was not found"));
    r = tyvo({"todos", "list", "--project-id", "3", "--json"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, R"({"ok":false,"error":{"code":"not_found","message":"project ID 3 was not found","command":"todos list"}})"
                     "\n");
    // Other app errors exit 70, with the app's message passed through unchanged.
    app.route("GET", "/api/projects/3/todos", error(500, "internal", "boom"));
    r = tyvo({"todos", "list", "--project-id", "3"});
    EXPECT_EQ(r.status, 70);
    EXPECT_EQ(r.err, "tyvo: todos list: boom\n");
}

// ---- get ----

std::string comment(int id, const std::string& name, const std::string& actor_id, const std::string& body) {
    return fmt::format(R"({{"id":{},"todoId":12,"createdByActorId":{},"createdByActorName":{},"updatedByActorId":"u",)"
                       R"("updatedByActorName":"U","body":{},"createdAt":"c","updatedAt":"d"}})",
                       id, json_string(actor_id), json_string(name), json_string(body));
}

std::string get_reply(const Todo& todo, const std::string& comments_member) {
    return R"({"id":12,"scope":{"type":"todo","projectId":3,"todoId":12},"projectId":3,"todo":)" + todo.json() +
           comments_member + "}";
}

using TodosGet = CommandTest;

TEST_F(TodosGet, DetailBlockWithCommentsAndJson) {
    // The body ends in a newline, and comment_count (5) differs from the number of comments listed
    // (4).
    Todo todo{.body = "line one\nline two\n", .completed = true, .comment_count = 5, .tags = R"(["a","b"])",
              .is_blocked = true};
    // The names cover padding kept as is, a blank name, an empty name with an empty actor ID, and
    // a plain name. The bodies cover CRLF, a lone trailing CR, a leading newline and an empty
    // body.
    const std::string comments = "[" + comment(1, "  Ann  ", "actor-1", "first\r\nsecond") + "," +
                                 comment(2, " \t", "actor-2", "no newline\r") + "," + comment(3, "", "", "\nlater") +
                                 "," + comment(4, "Bob", "b", "") + "]";
    app.route("GET", "/api/projects/3/todos/12?includeComments=true", ok(get_reply(todo, R"(,"comments":)" + comments)));
    auto r = tyvo({"todos", "get", "12", "--project-id", "3"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Comments counts the listed comments, not commentCount, and tags join with a comma and a
    // space. The body follows its own line unchanged, then one more newline. Each detail shows the
    // name, or the actor ID when the name is blank, then the body's first line: first\r\nsecond
    // gives first, no newline\r keeps its CR, and \nlater gives nothing.
    EXPECT_EQ(r.out,
              "ID: 12\nProject: 3\nTitle: Write docs\nStatus: open\nPriority: high\nCompleted: yes\nBlocked: yes\n"
              "Comments: 4\nTags: a, b\nBody:\nline one\nline two\n\n"
              "Comment details:\n"
              "-   Ann   (1): first\n"
              "- actor-2 (2): no newline\r\n"
              "-  (3): \n"
              "- Bob (4): \n");
    expect_command_headers(sent("GET", "/api/projects/3/todos/12?includeComments=true"), app.token(), false);

    r = tyvo({"todos", "get", "12", "--project-id", "3", "--json"});
    EXPECT_EQ(r.out, envelope("todos get", R"({"id":12,"scope":{"type":"todo","projectId":3,"projectName":null,)"
                                           R"("projectDisplayName":null,"todoId":12},"projectId":3,"todo":)" +
                                               todo.json() + R"(,"comments":)" + comments + "}"));
}

TEST_F(TodosGet, CountsTagsAndBodyForms) {
    struct Case {
        const char* name;
        Todo todo;
        std::string comments_member;
        std::string tail;  // the text from the Comments line on
    };
    // Without a comments member, the count falls back to commentCount. A null or empty list shows
    // 0, even over a negative commentCount. An empty tag list and an empty body both print -, but
    // a body of spaces is printed as it is.
    const Case cases[] = {
        {"no comments member", Todo{.comment_count = 5}, "", "Comments: 5\nTags: docs\nBody: -\n"},
        {"null comments", Todo{.comment_count = -3}, R"(,"comments":null)", "Comments: 0\nTags: docs\nBody: -\n"},
        {"empty comments", Todo{.comment_count = 5}, R"(,"comments":[])", "Comments: 0\nTags: docs\nBody: -\n"},
        {"no tags, blank body", Todo{.body = "   ", .tags = "[]"}, "", "Comments: 2\nTags: -\nBody:\n   \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        app.route("GET", "/api/projects/3/todos/12?includeComments=true", ok(get_reply(c.todo, c.comments_member)));
        auto r = tyvo({"todos", "get", "12", "--project-id", "3"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out.ends_with("Blocked: no\n" + c.tail)) << r.out;
        r = tyvo({"todos", "get", "12", "--project-id", "3", "--json"});
        // Only a comments list in the reply gives the member.
        const bool listed = c.comments_member == R"(,"comments":[])";
        EXPECT_EQ(r.out.find(R"("comments")") != std::string::npos, listed) << r.out;
        if (listed) {
            EXPECT_TRUE(r.out.ends_with(R"(},"comments":[]}})" "\n")) << r.out;
        }
    }
}

TEST_F(TodosGet, ReplyIdMayBeNamedTodoId) {
    Todo todo{.id = 7, .project_id = 4};
    app.route("GET", "/api/projects/3/todos/12?includeComments=true",
              ok(R"({"todoId":12,"scope":{"type":"todo"},"projectId":3,"todo":)" + todo.json() + "}"));
    auto r = tyvo({"todos", "get", "12", "--project-id", "3"});
    // The lines show the todo's own IDs; the JSON keeps the reply's.
    EXPECT_TRUE(r.out.starts_with("ID: 7\nProject: 4\n")) << r.out;
    r = tyvo({"todos", "get", "12", "--project-id", "3", "--json"});
    EXPECT_TRUE(r.out.starts_with(R"({"ok":true,"command":"todos get","data":{"id":12,"scope":)")) << r.out;

    app.route("GET", "/api/projects/3/todos/12?includeComments=true",
              ok(R"({"id":12,"todoId":12,"scope":{"type":"todo"},"projectId":3,"todo":)" + todo.json() + "}"));
    r = tyvo({"todos", "get", "12", "--project-id", "3"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("duplicate field `id`"), std::string::npos) << r.err;
}

// ---- create and update ----

std::string change_reply(bool changed, const Todo& todo, const std::string& id_key = "id") {
    return fmt::format(R"({{"{}":{},"projectId":{},"changed":{},"todo":{}}})", id_key, todo.id, todo.project_id, changed,
                       todo.json());
}

using TodosCreate = CommandTest;

TEST_F(TodosCreate, BodiesLeaveOutWhatWasNotGiven) {
    app.route("POST", "/api/projects/3/todos", ok(change_reply(true, Todo{.id = 40, .project_id = 30})));
    auto r = tyvo({"todos", "create", "--project-id", "3", "--title", "T"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Created todo 40 in project 30.\n");
    auto request = sent("POST", "/api/projects/3/todos");
    expect_command_headers(request, app.token(), true);
    // With only --title given, body defaults to empty text, priority defaults to medium, and tags
    // are left out.
    EXPECT_EQ(request.body, R"({"title":"T","body":"","priority":"medium"})");

    struct Case {
        Args options;
        std::string body;
    };
    // Members go title, body, priority, tags, with tags in command-line order. --body - is taken
    // as the literal text "-", not as standard input.
    const Case cases[] = {
        {{"--tag", "b", "--tag", "A", "--priority", "low", "--body", "x"},
         R"({"title":"T","body":"x","priority":"low","tags":["b","A"]})"},
        {{"--body", "-"}, R"({"title":"T","body":"-","priority":"medium"})"},
    };
    for (const auto& c : cases) {
        app.clear_requests();
        Args args = {"todos", "create", "--project-id", "3", "--title", "T"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(tyvo(args).status, 0);
        EXPECT_EQ(sent("POST", "/api/projects/3/todos").body, c.body);
    }

    app.clear_requests();
    EXPECT_EQ(tyvo({"todos", "create", "--project-id", "3", "--title", "a\"b\\c\nd é"}).status, 0);
    // The title is escaped for JSON (quote, backslash, newline), and é is sent as UTF-8.
    EXPECT_EQ(sent("POST", "/api/projects/3/todos").body, R"({"title":"a\"b\\c\nd é","body":"","priority":"medium"})");

    r = tyvo({"todos", "create", "--project-id", "3", "--title", "T", "--json"});
    EXPECT_EQ(r.out, envelope("todos create", change_reply(true, Todo{.id = 40, .project_id = 30})));

    // `changed` false still names the todo the reply carries: the same sentence, and
    // `changed` kept in the JSON.
    app.route("POST", "/api/projects/3/todos", ok(change_reply(false, Todo{.id = 41, .project_id = 30}, "todoId")));
    r = tyvo({"todos", "create", "--project-id", "3", "--title", "T"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Created todo 41 in project 30.\n");
    r = tyvo({"todos", "create", "--project-id", "3", "--title", "T", "--json"});
    EXPECT_EQ(r.out, envelope("todos create", change_reply(false, Todo{.id = 41, .project_id = 30})));
}

TEST_F(TodosCreate, BodyFromAFileOrStandardInput) {
    TempDir dir("tyvo-todo-body");
    // The file's tab, quotes and newline reach the JSON body in escaped form.
    const auto file = dir.write_file("body.md", "# Plan\n\tstep \"1\"\n");
    app.route("POST", "/api/projects/3/todos", ok(change_reply(true, Todo{})));
    EXPECT_EQ(tyvo({"todos", "create", "--project-id", "3", "--title", "T", "--body-file", file.string()}).status, 0);
    EXPECT_EQ(sent("POST", "/api/projects/3/todos").body,
              R"({"title":"T","body":"# Plan\n\tstep \"1\"\n","priority":"medium"})");

    app.clear_requests();
    RunOptions options;
    // --body-file - reads standard input, which RunOptions supplies here.
    options.stdin_text = "from stdin ✓";
    auto r = run_against(app, {"todos", "create", "--project-id", "3", "--title", "T", "--body-file", "-"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sent("POST", "/api/projects/3/todos").body, R"({"title":"T","body":"from stdin ✓","priority":"medium"})");

    // Failed reads stop before the app is contacted.
    app.clear_requests();
    // The byte \xC3 starts a two-byte UTF-8 sequence, but ( is not a continuation byte, so the
    // input is invalid UTF-8 and the run exits 74.
    options.stdin_text = std::string("bad \xC3(");
    r = run_against(app, {"todos", "create", "--project-id", "3", "--title", "T", "--body-file", "-"}, options);
    EXPECT_EQ(r.status, 74);
    EXPECT_EQ(r.err, "tyvo: todos create: failed to read --body-file from stdin: stream did not contain valid UTF-8\n");
    // A missing file exits 66. With --json, the failure is an input_error object carrying the
    // system's message and the update command's name.
    const std::string missing = (dir.path() / "missing").string();
    r = tyvo({"todos", "update", "1", "--project-id", "3", "--body-file", missing, "--json"});
    EXPECT_EQ(r.status, 66);
    EXPECT_EQ(r.err, R"({"ok":false,"error":{"code":"input_error","message":"failed to read --body-file file )" + missing +
                         R"(: No such file or directory","command":"todos update"}})" "\n");
    // Requests were cleared before the two failing runs, so an empty list shows that neither
    // reached the app.
    EXPECT_TRUE(app.requests().empty());
}

// A parent may hand over standard input in non-blocking mode and send the text only later;
// the run waits for all of it instead of failing with EAGAIN.
TEST_F(TodosCreate, NonBlockingStandardInputIsWaitedOn) {
    app.route("POST", "/api/projects/1/todos", ok(change_reply(true, Todo{})));
    std::string text, escaped;
    // Lines are added until the text passes 200 KiB. escaped holds the same text with each newline
    // written as \n, as it must appear in the JSON body, while ✓ stays raw UTF-8.
    for (int i = 0; text.size() < 200 * 1024; ++i) {  // more than a pipe buffer holds
        const std::string line = "line " + std::to_string(i) + " ✓";
        text += line + "\n";
        escaped += line + "\\n";
    }
    RunOptions late;
    late.stdin_text = text;
    late.nonblocking_input = true;
    // The text arrives 300 ms after the run starts, on a non-blocking descriptor, so an early read
    // finds nothing ready.
    late.stdin_delay = std::chrono::milliseconds(300);
    auto r = run_against(app, {"todos", "create", "--project-id", "1", "--title", "t", "--body-file", "-"}, late);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(sent("POST", "/api/projects/1/todos").body ==
                R"({"title":"t","body":")" + escaped + R"(","priority":"medium"})");
}

using TodosUpdate = CommandTest;

TEST_F(TodosUpdate, BodyMembersInFixedOrder) {
    app.route("PATCH", "/api/projects/3/todos/12", ok(change_reply(true, Todo{})));
    struct Case {
        Args options;
        std::string body;
    };
    // Only given options are sent, always in the order title, body, priority, status, tags. An
    // empty --body still sends body as empty text.
    const Case cases[] = {
        {{"--status", "completed"}, R"({"status":"completed"})"},
        {{"--tag", "x"}, R"({"tags":["x"]})"},
        {{"--tag", "x", "--title", "T", "--priority", "low"}, R"({"title":"T","priority":"low","tags":["x"]})"},
        {{"--body", ""}, R"({"body":""})"},
        {{"--status", "backlog", "--body", "b", "--tag", "y", "--tag", "x", "--priority", "high", "--title", "t"},
         R"({"title":"t","body":"b","priority":"high","status":"backlog","tags":["y","x"]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        app.clear_requests();
        Args args = {"todos", "update", "12", "--project-id", "3"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(tyvo(args).status, 0);
        auto request = sent("PATCH", "/api/projects/3/todos/12");
        expect_command_headers(request, app.token(), true);
        EXPECT_EQ(request.body, c.body);
    }
}

TEST_F(TodosUpdate, SentenceAndFieldsComeFromTheReply) {
    // The reply's IDs (21 and 31) differ from the command's 12 and 3, so the sentence and fields
    // are shown to come from the reply.
    Todo todo{.id = 21, .project_id = 31, .title = "New", .priority = "low", .status = "backlog", .tags = R"(["a","b"])"};
    app.route("PATCH", "/api/projects/3/todos/12", ok(change_reply(true, todo, "todoId")));
    auto r = tyvo({"todos", "update", "12", "--project-id", "3", "--tag", "z"});
    EXPECT_EQ(r.status, 0) << r.err;
    // After the sentence come the title, status, priority, and tags joined with a comma and a
    // space.
    EXPECT_EQ(r.out, "Updated todo 21 in project 31.\nTitle: New\nStatus: backlog\nPriority: low\nTags: a, b\n");
    r = tyvo({"todos", "update", "12", "--project-id", "3", "--tag", "z", "--json"});
    EXPECT_EQ(r.out, envelope("todos update", change_reply(true, todo)));

    todo.tags = "[]";
    // With changed false the sentence becomes No changes, and an empty tag list drops the Tags
    // line.
    app.route("PATCH", "/api/projects/3/todos/12", ok(change_reply(false, todo)));
    r = tyvo({"todos", "update", "12", "--project-id", "3", "--title", "New"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "No changes for todo 21 in project 31.\nTitle: New\nStatus: backlog\nPriority: low\n");
}

TEST_F(TodosUpdate, ErrorsOfTheApp) {
    // The app's generic rejection of an update body is rewritten in terms of the command's own
    // options, and the run exits 65.
    app.route("PATCH", "/api/projects/3/todos/12",
              error(400, "bad_request",
                    "Invalid todo update request body; expected JSON object with at least one of title, body, "
                    "priority, status, completed, or tags"));
    auto r = tyvo({"todos", "update", "12", "--project-id", "3", "--title", "x"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tyvo: todos update: invalid todos update: requires at least one of --title, --body, --priority, "
                     "--status, or --tag\n");

    // Replies with both ID names, or without changed, are refused with exit 70.
    app.route("PATCH", "/api/projects/3/todos/12",
              ok(R"({"id":12,"todoId":12,"projectId":3,"changed":true,"todo":)" + Todo{}.json() + "}"));
    r = tyvo({"todos", "update", "12", "--project-id", "3", "--title", "x"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("duplicate field `id`"), std::string::npos) << r.err;
    app.route("PATCH", "/api/projects/3/todos/12", ok(R"({"id":12,"projectId":3,"todo":)" + Todo{}.json() + "}"));
    r = tyvo({"todos", "update", "12", "--project-id", "3", "--title", "x"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("missing field `changed`"), std::string::npos) << r.err;
}

// ---- complete and incomplete ----

std::string complete_reply(bool changed, bool completed, const std::string& affected = "[]") {
    return fmt::format(R"({{"id":12,"projectId":3,"changed":{},"completed":{},"affectedTodoIds":{},"todo":{}}})", changed,
                       completed, affected, Todo{.completed = completed}.json());
}

using TodosComplete = CommandTest;

TEST_F(TodosComplete, OnePathTheBodySaysWhichWayAndTheReplyPicksTheSentence) {
    struct Case {
        Args args;
        std::string body;
        bool changed, completed;
        std::string sentence;
    };
    // Both commands post to the same complete path. The body sets completed to true or false and
    // adds releaseLock only when it is given. The sentence follows the reply: changed and
    // completed gives Completed, changed and not completed gives Marked incomplete, and unchanged
    // gives already complete or already incomplete.
    const Case cases[] = {
        {{"complete"}, R"({"completed":true})", true, true, "Completed todo 12 in project 3."},
        {{"complete", "--release-lock", "true"}, R"({"completed":true,"releaseLock":true})", false, true,
         "Todo 12 in project 3 was already complete."},
        {{"incomplete", "--release-lock", "false"}, R"({"completed":false,"releaseLock":false})", true, false,
         "Marked todo 12 incomplete in project 3."},
        {{"incomplete"}, R"({"completed":false})", false, false, "Todo 12 in project 3 was already incomplete."},
        // The reply decides, not the command.
        {{"incomplete"}, R"({"completed":false})", false, true, "Todo 12 in project 3 was already complete."},
        {{"incomplete"}, R"({"completed":false})", true, true, "Completed todo 12 in project 3."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        app.clear_requests();
        app.route("POST", "/api/projects/3/todos/5/complete", ok(complete_reply(c.changed, c.completed)));
        // c.args[0] is the subcommand; its remaining options go after --project-id.
        Args args = {"todos", c.args[0], "5", "--project-id", "3"};
        args.insert(args.end(), c.args.begin() + 1, c.args.end());
        auto r = tyvo(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.sentence + "\n");
        auto request = sent("POST", "/api/projects/3/todos/5/complete");
        expect_command_headers(request, app.token(), true);
        EXPECT_EQ(request.body, c.body);
    }
}

TEST_F(TodosComplete, JsonAndErrorsCarryTheCommandThatRan) {
    // In JSON, affectedTodoIds stays in reply order with its duplicates. The envelope names
    // incomplete, the command that ran, even though the path is the complete one.
    app.route("POST", "/api/projects/3/todos/5/complete", ok(complete_reply(true, false, "[9,-1,9]")));
    auto r = tyvo({"todos", "incomplete", "5", "--project-id", "3", "--json"});
    EXPECT_EQ(r.out, envelope("todos incomplete", complete_reply(true, false, "[9,-1,9]")));

    app.route("POST", "/api/projects/3/todos/5/complete",
              ok(R"({"todoId":12,"projectId":3,"changed":true,"completed":true,"affectedTodoIds":null,"todo":)" +
                 Todo{}.json() + "}"));
    r = tyvo({"todos", "incomplete", "5", "--project-id", "3", "--json"});
    EXPECT_EQ(r.status, 70);
    EXPECT_TRUE(r.err.ends_with(R"(","command":"todos incomplete"}})" "\n")) << r.err;

    // A conflict exits 65 with the app's message unchanged.
    app.route("POST", "/api/projects/3/todos/5/complete", error(409, "conflict", "todo is locked by agent-7"));
    r = tyvo({"todos", "complete", "5", "--project-id", "3"});
    EXPECT_EQ(r.status, 65);
    EXPECT_EQ(r.err, "tyvo: todos complete: todo is locked by agent-7\n");
}

// ---- delete ----

using TodosDelete = CommandTest;

TEST_F(TodosDelete, AffectedTodosAreSortedNumericallyInTextOnly) {
    struct Case {
        std::string data;
        std::string sentence;
    };
    // Text output sorts affected IDs numerically and keeps duplicates: [12,3,7] gives 3, 7, 12,
    // not the text order 12, 3, 7. An empty list drops the Affected part. A deleted value of false
    // is reported, yet the run still exits 0.
    const Case cases[] = {
        {R"({"id":12,"projectId":3,"deleted":true,"affectedTodoIds":[12,3,7]})",
         "Deleted todo 12 in project 3. Affected todos: 3, 7, 12."},
        {R"({"todoId":4,"projectId":30,"deleted":true,"affectedTodoIds":[5,-2,5,100]})",
         "Deleted todo 4 in project 30. Affected todos: -2, 5, 5, 100."},
        {R"({"id":12,"projectId":3,"deleted":true,"affectedTodoIds":[]})", "Deleted todo 12 in project 3."},
        // Not deleted: said so, still a success.
        {R"({"id":12,"projectId":3,"deleted":false,"affectedTodoIds":[]})", "Todo 12 in project 3 was not deleted."},
        {R"({"id":12,"projectId":3,"deleted":false,"affectedTodoIds":[8,2]})",
         "Todo 12 in project 3 was not deleted. Affected todos: 2, 8."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        app.clear_requests();
        app.route("DELETE", "/api/projects/3/todos/12", ok(c.data));
        auto r = tyvo({"todos", "delete", "12", "--project-id", "3"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.sentence + "\n");
        expect_command_headers(sent("DELETE", "/api/projects/3/todos/12"), app.token(), false);

        std::string data = c.data;
        if (data.starts_with(R"({"todoId")")) data.replace(2, 6, "id");
        // --force is added on this run, and the JSON keeps affectedTodoIds in reply order.
        r = tyvo({"todos", "delete", "12", "--project-id", "3", "--force", "--json"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, envelope("todos delete", data));
    }
    // --force changes nothing in the request.
    auto requests = app.requests_to("DELETE", "/api/projects/3/todos/12");
    // Requests are cleared at the start of each pass, so the two left are the last case's runs
    // without and with --force.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, requests[1].target);
    EXPECT_EQ(requests[0].body, requests[1].body);

    // A reply without affectedTodoIds fails with 70, even though the deletion itself is reported.
    app.route("DELETE", "/api/projects/3/todos/12", ok(R"({"id":12,"projectId":3,"deleted":true})"));
    auto r = tyvo({"todos", "delete", "12", "--project-id", "3"});
    EXPECT_EQ(r.status, 70);
    EXPECT_NE(r.err.find("missing field `affectedTodoIds`"), std::string::npos) << r.err;
}

TEST(TodosCommands, ConnectFailureIsLabelledWithTheCommandAndSendsNothing) {
    // With an empty app data directory there is no running app to reach. Every subcommand exits 69
    // with nothing on stdout, and its message begins with its own name.
    TempDir empty("tyvo-no-app");
    const std::vector<std::pair<Args, std::string>> cases = {
        {{"todos", "list", "--project-id", "1"}, "todos list"},
        {{"todos", "get", "1", "--project-id", "1"}, "todos get"},
        {{"todos", "create", "--project-id", "1", "--title", "t"}, "todos create"},
        {{"todos", "update", "1", "--project-id", "1", "--title", "t"}, "todos update"},
        {{"todos", "complete", "1", "--project-id", "1"}, "todos complete"},
        {{"todos", "incomplete", "1", "--project-id", "1"}, "todos incomplete"},
        {{"todos", "delete", "1", "--project-id", "1"}, "todos delete"},
    };
    for (const auto& [words, name] : cases) {
        Args args = {"--app-data-dir", empty.path().string()};
        args.insert(args.end(), words.begin(), words.end());
        auto r = run_tyvo(args);
        EXPECT_EQ(r.status, 69) << name;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("tyvo: " + name + ": Tyvo app is not running")) << r.err;
    }
}

}  // namespace
}  // namespace tyvo::test
