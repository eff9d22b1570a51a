// Options of the projects, commands, routine and agents groups.
#include <gtest/gtest.h>

#include "parser_cases.hpp"

namespace tyvo {
namespace {

using namespace parser_test;

// Wraps a projects command so an expected value can be written as projects(List{...}). The
// parameter turns a brace-built List, Get and so on into ProjectsCommand, and the body builds the
// top-level Command that the cases compare against. The commands and routine tests below pass
// their structs directly, so those types reach Command without a helper.
Command projects(ProjectsCommand c) { return Command{std::move(c)}; }
// Same wrapper for the agents group. Its List, Get and Delete come from agents_cmd and have other
// fields than the projects structs of the same names, so each test brings only one of the two
// namespaces into scope.
Command agents(AgentsCommand c) { return Command{std::move(c)}; }

// Pins the number and text rules of the projects group. --limit is an unsigned 64-bit count: it
// takes a leading plus ("+5" becomes 5) and reaches UINT64_MAX. A project id is signed 64-bit, so
// INT64_MAX passes and leading zeros drop ("007" becomes 7). Names, paths and display names are
// stored exactly as typed, spaces included. A word like "-5" counts as a positional value rather
// than a flag.
TEST(ParserProjectsTest, Accepts) {
    using namespace projects_cmd;
    // Flags may come before or after positional words with the same result, as the two rename
    // --clear cases show. With --clear, the expected Rename leaves display_name at its default.
    // --confirm-stop-running only sets its bool.
    expect_accepts({
        {{"projects", "list"}, projects(List{})},
        {{"projects", "list", "--offset", "0", "--limit", "+5", "--json"},
         projects(List{.offset = 0, .limit = 5, .json = true})},
        {{"projects", "list", "--limit", "18446744073709551615"}, projects(List{.limit = UINT64_MAX})},
        {{"projects", "get", "5"}, projects(Get{.id = 5})},
        {{"projects", "get", "--json", "007"}, projects(Get{.id = 7, .json = true})},
        {{"projects", "get", "9223372036854775807"}, projects(Get{.id = INT64_MAX})},
        {{"projects", "create", "my proj", "-5"}, projects(Create{.name = "my proj", .path = "-5"})},
        {{"projects", "create", "--json", " a ", "/tmp/x"},
         projects(Create{.name = " a ", .path = "/tmp/x", .json = true})},
        {{"projects", "rename", "3", "--clear"}, projects(Rename{.id = 3})},
        {{"projects", "rename", "--clear", "3"}, projects(Rename{.id = 3})},
        {{"projects", "rename", "3", "  New name  "}, projects(Rename{.id = 3, .display_name = "  New name  "})},
        {{"projects", "rename", "3", "-7", "--json"}, projects(Rename{.id = 3, .display_name = "-7", .json = true})},
        {{"projects", "delete", "4"}, projects(Delete{.id = 4})},
        {{"projects", "delete", "--confirm-stop-running", "4", "--json"},
         projects(Delete{.id = 4, .confirm_stop_running = true, .json = true})},
    });
}

// Each case gives the arguments, the error code, the message and the command label the error
// carries. Several cases fix which error wins. A second --limit or --offset is a duplicate even
// when its own value is missing or invalid, so the duplicate check runs before the value is read.
// For get, a bad first word ("abc 5") reports the id, not the extra word.
TEST(ParserProjectsTest, Rejects) {
    // Limits must be at least 1 and offsets at least 0, each with its own code; "-1" after
    // --offset is read as the value, not as a flag. Ids are rejected when zero, negative, empty or
    // one past INT64_MAX. For create, a name or path made only of whitespace counts as empty, and
    // the name is checked before the missing path is noticed. For rename, the clash with --clear
    // is charged to whichever of the two came second, and it outranks the empty-name check.
    expect_rejects({
        {{"projects", "list", "--limit", "5", "--limit", "6"}, "duplicate_flag", "duplicate flag: --limit",
         "projects list"},
        {{"projects", "list", "--limit", "5", "--limit"}, "duplicate_flag", "duplicate flag: --limit",
         "projects list"},
        {{"projects", "list", "--offset", "1", "--offset", "x"}, "duplicate_flag", "duplicate flag: --offset",
         "projects list"},
        {{"projects", "list", "--limit", "abc"}, "invalid_limit", "invalid --limit: abc; expected a positive integer",
         "projects list"},
        {{"projects", "list", "--limit", "0"}, "invalid_limit", "invalid --limit: 0; expected a positive integer",
         "projects list"},
        {{"projects", "list", "--offset", "-1"}, "invalid_offset",
         "invalid --offset: -1; expected a zero-based integer", "projects list"},
        {{"projects", "list", "--offset"}, "missing_argument", "missing required argument: --offset",
         "projects list"},
        {{"projects", "list", "--limit"}, "missing_argument", "missing required argument: --limit", "projects list"},
        {{"projects", "list", "extra"}, "unexpected_argument", "unexpected argument: extra", "projects list"},
        {{"projects", "list", "--all"}, "unknown_flag", "unknown flag: --all", "projects list"},
        {{"projects", "list", "--json", "--json"}, "duplicate_flag", "duplicate flag: --json", "projects list"},

        {{"projects", "get"}, "missing_argument", "missing required argument: <id>", "projects get"},
        {{"projects", "get", "--json"}, "missing_argument", "missing required argument: <id>", "projects get"},
        {{"projects", "get", "1", "2"}, "unexpected_argument", "unexpected argument: 2", "projects get"},
        {{"projects", "get", "1", "x"}, "unexpected_argument", "unexpected argument: x", "projects get"},
        {{"projects", "get", "abc", "5"}, "invalid_project_id", "invalid project id: abc", "projects get"},
        {{"projects", "get", "0"}, "invalid_project_id", "invalid project id: 0", "projects get"},
        {{"projects", "get", "-5"}, "invalid_project_id", "invalid project id: -5", "projects get"},
        {{"projects", "get", ""}, "invalid_project_id", "invalid project id: ", "projects get"},
        {{"projects", "get", "9223372036854775808"}, "invalid_project_id",
         "invalid project id: 9223372036854775808", "projects get"},
        {{"projects", "get", "5", "--frob"}, "unknown_flag", "unknown flag: --frob", "projects get"},

        {{"projects", "create"}, "missing_argument", "missing required argument: <name>", "projects create"},
        {{"projects", "create", "name"}, "missing_argument", "missing required argument: <existing-path>",
         "projects create"},
        {{"projects", "create", "   ", "p"}, "invalid_argument", "invalid <name>: must not be empty",
         "projects create"},
        {{"projects", "create", "   "}, "invalid_argument", "invalid <name>: must not be empty", "projects create"},
        {{"projects", "create", "", "p"}, "invalid_argument", "invalid <name>: must not be empty", "projects create"},
        {{"projects", "create", "n", "\t"}, "invalid_argument", "invalid <existing-path>: must not be empty",
         "projects create"},
        {{"projects", "create", "a", "b", "c"}, "unexpected_argument", "unexpected argument: c", "projects create"},
        {{"projects", "create", "a", "--path", "b"}, "unknown_flag", "unknown flag: --path", "projects create"},

        {{"projects", "rename", "3", "name", "--clear"}, "invalid_argument",
         "invalid --clear: cannot be combined with <display-name>", "projects rename"},
        {{"projects", "rename", "3", "--clear", "name"}, "invalid_argument",
         "invalid <display-name>: cannot be combined with --clear", "projects rename"},
        {{"projects", "rename", "3", "--clear", "  "}, "invalid_argument",
         "invalid <display-name>: cannot be combined with --clear", "projects rename"},
        {{"projects", "rename", "3"}, "missing_argument", "missing required argument: <display-name>",
         "projects rename"},
        {{"projects", "rename", "--clear"}, "missing_argument", "missing required argument: <id>",
         "projects rename"},
        {{"projects", "rename"}, "missing_argument", "missing required argument: <id>", "projects rename"},
        {{"projects", "rename", "3", "a", "b"}, "unexpected_argument", "unexpected argument: b", "projects rename"},
        {{"projects", "rename", "3", " "}, "invalid_argument",
         "invalid <display-name>: must not be empty; use --clear to clear display name", "projects rename"},
        {{"projects", "rename", "3", "--clear", "--clear"}, "duplicate_flag", "duplicate flag: --clear",
         "projects rename"},
        {{"projects", "rename", "x", "y"}, "invalid_project_id", "invalid project id: x", "projects rename"},

        {{"projects", "delete", "5", "--confirm-stop-running", "--confirm-stop-running"}, "duplicate_flag",
         "duplicate flag: --confirm-stop-running", "projects delete"},
        {{"projects", "delete"}, "missing_argument", "missing required argument: <id>", "projects delete"},
        {{"projects", "delete", "5", "6"}, "unexpected_argument", "unexpected argument: 6", "projects delete"},
        {{"projects", "delete", "5", "--force"}, "unknown_flag", "unknown flag: --force", "projects delete"},
    });
}

// Batch actions take the project only through --project-id. Any positional word, even an empty
// string or "-5", is an unexpected argument, while a lone "-" is treated as an unknown flag.
// Unlike --limit under projects list, a project id here rejects a leading plus, so "+3" is an
// invalid id.
TEST(ParserCommandsTest, BatchCommandsNeedAProjectId) {
    // --json and --project-id may come in either order. The action is chosen by the subcommand
    // word and stored in the action field, so start-all, stop-all and restart-all share one
    // struct.
    expect_accepts({
        {{"commands", "start-all", "--project-id", "3"},
         CommandsCommand{.action = CommandsAction::StartAll, .project_id = 3}},
        {{"commands", "stop-all", "--json", "--project-id", "3"},
         CommandsCommand{.action = CommandsAction::StopAll, .project_id = 3, .json = true}},
        {{"commands", "restart-all", "--project-id", "12"},
         CommandsCommand{.action = CommandsAction::RestartAll, .project_id = 12}},
    });
    // As with projects list, a repeated --project-id counts as a duplicate even when the second
    // copy has no value, and a repeated --json is rejected too. Without the flag, the error names
    // --project-id, also when --json is the only other word.
    expect_rejects({
        {{"commands", "stop-all"}, "missing_argument", "missing required argument: --project-id",
         "commands stop-all"},
        {{"commands", "stop-all", "--json"}, "missing_argument", "missing required argument: --project-id",
         "commands stop-all"},
        {{"commands", "stop-all", "5"}, "unexpected_argument", "unexpected argument: 5", "commands stop-all"},
        {{"commands", "stop-all", ""}, "unexpected_argument", "unexpected argument: ", "commands stop-all"},
        {{"commands", "restart-all", "-5"}, "unexpected_argument", "unexpected argument: -5",
         "commands restart-all"},
        {{"commands", "start-all", "--project-id", "1", "--project-id"}, "duplicate_flag",
         "duplicate flag: --project-id", "commands start-all"},
        {{"commands", "start-all", "--project-id"}, "missing_argument", "missing required argument: --project-id",
         "commands start-all"},
        {{"commands", "start-all", "--project-id", "abc"}, "invalid_project_id", "invalid project id: abc",
         "commands start-all"},
        {{"commands", "start-all", "--project-id", "+3"}, "invalid_project_id", "invalid project id: +3",
         "commands start-all"},
        {{"commands", "start-all", "-"}, "unknown_flag", "unknown flag: -", "commands start-all"},
        {{"commands", "start-all", "--json", "--json"}, "duplicate_flag", "duplicate flag: --json",
         "commands start-all"},
    });
}

// Repeated --scope and --root values are collected in the order given, duplicates kept ("all"
// twice stays twice). A flag value is taken from the next word as is, so --root accepts "" and
// "--r". Words that are not flags land in dirs, including "-5" and the empty string. A repeated
// --check is accepted and just stays true, unlike a repeated --json.
TEST(ParserRoutineTest, BundleIsParsedCompletely) {
    // With no words after bundle, the result is a default RoutineBundleCommand with no scopes,
    // roots or dirs and both switches off.
    expect_accepts({
        {{"routine", "bundle"}, RoutineBundleCommand{}},
        {{"routine", "bundle", "--check", "--scope", "shipped", "--check", "--scope", "all", "--root", "", "--root",
          "--r", "dirA", "-5", "", "--json"},
         RoutineBundleCommand{.scopes = {RoutineScope::Shipped, RoutineScope::All},
                              .roots = {"", "--r"},
                              .dirs = {"dirA", "-5", ""},
                              .check = true,
                              .json = true}},
        {{"routine", "bundle", "--scope", "all", "--scope", "all", "--scope", "project"},
         RoutineBundleCommand{.scopes = {RoutineScope::All, RoutineScope::All, RoutineScope::Project}}},
    });
    // Scope names must match exactly in lower case, so "All" and "" fail with a message listing
    // the three choices. A flag with no value here gives the code missing_flag_value and the text
    // "requires a value", not the missing_argument wording of the other groups. Only "-x" and "-"
    // are unknown flags; "-5" above is a directory.
    expect_rejects({
        {{"routine", "bundle", "--scope", "All"}, "invalid_value",
         "invalid --scope: All; expected shipped, project, or all", "routine bundle"},
        {{"routine", "bundle", "--scope", ""}, "invalid_value", "invalid --scope: ; expected shipped, project, or all",
         "routine bundle"},
        {{"routine", "bundle", "--scope"}, "missing_flag_value", "--scope requires a value", "routine bundle"},
        {{"routine", "bundle", "--root"}, "missing_flag_value", "--root requires a value", "routine bundle"},
        {{"routine", "bundle", "--json", "--json"}, "duplicate_flag", "duplicate flag: --json", "routine bundle"},
        {{"routine", "bundle", "-x"}, "unknown_flag", "unknown flag: -x", "routine bundle"},
        {{"routine", "bundle", "-"}, "unknown_flag", "unknown flag: -", "routine bundle"},
    });
}

// The add and update cases show how agent fields are built. Each flag becomes a camelCase key
// (--default-args gives defaultArgs, --headless-cmd gives headlessCmd), and keys follow the order
// the flags were given. String values are kept verbatim even when empty or starting with "--".
// --enabled turns into a JSON boolean. --clear-headless-cmd stores headlessCmd as JSON null
// instead of leaving the key out.
TEST(ParserAgentsTest, Accepts) {
    using namespace agents_cmd;
    // enable and disable share one SetEnabled struct that differs only in enabled. configs,
    // installations and refresh-health carry just the json switch, which the expected values set
    // positionally.
    expect_accepts({
        {{"agents", "list"}, agents(List{})},
        {{"agents", "list", "--all", "--json"}, agents(List{.all = true, .json = true})},
        {{"agents", "list", "--json", "--all"}, agents(List{.all = true, .json = true})},
        {{"agents", "configs", "--json"}, agents(Configs{true})},
        {{"agents", "installations"}, agents(Installations{false})},
        {{"agents", "refresh-health", "--json"}, agents(RefreshHealth{true})},
        {{"agents", "get", "7", "--json"}, agents(Get{.id = 7, .json = true})},
        {{"agents", "delete", "7"}, agents(Delete{.id = 7})},
        {{"agents", "enable", "7"}, agents(SetEnabled{.id = 7, .enabled = true})},
        {{"agents", "disable", "7", "--json"}, agents(SetEnabled{.id = 7, .enabled = false, .json = true})},
        {{"agents", "add", "--name", "", "--command", "c"},
         agents(Add{.fields = {{"name", ""}, {"command", "c"}}})},
        {{"agents", "add", "--command", "c", "--name", "n", "--default-args", "-a -b", "--icon", "i",
          "--tool-type-mode", "whatever", "--manual-tool-type", " ", "--headless-cmd", "--x", "--prompt-mode", "p",
          "--enabled", "false", "--json"},
         agents(Add{.fields = {{"command", "c"},
                               {"name", "n"},
                               {"defaultArgs", "-a -b"},
                               {"icon", "i"},
                               {"toolTypeMode", "whatever"},
                               {"manualToolType", " "},
                               {"headlessCmd", "--x"},
                               {"promptMode", "p"},
                               {"enabled", false}},
                    .json = true})},
        {{"agents", "update", "3", "--icon", "x", "--name", "y"},
         agents(Update{.id = 3, .fields = {{"icon", "x"}, {"name", "y"}}})},
        {{"agents", "update", "3", "--clear-headless-cmd"},
         agents(Update{.id = 3, .fields = {{"headlessCmd", json::Null{}}}})},
        {{"agents", "update", "3", "--json", "--enabled", "true"},
         agents(Update{.id = 3, .fields = {{"enabled", true}}, .json = true})},
    });
}

// Error precedence differs from the projects group in places. A repeated --all outranks the stray
// word "extra" that comes before it, while "extra" alone is reported. The word after get is taken
// as the id even when it is "--json", so it fails as an invalid agent tool id rather than being
// read as a flag. The missing id is named "id" without angle brackets.
TEST(ParserAgentsTest, Rejects) {
    // update needs at least one field flag, and --json does not count as one. --headless-cmd and
    // --clear-headless-cmd share one slot, so any second use of either is a duplicate named
    // --headless-cmd. For add, --name is demanded before --command. --enabled accepts only
    // lower-case true or false; other values use the unexpected_argument code with a message
    // naming the flag. --tool-type is unknown even though --tool-type-mode exists.
    expect_rejects({
        {{"agents"}, "missing_command",
         "missing command after agents. Run `tyvo agents --help` to see available commands.", "agents"},
        {{"agents", "list", "extra", "--all", "--all"}, "duplicate_flag", "duplicate flag: --all", "agents list"},
        {{"agents", "list", "extra", "--all"}, "unexpected_argument", "unexpected argument: extra", "agents list"},
        {{"agents", "list", "--bogus"}, "unknown_flag", "unknown flag: --bogus", "agents list"},
        {{"agents", "configs", "x"}, "unexpected_argument", "unexpected argument: x", "agents configs"},
        {{"agents", "get"}, "missing_argument", "missing required argument: id", "agents get"},
        {{"agents", "get", "--json"}, "invalid_agent_tool_id", "invalid agent tool id: --json", "agents get"},
        {{"agents", "get", "7", "8"}, "unexpected_argument", "unexpected argument: 8", "agents get"},
        {{"agents", "get", "0"}, "invalid_agent_tool_id", "invalid agent tool id: 0", "agents get"},
        {{"agents", "enable", "7", "--json", "--json"}, "duplicate_flag", "duplicate flag: --json", "agents enable"},
        {{"agents", "disable", "7", "x"}, "unexpected_argument", "unexpected argument: x", "agents disable"},
        {{"agents", "delete"}, "missing_argument", "missing required argument: id", "agents delete"},
        {{"agents", "update"}, "missing_argument", "missing required argument: id", "agents update"},
        {{"agents", "update", "3"}, "missing_argument",
         "missing required argument: at least one agent configuration field", "agents update"},
        {{"agents", "update", "3", "--json"}, "missing_argument",
         "missing required argument: at least one agent configuration field", "agents update"},
        {{"agents", "update", "3", "--headless-cmd", "x", "--clear-headless-cmd"}, "duplicate_flag",
         "duplicate flag: --headless-cmd", "agents update"},
        {{"agents", "update", "3", "--clear-headless-cmd", "--headless-cmd", "x"}, "duplicate_flag",
         "duplicate flag: --headless-cmd", "agents update"},
        {{"agents", "update", "3", "--clear-headless-cmd", "--clear-headless-cmd"}, "duplicate_flag",
         "duplicate flag: --headless-cmd", "agents update"},
        {{"agents", "update", "x", "--name", "n"}, "invalid_agent_tool_id", "invalid agent tool id: x",
         "agents update"},
        {{"agents", "add"}, "missing_argument", "missing required argument: --name", "agents add"},
        {{"agents", "add", "--command", "c"}, "missing_argument", "missing required argument: --name", "agents add"},
        {{"agents", "add", "--name", "n"}, "missing_argument", "missing required argument: --command", "agents add"},
        {{"agents", "add", "--name", "n", "--command", "c", "--enabled", "yes"}, "unexpected_argument",
         "unexpected argument: --enabled expects true or false", "agents add"},
        {{"agents", "add", "--name", "n", "--command", "c", "--enabled", "True"}, "unexpected_argument",
         "unexpected argument: --enabled expects true or false", "agents add"},
        {{"agents", "add", "--name", "n", "--command", "c", "--enabled"}, "missing_argument",
         "missing required argument: --enabled", "agents add"},
        {{"agents", "add", "--name"}, "missing_argument", "missing required argument: --name", "agents add"},
        {{"agents", "add", "--name", "n", "--name", "m"}, "duplicate_flag", "duplicate flag: --name", "agents add"},
        {{"agents", "add", "--name", "n", "--name"}, "duplicate_flag", "duplicate flag: --name", "agents add"},
        {{"agents", "add", "--enabled", "true", "--enabled", "x"}, "duplicate_flag", "duplicate flag: --enabled",
         "agents add"},
        {{"agents", "add", "--name", "n", "--command", "c", "extra"}, "unexpected_argument",
         "unexpected argument: extra", "agents add"},
        {{"agents", "add", "--name", "n", "--command", "c", ""}, "unexpected_argument", "unexpected argument: ",
         "agents add"},
        {{"agents", "add", "--name", "n", "--command", "c", "-5"}, "unexpected_argument", "unexpected argument: -5",
         "agents add"},
        {{"agents", "add", "--name", "n", "--command", "c", "-"}, "unknown_flag", "unknown flag: -", "agents add"},
        {{"agents", "add", "--name", "n", "--command", "c", "--tool-type", "x"}, "unknown_flag",
         "unknown flag: --tool-type", "agents add"},
        {{"agents", "add", "--json", "--name", "n", "--json"}, "duplicate_flag", "duplicate flag: --json",
         "agents add"},
        {{"agents", "update", "3", "x"}, "unexpected_argument", "unexpected argument: x", "agents update"},
    });
}

}  // namespace
}  // namespace tyvo
