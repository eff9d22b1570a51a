// Options of the processes group.
#include <gtest/gtest.h>

#include "parser_cases.hpp"

namespace tyvo {
namespace {

using namespace parser_test;

// Wraps a processes subcommand in the top-level Command variant, so expected values compare
// directly with the results of parse_line.
Command processes(ProcessesCommand c) { return Command{std::move(c)}; }

// Each expected command is built with designated initializers, so every member a row omits must
// equal its default for the == check to pass. processes(List{}) therefore pins that a bare list
// sets no filter, offset, limit or json.
TEST(ParserProcessesTest, Accepts) {
    using namespace processes_cmd;
    // Ids accept leading zeros ("0005" is 5) and the full int64 range up to INT64_MAX. --offset,
    // --lines, --wait-ms and --bytes also accept a leading '+'. Flags and positionals may
    // interleave, and --json may come before the id. A word starting with '-' is still taken where
    // a value is expected: "--all" after --arg, and "-3" as the new name. Names keep their
    // surrounding blanks and --arg keeps an empty string. --text "-" selects stdin, while an empty
    // --text stays inline. --bytes becomes a byte vector, with "007" giving 7.
    expect_accepts({
        {{"processes", "list"}, processes(List{})},
        {{"processes", "list", "--status", "running", "--project-id", "3", "--offset", "+0", "--limit", "10",
          "--json"},
         processes(List{{.project_id = 3, .status = "running", .offset = 0, .limit = 10, .json = true}})},
        {{"processes", "get", "5"}, processes(Get{{.id = 5}})},
        {{"processes", "get", "--json", "9223372036854775807"}, processes(Get{{.id = INT64_MAX, .json = true}})},
        {{"processes", "start", "5"}, processes(Start{{.id = 5}})},
        {{"processes", "stop", "5", "--json"}, processes(Stop{{.id = 5, .json = true}})},
        {{"processes", "restart", "0005"}, processes(Restart{{.id = 5}})},
        {{"processes", "start-all", "--project-id", "3"}, processes(StartAll{{.project_id = 3}})},
        {{"processes", "stop-all", "--project-id", "3", "--json"},
         processes(StopAll{{.project_id = 3, .json = true}})},
        {{"processes", "restart-all", "--project-id", "3"}, processes(RestartAll{{.project_id = 3}})},
        {{"processes", "spawn", "--kind", "terminal", "--project-id", "1"},
         processes(Spawn{{.project_id = 1, .kind = ProcessSpawnKind::Terminal}})},
        {{"processes", "spawn", "--kind", "agent", "--agent-tool-id", "2", "--project-id", "1", "--arg", "--all",
          "--arg", "abc", "--arg", "", "--name", "  my agent "},
         processes(Spawn{{.project_id = 1,
                          .kind = ProcessSpawnKind::Agent,
                          .agent_tool_id = 2,
                          .name = "  my agent ",
                          .args = {"--all", "abc", ""}}})},
        {{"processes", "delete", "5"}, processes(Delete{{.id = 5}})},
        {{"processes", "delete", "--project-id", "2", "5", "--confirm-stop-running", "--json"},
         processes(Delete{{.id = 5, .project_id = 2, .confirm_stop_running = true, .json = true}})},
        {{"processes", "rename", "5", " new name "}, processes(Rename{{.id = 5, .new_name = " new name "}})},
        {{"processes", "rename", "--json", "5", "-3"}, processes(Rename{{.id = 5, .new_name = "-3", .json = true}})},
        {{"processes", "output", "5"}, processes(Output{{.id = 5}})},
        {{"processes", "output", "5", "--lines", "+3", "--raw", "--project-id", "2", "--json"},
         processes(Output{{.id = 5, .project_id = 2, .lines = 3, .raw = true, .json = true}})},
        {{"processes", "input", "5", "--text", "abc"},
         processes(Input{{.id = 5, .text = text_source::Inline{"abc"}}})},
        {{"processes", "input", "5", "--text", "-"}, processes(Input{{.id = 5, .text = text_source::Stdin{}}})},
        {{"processes", "input", "5", "--text", ""}, processes(Input{{.id = 5, .text = text_source::Inline{""}}})},
        {{"processes", "input", "5", "--text", "abc", "--no-submit", "--intent", "interaction", "--wait-ms", "+15",
          "--project-id", "4", "--json"},
         processes(Input{{.id = 5,
                          .project_id = 4,
                          .text = text_source::Inline{"abc"},
                          .submit = false,
                          .intent = InputIntent::Interaction,
                          .wait_ms = 15,
                          .json = true}})},
        {{"processes", "input", "5", "--bytes", "+7,0,255,7", "--wait-ms", "0", "--intent", "message"},
         processes(Input{{.id = 5,
                          .bytes = std::vector<std::uint8_t>{7, 0, 255, 7},
                          .intent = InputIntent::Message,
                          .wait_ms = 0}})},
        {{"processes", "input", "5", "--bytes", "007"},
         processes(Input{{.id = 5, .bytes = std::vector<std::uint8_t>{7}}})},
    });
}

// Once the group and subcommand are read, every error carries "processes <sub>" as its label. A
// bare "processes" carries "processes", with a missing_command message pointing at the help of the
// group.
TEST(ParserProcessesTest, RejectsTargetsAndList) {
    // A process id rejects zero, a sign of either kind, the empty word, non-numbers and
    // 9223372036854775808 (INT64_MAX plus one), each reported as typed. The first positional is
    // checked as the id, so "abc 5" reports abc, while "5 abc" reports abc as unexpected. A lone
    // "-" is an unknown flag. --status is case-sensitive and rejected under the shared
    // invalid_value code. A value flag with nothing after it reports the flag as a missing
    // argument, not as missing_flag_value. start-all requires --project-id.
    expect_rejects({
        {{"processes"}, "missing_command",
         "missing command after processes. Run `tyvo processes --help` to see available commands.", "processes"},
        {{"processes", "get", "5", "abc"}, "unexpected_argument", "unexpected argument: abc", "processes get"},
        {{"processes", "get", "abc", "5"}, "invalid_process_id", "invalid process id: abc", "processes get"},
        {{"processes", "get", "0"}, "invalid_process_id", "invalid process id: 0", "processes get"},
        {{"processes", "get", "+5"}, "invalid_process_id", "invalid process id: +5", "processes get"},
        {{"processes", "get", "-5"}, "invalid_process_id", "invalid process id: -5", "processes get"},
        {{"processes", "get", ""}, "invalid_process_id", "invalid process id: ", "processes get"},
        {{"processes", "get", "9223372036854775808"}, "invalid_process_id",
         "invalid process id: 9223372036854775808", "processes get"},
        {{"processes", "get"}, "missing_argument", "missing required argument: <id>", "processes get"},
        {{"processes", "stop", "--json"}, "missing_argument", "missing required argument: <id>", "processes stop"},
        {{"processes", "start", "-"}, "unknown_flag", "unknown flag: -", "processes start"},
        {{"processes", "restart", "5", "--raw"}, "unknown_flag", "unknown flag: --raw", "processes restart"},
        {{"processes", "list", "--status", "Running"}, "invalid_value",
         "invalid --status: Running; expected one of: stopped, starting, running, stopping, exited, failed",
         "processes list"},
        {{"processes", "list", "3"}, "unexpected_argument", "unexpected argument: 3", "processes list"},
        {{"processes", "list", "--status", "running", "--status", "x"}, "duplicate_flag",
         "duplicate flag: --status", "processes list"},
        {{"processes", "list", "--project-id", "x"}, "invalid_project_id", "invalid project id: x",
         "processes list"},
        {{"processes", "list", "--project-id", "1", "--project-id", "2"}, "duplicate_flag",
         "duplicate flag: --project-id", "processes list"},
        {{"processes", "list", "--limit", "0"}, "invalid_limit", "invalid --limit: 0; expected a positive integer",
         "processes list"},
        {{"processes", "list", "--offset", "x"}, "invalid_offset",
         "invalid --offset: x; expected a zero-based integer", "processes list"},
        {{"processes", "list", "--status"}, "missing_argument", "missing required argument: --status",
         "processes list"},
        {{"processes", "start-all"}, "missing_argument", "missing required argument: --project-id",
         "processes start-all"},
        {{"processes", "stop-all", "--project-id", "3", "x"}, "unexpected_argument", "unexpected argument: x",
         "processes stop-all"},
        {{"processes", "restart-all", "5"}, "unexpected_argument", "unexpected argument: 5", "processes restart-all"},
    });
}

// --kind is case-sensitive: "Agent" is rejected while "agent" is accepted. A trailing --arg with
// no value reports --arg itself as missing. A positional word, even an empty one, is unexpected
// because spawn takes none. A blank --name counts as empty, and --project-id rejects 0 just as ids
// do.
TEST(ParserProcessesTest, RejectsSpawn) {
    // Errors found while reading a word come first: a duplicate flag, an unparsable value, a blank
    // --name. The requirement checks run only after all words are read. A missing --kind is
    // reported before anything that depends on it. For agent, a missing --agent-tool-id is
    // reported. For terminal, --agent-tool-id or --arg is rejected even when --project-id is also
    // absent, so these checks for the agent kind run before the --project-id requirement.
    expect_rejects({
        {{"processes", "spawn"}, "missing_argument", "missing required argument: --kind", "processes spawn"},
        {{"processes", "spawn", "--project-id", "1"}, "missing_argument", "missing required argument: --kind",
         "processes spawn"},
        {{"processes", "spawn", "--kind", "agent", "--project-id", "1"}, "missing_argument",
         "missing required argument: --agent-tool-id", "processes spawn"},
        {{"processes", "spawn", "--kind", "agent", "--agent-tool-id", "abc"}, "invalid_agent_tool_id",
         "invalid agent tool id: abc", "processes spawn"},
        {{"processes", "spawn", "--kind", "terminal", "--agent-tool-id", "abc", "--project-id", "1"},
         "invalid_argument", "invalid --agent-tool-id: only valid with --kind agent", "processes spawn"},
        {{"processes", "spawn", "--kind", "terminal", "--arg", "x", "--project-id", "1"}, "invalid_argument",
         "invalid --arg: only valid with --kind agent", "processes spawn"},
        {{"processes", "spawn", "--kind", "terminal", "--arg", "x"}, "invalid_argument",
         "invalid --arg: only valid with --kind agent", "processes spawn"},
        {{"processes", "spawn", "--kind", "agent", "--agent-tool-id", "2"}, "missing_argument",
         "missing required argument: --project-id", "processes spawn"},
        {{"processes", "spawn", "--kind", "Agent"}, "invalid_process_spawn_kind",
         "invalid --kind: Agent; expected terminal or agent", "processes spawn"},
        {{"processes", "spawn", "--kind", "agent", "--kind", "agent"}, "duplicate_flag", "duplicate flag: --kind",
         "processes spawn"},
        {{"processes", "spawn", "--agent-tool-id", "1", "--agent-tool-id", "2"}, "duplicate_flag",
         "duplicate flag: --agent-tool-id", "processes spawn"},
        {{"processes", "spawn", "--name", "  "}, "invalid_argument", "invalid --name: must not be empty",
         "processes spawn"},
        {{"processes", "spawn", "--name", "a", "--name", "b"}, "duplicate_flag", "duplicate flag: --name",
         "processes spawn"},
        {{"processes", "spawn", "--project-id", "0"}, "invalid_project_id", "invalid project id: 0",
         "processes spawn"},
        {{"processes", "spawn", ""}, "unexpected_argument", "unexpected argument: ", "processes spawn"},
        {{"processes", "spawn", "--arg"}, "missing_argument", "missing required argument: --arg", "processes spawn"},
    });
}

// Rename takes two positionals, id first. With none it reports <id>, with only the id it reports
// <new-name>, and a third word is unexpected. A whitespace-only name such as a tab counts as
// empty, and --name is not an option of rename. Boolean flags such as --raw and
// --confirm-stop-running may appear only once.
TEST(ParserProcessesTest, RejectsDeleteRenameOutput) {
    // --lines must be a positive integer. 18446744073709551616, which is 2^64, is rejected with
    // the same message as 0 and -1. output still reports a missing <id> when a valid --lines is
    // present.
    expect_rejects({
        {{"processes", "delete"}, "missing_argument", "missing required argument: <id>", "processes delete"},
        {{"processes", "delete", "5", "6"}, "unexpected_argument", "unexpected argument: 6", "processes delete"},
        {{"processes", "delete", "5", "--confirm-stop-running", "--confirm-stop-running"}, "duplicate_flag",
         "duplicate flag: --confirm-stop-running", "processes delete"},
        {{"processes", "rename", "5"}, "missing_argument", "missing required argument: <new-name>",
         "processes rename"},
        {{"processes", "rename"}, "missing_argument", "missing required argument: <id>", "processes rename"},
        {{"processes", "rename", "5", "\t"}, "invalid_argument", "invalid <new-name>: must not be empty",
         "processes rename"},
        {{"processes", "rename", "5", "a", "b"}, "unexpected_argument", "unexpected argument: b",
         "processes rename"},
        {{"processes", "rename", "x", "a"}, "invalid_process_id", "invalid process id: x", "processes rename"},
        {{"processes", "rename", "5", "--name", "a"}, "unknown_flag", "unknown flag: --name", "processes rename"},
        {{"processes", "output", "5", "--lines", "0"}, "invalid_lines",
         "invalid --lines: 0; expected a positive integer", "processes output"},
        {{"processes", "output", "5", "--lines", "18446744073709551616"}, "invalid_lines",
         "invalid --lines: 18446744073709551616; expected a positive integer", "processes output"},
        {{"processes", "output", "5", "--lines", "-1"}, "invalid_lines",
         "invalid --lines: -1; expected a positive integer", "processes output"},
        {{"processes", "output", "5", "--raw", "--raw"}, "duplicate_flag", "duplicate flag: --raw",
         "processes output"},
        {{"processes", "output", "--lines", "3"}, "missing_argument", "missing required argument: <id>",
         "processes output"},
    });
}

// A bare "input" reports the missing --text or --bytes rather than the missing id, so the source
// requirement is checked first. With a source but no id, <id> is reported. The conflict message
// names the two flags in the order they were given. A repeated flag is reported as a duplicate
// even when its value is missing, so the duplicate check fires on the flag word before its value
// is read.
TEST(ParserProcessesTest, RejectsInput) {
    // --bytes must be a non-empty comma list of decimal values from 0 to 255. Empty elements
    // (",1", "1,", "1,,2"), a blank after a comma, hex, a bare '+', a negative value, 256 and an
    // overlong number all fail with this one message, which never names the offending element.
    const std::string bytes_reason = "invalid --bytes: must be comma-separated integers from 0 to 255";
    // 0 is accepted, while -1, a decimal fraction, the empty word, a bare '+' and
    // 18446744073709551616 (2^64) are all rejected with this message.
    const std::string wait_reason = "invalid --wait-ms: must be a non-negative integer";
    // --intent is case-sensitive: "Message" fails while "message" is accepted. The --wait-ms
    // errors fire with no --text or --bytes present, so value errors come before the source
    // requirement. A second positional is unexpected even when a valid --text follows it.
    expect_rejects({
        {{"processes", "input", "5"}, "missing_argument", "missing required argument: --text or --bytes",
         "processes input"},
        {{"processes", "input"}, "missing_argument", "missing required argument: --text or --bytes",
         "processes input"},
        {{"processes", "input", "--text", "abc"}, "missing_argument", "missing required argument: <id>",
         "processes input"},
        {{"processes", "input", "5", "--bytes", "1", "--text", "abc"}, "conflicting_flags",
         "conflicting flags: --bytes and --text; choose exactly one of --text or --bytes", "processes input"},
        {{"processes", "input", "5", "--text", "abc", "--bytes", "1"}, "conflicting_flags",
         "conflicting flags: --text and --bytes; choose exactly one of --text or --bytes", "processes input"},
        {{"processes", "input", "5", "--text", "a", "--text", "b"}, "duplicate_flag", "duplicate flag: --text",
         "processes input"},
        // The duplicate is found before the conflict.
        {{"processes", "input", "5", "--bytes", "1", "--bytes"}, "duplicate_flag", "duplicate flag: --bytes",
         "processes input"},
        {{"processes", "input", "5", "--text"}, "missing_argument", "missing required argument: --text",
         "processes input"},
        {{"processes", "input", "5", "--bytes", "256"}, "invalid_argument", bytes_reason, "processes input"},
        {{"processes", "input", "5", "--bytes", "-1"}, "invalid_argument", bytes_reason, "processes input"},
        {{"processes", "input", "5", "--bytes", "1,,2"}, "invalid_argument", bytes_reason, "processes input"},
        {{"processes", "input", "5", "--bytes", ",1"}, "invalid_argument", bytes_reason, "processes input"},
        {{"processes", "input", "5", "--bytes", "1,"}, "invalid_argument", bytes_reason, "processes input"},
        {{"processes", "input", "5", "--bytes", "1, 2"}, "invalid_argument", bytes_reason, "processes input"},
        {{"processes", "input", "5", "--bytes", ""}, "invalid_argument", bytes_reason, "processes input"},
        {{"processes", "input", "5", "--bytes", "+"}, "invalid_argument", bytes_reason, "processes input"},
        {{"processes", "input", "5", "--bytes", "0x10"}, "invalid_argument", bytes_reason, "processes input"},
        {{"processes", "input", "5", "--bytes", "99999999999999999999999"}, "invalid_argument", bytes_reason,
         "processes input"},
        {{"processes", "input", "5", "--text", "a", "--intent", "Message"}, "invalid_argument",
         "invalid --intent: must be message or interaction", "processes input"},
        {{"processes", "input", "5", "--wait-ms", "-1"}, "invalid_argument", wait_reason, "processes input"},
        {{"processes", "input", "5", "--wait-ms", "1.5"}, "invalid_argument", wait_reason, "processes input"},
        {{"processes", "input", "5", "--wait-ms", ""}, "invalid_argument", wait_reason, "processes input"},
        {{"processes", "input", "5", "--wait-ms", "+"}, "invalid_argument", wait_reason, "processes input"},
        {{"processes", "input", "5", "--wait-ms", "18446744073709551616"}, "invalid_argument", wait_reason,
         "processes input"},
        {{"processes", "input", "5", "--no-submit", "--no-submit"}, "duplicate_flag", "duplicate flag: --no-submit",
         "processes input"},
        {{"processes", "input", "5", "6", "--text", "a"}, "unexpected_argument", "unexpected argument: 6",
         "processes input"},
    });
}

}  // namespace
}  // namespace tyvo
