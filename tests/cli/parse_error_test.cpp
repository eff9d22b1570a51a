/*
 * Tests ParseError in four ways: the code and message rendered for each ParseErrorKind; how
 * unexpected_argument trims a leading command name from its payload; how parse_error_label derives
 * a command label from the raw argument words; and how parse_error_output bundles all three into
 * an ErrorOutput. Two tables are checked against parse_error_kind_count, so adding a kind without
 * a row fails a test. The last test goes through parser_test::parse_line to show that the parser
 * produces each kind for some real command line.
 */
#include "cli/parse_error.hpp"

#include <gtest/gtest.h>

#include <set>

#include "parser_cases.hpp"

namespace tyvo {
namespace {

using parser_test::Line;

// One row holds the constructed error, the kind it must carry, and the code and message it must
// render.
struct MessageCase {
    ParseError error;
    ParseErrorKind kind;
    std::string code;
    std::string message;
};

TEST(ParseErrorTest, EveryKindHasItsCodeAndMessage) {
    const std::vector<MessageCase> cases = {
        {ParseError::conflicting_flags("--body", "--body-file", "choose only one of --body or --body-file"),
         ParseErrorKind::ConflictingFlags, "conflicting_flags",
         "conflicting flags: --body and --body-file; choose only one of --body or --body-file"},
        {ParseError::duplicate_flag("--json"), ParseErrorKind::DuplicateFlag, "duplicate_flag", "duplicate flag: --json"},
        {ParseError::invalid_agent_tool_id("x"), ParseErrorKind::InvalidAgentToolId, "invalid_agent_tool_id",
         "invalid agent tool id: x"},
        {ParseError::invalid_boolean("--completed", "yes"), ParseErrorKind::InvalidBoolean, "invalid_boolean",
         "invalid --completed: yes"},
        {ParseError::invalid_expected_revision("0"), ParseErrorKind::InvalidExpectedRevision,
         "invalid_expected_revision", "invalid --expected-revision: 0"},
        {ParseError::invalid_limit("0"), ParseErrorKind::InvalidLimit, "invalid_limit",
         "invalid --limit: 0; expected a positive integer"},
        {ParseError::invalid_lines("0"), ParseErrorKind::InvalidLines, "invalid_lines",
         "invalid --lines: 0; expected a positive integer"},
        {ParseError::invalid_offset("-1"), ParseErrorKind::InvalidOffset, "invalid_offset",
         "invalid --offset: -1; expected a zero-based integer"},
        {ParseError::invalid_process_id("abc"), ParseErrorKind::InvalidProcessId, "invalid_process_id",
         "invalid process id: abc"},
        {ParseError::invalid_process_spawn_kind("Agent"), ParseErrorKind::InvalidProcessSpawnKind,
         "invalid_process_spawn_kind", "invalid --kind: Agent; expected terminal or agent"},
        {ParseError::invalid_process_status("Running"), ParseErrorKind::InvalidProcessStatus, "invalid_value",
         "invalid --status: Running; expected one of: stopped, starting, running, stopping, exited, failed"},
        {ParseError::invalid_project_id(""), ParseErrorKind::InvalidProjectId, "invalid_project_id",
         "invalid project id: "},
        {ParseError::invalid_release_lock("yes"), ParseErrorKind::InvalidReleaseLock, "invalid_release_lock",
         "invalid --release-lock: yes; expected true or false"},
        {ParseError::invalid_routine_scope("All"), ParseErrorKind::InvalidRoutineScope, "invalid_value",
         "invalid --scope: All; expected shipped, project, or all"},
        {ParseError::invalid_scratchpad_id("-5"), ParseErrorKind::InvalidScratchpadId, "invalid_scratchpad_id",
         "invalid scratchpad id: -5"},
        {ParseError::invalid_read_mode("Full"), ParseErrorKind::InvalidReadMode, "invalid_value",
         "invalid --mode: Full; expected one of: full, content, headings, section"},
        {ParseError::invalid_argument("<name>", "must not be empty"), ParseErrorKind::InvalidArgument,
         "invalid_argument", "invalid <name>: must not be empty"},
        {ParseError::invalid_argument_message("specify at least one of --name, --content, --content-file, or --tag"),
         ParseErrorKind::InvalidArgumentMessage, "invalid_argument",
         "specify at least one of --name, --content, --content-file, or --tag"},
        {ParseError::invalid_todo_id("1.0"), ParseErrorKind::InvalidTodoId, "invalid_todo_id",
         "invalid todo id: 1.0"},
        {ParseError::invalid_todo_priority("normal"), ParseErrorKind::InvalidTodoPriority, "invalid_todo_priority",
         "invalid --priority: normal; expected one of: high, medium, low"},
        {ParseError::invalid_todo_sort("created"), ParseErrorKind::InvalidTodoSort, "invalid_todo_sort",
         "invalid --sort: created; expected one of: priority, created-desc, created-asc, updated-desc, "
         "updated-asc, completed-desc, completed-asc"},
        {ParseError::invalid_todo_status("none"), ParseErrorKind::InvalidTodoStatus, "invalid_todo_status",
         "invalid --status: none; expected one of: open, in_progress, backlog, completed"},
        {ParseError::missing_argument("<id>"), ParseErrorKind::MissingArgument, "missing_argument",
         "missing required argument: <id>"},
        {ParseError::missing_one_of("--text or --bytes"), ParseErrorKind::MissingOneOf, "missing_argument",
         "missing required argument: --text or --bytes"},
        {ParseError::missing_flag_value("--scope"), ParseErrorKind::MissingFlagValue, "missing_flag_value",
         "--scope requires a value"},
        {ParseError::missing_command("tyvo"), ParseErrorKind::MissingCommand, "missing_command",
         "missing command after tyvo. Run `tyvo --help` to see available commands."},
        {ParseError::missing_command("todos"), ParseErrorKind::MissingCommand, "missing_command",
         "missing command after todos. Run `tyvo todos --help` to see available commands."},
        {ParseError::unexpected_argument("projects get 2"), ParseErrorKind::UnexpectedArgument,
         "unexpected_argument", "unexpected argument: 2"},
        {ParseError::unknown_command("frob"), ParseErrorKind::UnknownCommand, "unknown_command",
         "unknown command: frob"},
        {ParseError::unknown_flag("-"), ParseErrorKind::UnknownFlag, "unknown_flag", "unknown flag: -"},
    };
    // A set counts distinct kinds, so the two MissingCommand rows count once.
    std::set<ParseErrorKind> kinds;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.error.kind, c.kind);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.message(), c.message);
        kinds.insert(c.kind);
    }
    // Ties the table to the enum size, so a new kind with no row fails here.
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(parse_error_kind_count));
}

