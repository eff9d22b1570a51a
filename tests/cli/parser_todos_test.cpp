// Options of the todos group.
#include <gtest/gtest.h>

#include "parser_cases.hpp"

namespace tyvo {
namespace {

using namespace parser_test;

Command todos(TodosCommand c) { return Command{std::move(c)}; }

// Flags and the positional id may come in any order, as the get rows show. Repeated --tag values
// are kept in order with duplicates. An empty --query is kept, although a blank --tag is refused.
// "+20" becomes a limit of 20, and "--offset 0" is allowed.
TEST(ParserTodosTest, Accepts) {
    using namespace todos_cmd;
    // On create, --body text is taken literally, so "-" there is the text "-". --body-file "-"
    // means standard input, and any other value, even an empty one, is a file path. With neither
    // flag, the body is empty inline text. Titles keep their surrounding spaces. On update, --tag
    // gives an engaged tag list, so a given list can be told from an absent one. --force on delete
    // is accepted yet leaves the parsed value equal to the one without it.
    expect_accepts({
        {{"todos", "list", "--project-id", "3"}, todos(List{{.project_id = 3}})},
        {{"todos", "list", "--project-id", "3", "--tag", "a", "--tag", "b", "--tag", "a", "--query", "",
          "--completed", "true", "--is-blocked", "false", "--status", "in_progress", "--priority", "high", "--sort",
          "completed-asc", "--offset", "0", "--limit", "+20", "--json"},
         todos(List{{.project_id = 3,
                     .completed = true,
                     .status = "in_progress",
                     .is_blocked = false,
                     .priority = "high",
                     .query = "",
                     .tags = {"a", "b", "a"},
                     .sort = "completed-asc",
                     .offset = 0,
                     .limit = 20,
                     .json = true}})},
        {{"todos", "get", "5", "--project-id", "3"}, todos(Get{{.id = 5, .project_id = 3}})},
        {{"todos", "get", "--json", "--project-id", "3", "5"}, todos(Get{{.id = 5, .project_id = 3, .json = true}})},
        {{"todos", "create", "--project-id", "3", "--title", "x"},
         todos(Create{{.project_id = 3, .title = "x", .body = text_source::Inline{""}, .priority = "medium"}})},
        {{"todos", "create", "--title", " Buy milk ", "--project-id", "3", "--body", "-", "--priority", "low",
          "--tag", "home", "--json"},
         todos(Create{{.project_id = 3,
                       .title = " Buy milk ",
                       .body = text_source::Inline{"-"},
                       .priority = "low",
                       .tags = {"home"},
                       .json = true}})},
        {{"todos", "create", "--project-id", "3", "--title", "x", "--body-file", "-"},
         todos(Create{{.project_id = 3, .title = "x", .body = text_source::Stdin{}}})},
        {{"todos", "create", "--project-id", "3", "--title", "x", "--body-file", "notes.md"},
         todos(Create{{.project_id = 3, .title = "x", .body = text_source::File{"notes.md"}}})},
        {{"todos", "create", "--project-id", "3", "--title", "x", "--body-file", ""},
         todos(Create{{.project_id = 3, .title = "x", .body = text_source::File{""}}})},
        {{"todos", "update", "5", "--project-id", "3", "--priority", "low"},
         todos(Update{{.id = 5, .project_id = 3, .priority = "low"}})},
        {{"todos", "update", "5", "--project-id", "3", "--tag", "a"},
         todos(Update{{.id = 5, .project_id = 3, .tags = std::vector<std::string>{"a"}}})},
        {{"todos", "update", "5", "--project-id", "3", "--title", "t", "--body", "", "--status", "backlog",
          "--json"},
         todos(Update{{.id = 5,
                       .project_id = 3,
                       .title = "t",
                       .body = text_source::Inline{""},
                       .status = "backlog",
                       .json = true}})},
        {{"todos", "update", "5", "--project-id", "3", "--body-file", "-"},
         todos(Update{{.id = 5, .project_id = 3, .body = text_source::Stdin{}}})},
        {{"todos", "delete", "5", "--project-id", "3"}, todos(Delete{{.id = 5, .project_id = 3}})},
        {{"todos", "delete", "5", "--project-id", "3", "--force"}, todos(Delete{{.id = 5, .project_id = 3}})},
        {{"todos", "complete", "4", "--project-id", "1"}, todos(Complete{{.id = 4, .project_id = 1}})},
        {{"todos", "incomplete", "4", "--project-id", "1", "--release-lock", "false", "--json"},
         todos(Incomplete{{.id = 4, .project_id = 1, .release_lock = false, .json = true}})},
        {{"todos", "complete", "4", "--release-lock", "true", "--project-id", "1"},
         todos(Complete{{.id = 4, .project_id = 1, .release_lock = true}})},
    });
}

// Both lines carry the same id and project id. The test therefore checks which variant alternative
// each result holds, proving that the two words map to different types.
TEST(ParserTodosTest, CompleteAndIncompleteAreDifferentCommands) {
    auto complete = parse_line({"todos", "complete", "4", "--project-id", "1"});
    auto incomplete = parse_line({"todos", "incomplete", "4", "--project-id", "1"});
    // ASSERT stops the test on a failed parse, so neither result is dereferenced while it holds an
    // error.
    ASSERT_TRUE(complete && incomplete);
    EXPECT_TRUE(std::holds_alternative<todos_cmd::Complete>(std::get<TodosCommand>(*complete)));
    EXPECT_TRUE(std::holds_alternative<todos_cmd::Incomplete>(std::get<TodosCommand>(*incomplete)));
}

// These rows fix the order of checks. Duplicate flags and bad flag values are reported before a
// missing --project-id, as the list rows with --completed, --query and --limit show. An unknown
// flag beats a missing --project-id on get. Booleans accept only lowercase true and false;
// --release-lock keeps that rule but has its own error kind and message. Status, sort and priority
// values are matched case-sensitively against fixed lists that the error spells out.
TEST(ParserTodosTest, Rejects) {
    const std::string nothing = "specify at least one of --title, --body, --body-file, --priority, --status, or --tag";
    // On get and delete, a missing <id> is reported before a missing --project-id, while create
    // checks --project-id before --title. A title made only of Unicode space is refused like an
    // empty one. A body flag conflict names the flags in the order they appeared and comes before
    // a missing --project-id. A second --body-file is a duplicate even without a value. Create has
    // no --status flag, so it is unknown there.
    expect_rejects({
        {{"todos"}, "missing_command", "missing command after todos. Run `tyvo todos --help` to see available commands.",
         "todos"},
        {{"todos", "list"}, "missing_argument", "missing required argument: --project-id", "todos list"},
        {{"todos", "list", "--project-id", "3", "--tag", " "}, "invalid_argument", "invalid --tag: must not be empty",
         "todos list"},
        {{"todos", "list", "--project-id", "3", "--completed", "yes"}, "invalid_boolean",
         "invalid --completed: yes", "todos list"},
        {{"todos", "list", "--project-id", "3", "--completed", "1"}, "invalid_boolean", "invalid --completed: 1",
         "todos list"},
        {{"todos", "list", "--project-id", "3", "--is-blocked", "False"}, "invalid_boolean",
         "invalid --is-blocked: False", "todos list"},
        {{"todos", "list", "--completed", "true", "--completed", "x"}, "duplicate_flag",
         "duplicate flag: --completed", "todos list"},
        {{"todos", "list", "--project-id", "3", "--sort", "created"}, "invalid_todo_sort",
         "invalid --sort: created; expected one of: priority, created-desc, created-asc, updated-desc, "
         "updated-asc, completed-desc, completed-asc",
         "todos list"},
        {{"todos", "list", "--project-id", "3", "--status", "none"}, "invalid_todo_status",
         "invalid --status: none; expected one of: open, in_progress, backlog, completed", "todos list"},
        {{"todos", "list", "--project-id", "3", "--status", "Open"}, "invalid_todo_status",
         "invalid --status: Open; expected one of: open, in_progress, backlog, completed", "todos list"},
        {{"todos", "list", "--project-id", "3", "--priority", "normal"}, "invalid_todo_priority",
         "invalid --priority: normal; expected one of: high, medium, low", "todos list"},
        {{"todos", "list", "--query", "a", "--query", "b"}, "duplicate_flag", "duplicate flag: --query",
         "todos list"},
        {{"todos", "list", "--limit", "0"}, "invalid_limit", "invalid --limit: 0; expected a positive integer",
         "todos list"},
        {{"todos", "list", "--offset"}, "missing_argument", "missing required argument: --offset", "todos list"},
        {{"todos", "list", "5"}, "unexpected_argument", "unexpected argument: 5", "todos list"},

        {{"todos", "get", "5"}, "missing_argument", "missing required argument: --project-id", "todos get"},
        {{"todos", "get", "--project-id", "3"}, "missing_argument", "missing required argument: <id>", "todos get"},
        {{"todos", "get"}, "missing_argument", "missing required argument: <id>", "todos get"},
        {{"todos", "get", "5", "6", "--project-id", "3"}, "unexpected_argument", "unexpected argument: 6",
         "todos get"},
        {{"todos", "get", "x", "--project-id", "3"}, "invalid_todo_id", "invalid todo id: x", "todos get"},
        {{"todos", "get", "5", "--force"}, "unknown_flag", "unknown flag: --force", "todos get"},

        {{"todos", "create", "--title", "x"}, "missing_argument", "missing required argument: --project-id",
         "todos create"},
        {{"todos", "create", "--project-id", "3"}, "missing_argument", "missing required argument: --title",
         "todos create"},
        {{"todos", "create"}, "missing_argument", "missing required argument: --project-id", "todos create"},
        {{"todos", "create", "--project-id", "3", "--title", "\xE3\x80\x80"}, "invalid_argument",
         "invalid --title: must not be empty", "todos create"},
        {{"todos", "create", "--project-id", "3", "--title", "x", "--body", "a", "--body-file", "f"},
         "conflicting_flags", "conflicting flags: --body and --body-file; choose only one of --body or --body-file",
         "todos create"},
        {{"todos", "create", "--body-file", "f", "--body", "a"}, "conflicting_flags",
         "conflicting flags: --body-file and --body; choose only one of --body or --body-file", "todos create"},
        {{"todos", "create", "--body", "a", "--body", "b"}, "duplicate_flag", "duplicate flag: --body",
         "todos create"},
        {{"todos", "create", "--body-file", "a", "--body-file"}, "duplicate_flag", "duplicate flag: --body-file",
         "todos create"},
        {{"todos", "create", "--body"}, "missing_argument", "missing required argument: --body", "todos create"},
        {{"todos", "create", "--priority", "normal"}, "invalid_todo_priority",
         "invalid --priority: normal; expected one of: high, medium, low", "todos create"},
        {{"todos", "create", "--status", "open"}, "unknown_flag", "unknown flag: --status", "todos create"},
        {{"todos", "create", "x"}, "unexpected_argument", "unexpected argument: x", "todos create"},

        {{"todos", "update", "5", "--project-id", "3"}, "invalid_argument", nothing, "todos update"},
        {{"todos", "update"}, "invalid_argument", nothing, "todos update"},
        {{"todos", "update", "--json"}, "invalid_argument", nothing, "todos update"},
        {{"todos", "update", "--title", "x"}, "missing_argument", "missing required argument: <id>", "todos update"},
        {{"todos", "update", "5", "--tag", "a"}, "missing_argument", "missing required argument: --project-id",
         "todos update"},
        {{"todos", "update", "5", "--title", " "}, "invalid_argument", "invalid --title: must not be empty",
         "todos update"},
        {{"todos", "update", "5", "--status", "done"}, "invalid_todo_status",
         "invalid --status: done; expected one of: open, in_progress, backlog, completed", "todos update"},

        {{"todos", "delete", "5", "--project-id", "3", "--force", "--force"}, "duplicate_flag",
         "duplicate flag: --force", "todos delete"},
        {{"todos", "delete", "5"}, "missing_argument", "missing required argument: --project-id", "todos delete"},
        {{"todos", "delete", "--force"}, "missing_argument", "missing required argument: <id>", "todos delete"},

        {{"todos", "complete", "5", "--project-id", "3", "--release-lock", "yes"}, "invalid_release_lock",
         "invalid --release-lock: yes; expected true or false", "todos complete"},
        {{"todos", "incomplete", "5", "6", "--project-id", "3"}, "unexpected_argument", "unexpected argument: 6",
         "todos incomplete"},
        {{"todos", "complete", "--project-id", "3"}, "missing_argument", "missing required argument: <id>",
         "todos complete"},
        {{"todos", "complete", "5"}, "missing_argument", "missing required argument: --project-id",
         "todos complete"},
    });
}

}  // namespace
}  // namespace tyvo