// The payload of an unexpected argument loses only a leading full command name.
TEST(ParseErrorTest, UnexpectedArgumentShowsTheWordAfterTheCommandName) {
    // Only a known full command name followed by a blank is removed: a group with its subcommand,
    // or a standalone command such as status. Just that prefix and one blank go, and the rest is
    // shown whole, even when it holds more blanks or is empty. A group word alone, a name with no
    // blank after it, and a longer word that merely starts with a name all leave the payload
    // untouched.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"projects get 2", "2"},
        {"status extra", "extra"},
        {"scratchpads unarchive 9", "9"},
        {"processes restart-all x", "x"},
        {"processes start x", "x"},
        {"agents refresh-health a b", "a b"},  // only the name is removed
        {"todos list ", ""},                   // an empty word
        {"extra", "extra"},                    // no command name: shown whole
        {"--enabled expects true or false", "--enabled expects true or false"},
        {"status", "status"},          // a name not followed by a blank
        {"statusx y", "statusx y"},    // a name must end at the blank
        {"todos x", "todos x"},        // a group word alone is no command name
        {"", ""},
    };
    for (const auto& [payload, shown] : cases) {
        SCOPED_TRACE(payload);
        // The prefix is fixed and the payload is shown as trimmed.
        EXPECT_EQ(ParseError::unexpected_argument(payload).message(), "unexpected argument: " + shown);
    }
}

// One row holds the error kind, the raw argument words, and the expected label, or nullopt when no
// label is shown.
struct LabelCase {
    ParseErrorKind kind;
    Line args;
    std::optional<std::string> label;
};

TEST(ParseErrorTest, LabelComesFromTheRawArguments) {
    using K = ParseErrorKind;
    const std::vector<LabelCase> cases = {
        {K::MissingCommand, {}, std::nullopt},
        {K::MissingCommand, {"--json"}, std::nullopt},
        {K::MissingCommand, {"--app-data-dir", "x"}, std::nullopt},
        {K::MissingFlagValue, {"--app-data-dir"}, std::nullopt},
        {K::MissingFlagValue, {"--json", "--app-data-dir"}, std::nullopt},
        {K::MissingCommand, {"todos"}, "todos"},
        {K::UnknownCommand, {"frob"}, std::nullopt},
        {K::UnknownCommand, {"todos", "frob"}, "todos"},
        {K::UnknownCommand, {"frob", "bar"}, std::nullopt},
        {K::UnknownCommand, {"todos", "-5"}, std::nullopt},
        {K::UnknownCommand, {"todos", ""}, "todos"},
        {K::UnknownCommand, {""}, std::nullopt},
        {K::UnknownFlag, {"todos", "--frob"}, "todos"},
        {K::UnexpectedArgument, {"projects", "get", "1", "2"}, "projects get"},
        {K::UnknownFlag, {"--app-data-dir", "d", "todos", "list", "--bogus"}, "todos list"},
        {K::UnknownFlag, {"--app-data-dir=d", "todos", "list", "--bogus"}, std::nullopt},
        {K::UnknownFlag, {"--json", "todos", "list", "--bogus"}, "todos list"},
        {K::UnknownFlag, {"todos", "list", "--bogus", "--json"}, "todos list"},
        {K::DuplicateFlag, {"todos", "list", "--json", "--json"}, "todos list"},
        {K::UnknownFlag, {"todos", "--project-id", "3", "list", "--bogus"}, "todos"},
        {K::UnknownCommand, {"-5"}, std::nullopt},
        {K::UnexpectedArgument, {"-5", "x"}, std::nullopt},
        {K::UnexpectedArgument, {"-V", "x"}, std::nullopt},
        {K::UnknownFlag, {"--", "todos"}, std::nullopt},
        {K::UnexpectedArgument, {"status", "extra"}, "status"},
        {K::UnexpectedArgument, {"frob", "extra"}, "frob"},  // not a group: the first word alone
        {K::UnknownFlag, {"", "x"}, ""},
        {K::MissingArgument, {"todos", ""}, "todos "},
        {K::MissingArgument, {"--app-data-dir", "--json", "todos", "get"}, "todos get"},
        {K::MissingArgument, {"--json", "--app-data-dir", "x", "--json", "todos", "get"}, "todos get"},
        {K::MissingArgument, {"--app-data-dir", "x", "--app-data-dir", "y", "todos", "get"}, "todos get"},
    };
    for (const auto& c : cases) {
        // show brackets each word, so empty words stay visible in the failure trace.
        SCOPED_TRACE(parser_test::show(c.args));
        EXPECT_EQ(parse_error_label(c.kind, c.args), c.label);
    }
}

// The label comes from the raw words, while the message comes from the payload with its command
// name trimmed.
TEST(ParseErrorTest, OutputCarriesMessageCodeAndLabel) {
    const Line args = {"projects", "get", "1", "2"};
    const ErrorOutput out = parse_error_output(ParseError::unexpected_argument("projects get 2"), args);
    EXPECT_EQ(out.message, "unexpected argument: 2");
    EXPECT_EQ(out.code, "unexpected_argument");
    EXPECT_EQ(out.command, "projects get");
}

// One real command line per kind, so that each kind is known to be reachable.
TEST(ParseErrorTest, EveryKindComesFromARealCommandLine) {
    using K = ParseErrorKind;
    // Each line must fail with its kind, which also pins some precedence. Both --bytes and --text
    // give ConflictingFlags. The ids 0 and "+5" are rejected as invalid ids. An update carrying
    // only --project-id gives InvalidArgumentMessage rather than a success.
    const std::vector<std::pair<K, Line>> cases = {
        {K::ConflictingFlags, {"processes", "input", "5", "--bytes", "1", "--text", "a"}},
        {K::DuplicateFlag, {"status", "--json", "--json"}},
        {K::InvalidAgentToolId, {"agents", "get", "x"}},
        {K::InvalidBoolean, {"todos", "list", "--completed", "yes"}},
        {K::InvalidExpectedRevision, {"scratchpads", "delete", "1", "--expected-revision", "0"}},
        {K::InvalidLimit, {"projects", "list", "--limit", "0"}},
        {K::InvalidLines, {"processes", "output", "5", "--lines", "0"}},
        {K::InvalidOffset, {"projects", "list", "--offset", "x"}},
        {K::InvalidProcessId, {"processes", "get", "0"}},
        {K::InvalidProcessSpawnKind, {"processes", "spawn", "--kind", "Agent"}},
        {K::InvalidProcessStatus, {"processes", "list", "--status", "Running"}},
        {K::InvalidProjectId, {"projects", "get", "abc"}},
        {K::InvalidReleaseLock, {"todos", "complete", "1", "--release-lock", "yes"}},
        {K::InvalidRoutineScope, {"routine", "bundle", "--scope", "All"}},
        {K::InvalidScratchpadId, {"scratchpads", "archive", "x"}},
        {K::InvalidReadMode, {"scratchpads", "read", "1", "--mode", "Full"}},
        {K::InvalidArgument, {"projects", "create", " ", "p"}},
        {K::InvalidArgumentMessage, {"todos", "update", "5", "--project-id", "3"}},
        {K::InvalidTodoId, {"todos", "get", "+5"}},
        {K::InvalidTodoPriority, {"todos", "create", "--priority", "normal"}},
        {K::InvalidTodoSort, {"todos", "list", "--sort", "created"}},
        {K::InvalidTodoStatus, {"todos", "list", "--status", "none"}},
        {K::MissingArgument, {"projects", "get"}},
        {K::MissingOneOf, {"processes", "input", "5"}},
        {K::MissingFlagValue, {"routine", "bundle", "--scope"}},
        {K::MissingCommand, {"todos"}},
        {K::UnexpectedArgument, {"projects", "get", "1", "2"}},
        {K::UnknownCommand, {"frob"}},
        {K::UnknownFlag, {"-x"}},
    };
    // This is the same coverage check as the first test, but reached through the parser rather
    // than the constructors.
    std::set<K> kinds;
    for (const auto& [kind, line] : cases) {
        SCOPED_TRACE(parser_test::show(line));
        auto got = parser_test::parse_line(line);
        // ASSERT ends the whole test if a line parses, because calling error() on a value would be
        // invalid.
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().kind, kind);
        kinds.insert(kind);
    }
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(parse_error_kind_count));
}

}  // namespace
}  // namespace tyvo
