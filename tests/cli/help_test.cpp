// Help output, checked byte for byte.
#include "cli/help.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/stream.hpp"
#include "support/run_tyvo.hpp"

namespace tyvo {
namespace {

// Holds the exit status and all text written to both streams by one show_help call, so a test can
// check all three together.
struct HelpRun {
    // The tests below expect 0 when help is printed and 64 when a topic is refused.
    int status;
    std::string out;
    std::string err;
};

// Runs show_help in memory with two fresh StringStreams, so each call starts from empty buffers.
// std::nullopt asks for the main usage text, and the binary test compares real standard output
// against this function's output for the same topic.
HelpRun help(std::optional<std::string> topic) {
    StringStream out;
    StringStream err;
    // show_help writes help to out and refusals to err. The tests check that the stream not used
    // by the call stays empty.
    const int status = show_help(topic, out, err);
    return {status, out.str(), err.str()};
}

// Splits on '\n' only. A final newline adds no empty last line: "a\nb\n" gives {"a","b"}, "a\n\nb"
// gives {"a","","b"}, and "" gives no lines. Because a missing final newline is hidden here,
// callers check the last byte separately.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // No newline is left, so the rest is the last line. The break is needed because
        // remove_prefix will not run to empty the view.
        if (end == std::string_view::npos) {
            lines.emplace_back(text);
            break;
        }
        lines.emplace_back(text.substr(0, end));
        // Steps past the newline. When it was the last byte, text becomes empty and the loop ends
        // without adding an empty line.
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Records every write separately, to check that help goes out line by line.
class RecordingStream final : public OutputStream {
public:
    // Stores each call's text as its own element and does no joining, so OneWritePerLine can see
    // exactly how show_help split its output.
    void write(std::string_view text) override { writes.emplace_back(text); }
    std::vector<std::string> writes;
};

// Pairs a topic with the exact text show_help must print for it. Because each raw string closes on
// its own line, every text ends with one '\n'.
struct ExpectedHelp {
    const char* topic;
    const char* text;
};

// The group texts and the command records that are fixed word for word.
const ExpectedHelp kFixedTexts[] = {
    {"agents",
     R"(Tyvo CLI help: agents

Manage global agent configurations and inspect installations.

Usage:
  tyvo agents list [--all] [--json]
  tyvo agents add --name <name> --command <command> [options]
  tyvo agents update <id> [options]

Commands:
  list          List enabled runtimes; --all includes complete disabled configurations.
  configs       List complete configurations, including disabled agents.
  get           Read an agent configuration.
  add           Add an agent configuration.
  update        Patch an agent configuration.
  delete        Delete an agent configuration.
  enable        Enable an agent.
  disable       Disable an agent.
  installations Inspect installations and cached health.
  refresh-health  Probe installation health.

Options:
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command group.
)"},
    {"projects",
     R"(Tyvo CLI help: projects

Create, inspect, rename, and delete Tyvo projects.

Usage:
  tyvo projects list [--json] [--offset <n>] [--limit <n>]
  tyvo projects get <id> [--json]
  tyvo projects create <name> <existing-path> [--json]
  tyvo projects rename <id> (<display-name> | --clear) [--json]
  tyvo projects delete <id> [--confirm-stop-running] [--json]

Commands:
  list          List projects.
  get           Show one project.
  create        Create a project for an existing local path.
  rename        Set or clear a project display name.
  delete        Delete a project.

Options:
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command group.
)"},
    {"commands",
     R"(Tyvo CLI help: commands

Start, stop, and restart trusted command processes in a project.

Usage:
  tyvo commands start-all --project-id <id> [--json]
  tyvo commands stop-all --project-id <id> [--json]
  tyvo commands restart-all --project-id <id> [--json]

Commands:
  start-all     Start all trusted command processes in a project.
  stop-all      Stop all running command processes in a project.
  restart-all   Restart project commands after admission, then start trusted commands. With no trusted candidates, nothing is stopped or started; use commands stop-all for a stop-only request.

Options:
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command group.
)"},
    {"routine",
     R"(Tyvo CLI help: routine

Bundle Tyvo routine author source into generated sandbox artifacts.

Usage:
  tyvo routine bundle [--scope shipped|project|all] [--root <dir>] [--check] [routine dirs...] [--json]

Commands:
  bundle        Bundle routine source and imports.

Options:
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command group.
)"},
    {"processes",
     R"(Tyvo CLI help: processes

Inspect and control individual terminals, commands, and agents.

Usage:
  tyvo processes list [--project-id <id>] [--status <status>] [--offset <n>] [--limit <n>] [--json]
  tyvo processes get <id> [--json]
  tyvo processes spawn --project-id <id> --kind terminal [--name <name>] [--json]
  tyvo processes spawn --project-id <id> --kind agent --agent-tool-id <id> [--name <name>] [--arg <arg> ...] [--json]
  tyvo processes start <id> [--json]
  tyvo processes stop <id> [--json]
  tyvo processes delete <id> [--project-id <id>] [--confirm-stop-running] [--json]
  tyvo processes restart <id> [--json]
  tyvo processes rename <id> <new-name> [--json]
  tyvo processes output <id> [--project-id <id>] [--lines <n>] [--raw] [--json]

Commands:
  list          List processes, optionally filtered by status.
  get           Show one process.
  spawn         Create and start a terminal or agent.
  start         Start one process.
  stop          Stop one process.
  delete        Delete one process.
  restart       Restart one process.
  rename        Rename one process.
  output        Show recent process output.

Options:
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command group.
)"},
    {"todos",
     R"(Tyvo CLI help: todos

List, inspect, create, update, complete, and delete project todos.

Usage:
  tyvo todos list --project-id <id> [--completed true|false] [--status <status>] [--is-blocked true|false] [--priority <priority>] [--query <query>] [--tag <tag> ...] [--sort <sort>] [--offset <n>] [--limit <n>] [--json]
  tyvo todos get <id> --project-id <id> [--json]
  tyvo todos create --project-id <id> --title <title> [--body <body> | --body-file <path|->] [--priority <priority>] [--tag <tag> ...] [--json]
  tyvo todos update <id> --project-id <id> [--title <title>] [--body <body> | --body-file <path|->] [--priority <priority>] [--status <status>] [--tag <tag> ...] [--json]
  tyvo todos delete <id> --project-id <id> [--force] [--json]
  tyvo todos complete <id> --project-id <id> [--release-lock true|false] [--json]
  tyvo todos incomplete <id> --project-id <id> [--release-lock true|false] [--json]

Commands:
  list          List project todos.
  get           Show one project todo.
  create        Create a project todo.
  update        Update a project todo.
  delete        Delete a project todo.
  complete      Mark a project todo complete.
  incomplete    Mark a project todo incomplete.

Options:
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command group.
)"},
    {"scratchpads",
     R"(Tyvo CLI help: scratchpads

List, read, create, update, archive, and delete project scratchpads.

Usage:
  tyvo scratchpads list --project-id <id> [--json] [--tag <tag>] [--query <query>] [--include-archived] [--offset <n>] [--limit <n>]
  tyvo scratchpads read <id> --project-id <id> [--json] [--mode full|content|headings|section] [--section-heading <heading>] [--offset <n>] [--limit <n>]
  tyvo scratchpads create --project-id <id> --name <name> (--content <text> | --content-file <path|->) [--tag <tag> ...] [--json]
  tyvo scratchpads update <id> --project-id <id> --expected-revision <n> [--name <name>] [--content <text> | --content-file <path|->] [--tag <tag> ...] [--json]
  tyvo scratchpads append <id> --project-id <id> (--content <text> | --content-file <path|->) --expected-revision <n> [--newline] [--json]
  tyvo scratchpads rename <id> --project-id <id> --name <name> --expected-revision <n> [--json]
  tyvo scratchpads archive <id> --project-id <id> [--json]
  tyvo scratchpads unarchive <id> --project-id <id> [--json]
  tyvo scratchpads delete <id> --project-id <id> --expected-revision <n> --confirm [--json]

Commands:
  list          List project scratchpads.
  read          Read one project scratchpad.
  create        Create a project scratchpad.
  update        Replace a project scratchpad.
  append        Append to a project scratchpad.
  rename        Rename a project scratchpad.
  archive       Archive a project scratchpad.
  unarchive     Unarchive a project scratchpad.
  delete        Delete a project scratchpad.

Options:
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command group.
)"},
    {"version",
     R"(Tyvo CLI help: version

Show the running app version.

Usage:
  tyvo version [--json]

Options:
  --json                  Emit JSON.
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command.
)"},
    {"agents add",
     R"(Tyvo CLI help: agents add

Add a global agent configuration; this does not install software.

Usage:
  tyvo agents add --name <name> --command <command> [options] [--json]

Options:
  --name <name>           Agent display name (required when adding).
  --command <command>     Executable command (required when adding).
  --default-args <args>   Default launch arguments; quote the argument string.
  --icon <icon>           Icon identifier.
  --tool-type-mode <auto|manual>  Automatic detection or manual analyzer selection.
  --manual-tool-type <type>  Analyzer type; required when switching to manual mode.
  --headless-cmd <command>  Headless command.
  --clear-headless-cmd    Clear the headless command.
  --prompt-mode <stdin|arg>  How prompts are delivered to the headless command.
  --enabled <true|false>  Allow future launches; existing sessions stay running.
  --json                  Emit JSON.
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command.
)"},
    {"projects delete",
     R"(Tyvo CLI help: projects delete

Delete a project.

Usage:
  tyvo projects delete <id> [--confirm-stop-running] [--json]

Options:
  --json                  Emit JSON.
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --confirm-stop-running  Stop running processes before deleting the project.
  --help                  Show help for this command.
)"},
    {"commands restart-all",
     R"(Tyvo CLI help: commands restart-all

Restart project commands after admission, then start trusted commands. With no trusted candidates, nothing is stopped or started; use commands stop-all for a stop-only request.

Usage:
  tyvo commands restart-all --project-id <id> [--json]

Options:
  --project-id <id>       Select a project.
  --json                  Emit JSON.
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command.
)"},
    {"routine bundle",
     R"(Tyvo CLI help: routine bundle

Bundle Tyvo routine source into generated sandbox artifacts.

Usage:
  tyvo routine bundle [--scope shipped|project|all] [--root <dir>] [--check] [routine dirs...] [--json]

Options:
  --scope <scope>         Bundle scope: shipped, project, or all.
  --root <dir>            Discover routine source under a directory.
  --check                 Type-check routine sources and check generated artifacts without writing.
  --json                  Emit JSON.
  --help                  Show help for this command.
)"},
    {"processes spawn",
     R"(Tyvo CLI help: processes spawn

Create and start a terminal or agent.

Usage:
  tyvo processes spawn --project-id <id> --kind terminal [--name <name>] [--json]
  tyvo processes spawn --project-id <id> --kind agent --agent-tool-id <id> [--name <name>] [--arg <arg> ...] [--json]

Options:
  --project-id <id>       Select a project.
  --kind <kind>           Process kind: terminal or agent.
  --agent-tool-id <id>    Required when spawning an agent. Use `tyvo agents list` to find IDs.
  --name <name>           Set the process name.
  --arg <arg>             Pass an extra agent argument. May be repeated.
  --json                  Emit JSON.
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command.
)"},
    {"processes start-all",
     R"(Tyvo CLI help: processes start-all

Legacy alias for `tyvo commands start-all`.

Usage:
  tyvo processes start-all --project-id <id> [--json]

Options:
  --project-id <id>       Select a project.
  --json                  Emit JSON.
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command.
)"},
    {"todos create",
     R"(Tyvo CLI help: todos create

Create a project todo.

Usage:
  tyvo todos create --project-id <id> --title <title> [--body <body> | --body-file <path|->] [--priority <priority>] [--tag <tag> ...] [--json]

Options:
  --project-id <id>       Select a project.
  --title <title>         Set the todo title.
  --body <body>           Set the todo body.
  --body-file <path|->    Read the todo body from a file, or stdin with -.
  --priority <value>      Set the todo priority: high, medium, or low.
  --tag <tag>             Add a tag. Tags are normalized to lowercase. May be repeated.
  --json                  Emit JSON.
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command.
)"},
    {"scratchpads append",
     R"(Tyvo CLI help: scratchpads append

Append to a project scratchpad.

Usage:
  tyvo scratchpads append <id> --project-id <id> (--content <text> | --content-file <path|->) --expected-revision <n> [--newline] [--json]

Options:
  --project-id <id>       Select a project.
  --content <text>        Append scratchpad content.
  --content-file <path|-> Read scratchpad content from a file, or stdin with -.
  --newline               Insert one newline before appended content.
  --expected-revision <n> Require the current scratchpad revision.
  --json                  Emit JSON.
  --app-data-dir <dir>    Use this Tyvo app data directory for discovery.
  --help                  Show help for this command.
)"},
};

// For each fixed topic, the status must be 0, the output must match byte for byte, and standard
// error must stay empty. SCOPED_TRACE puts the topic into any failure message.
TEST(HelpFixedTexts, PrintEachTopicExactly) {
    for (const auto& expected : kFixedTexts) {
        SCOPED_TRACE(expected.topic);
        // help takes an optional std::string, so the C string is converted here.
        const auto result = help(std::string(expected.topic));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, expected.text);
        EXPECT_EQ(result.err, "");
    }
}

// Checks the padding where names reach or pass their column. Group command names pad to 14
// characters: "installations" (13) gets one blank, and "refresh-health" (14) gets two. Option
// names pad to 24 characters, and longer names get two blanks.
TEST(HelpFixedTexts, ColumnEdgeCases) {
    const auto agents = help("agents").out;
    // "refresh-health" fills the 14-character column, so two blanks separate it from the
    // description instead of none.
    EXPECT_NE(agents.find("\n  refresh-health  Probe installation health.\n"), std::string::npos);
    EXPECT_NE(agents.find("\n  installations Inspect installations and cached health.\n"), std::string::npos);

    // Each of these names is 22 characters or more, for example "--tool-type-mode <auto|manual>"
    // at 30. Each must be followed by exactly two blanks.
    const auto add = help("agents add").out;
    for (const char* line : {
             "  --tool-type-mode <auto|manual>  Automatic detection or manual analyzer selection.\n",
             "  --manual-tool-type <type>  Analyzer type; required when switching to manual mode.\n",
             "  --prompt-mode <stdin|arg>  How prompts are delivered to the headless command.\n",
             "  --headless-cmd <command>  Headless command.\n",
             "  --enabled <true|false>  Allow future launches; existing sessions stay running.\n",
         }) {
        EXPECT_NE(add.find(line), std::string::npos) << line;
    }

    const auto append = help("scratchpads append").out;
    // "--content-file <path|->" and "--expected-revision <n>" are 23 characters. One blank brings
    // each description to the same column as the padded rows.
    EXPECT_NE(append.find("\n  --content-file <path|-> Read scratchpad"), std::string::npos);
    EXPECT_NE(append.find("\n  --expected-revision <n> Require"), std::string::npos);
    // "--section-heading <heading>" is 27 characters, so it takes the two-blank form.
    EXPECT_NE(help("scratchpads read").out.find("\n  --section-heading <heading>  "), std::string::npos);
}

// write_help_option_line indents by two blanks and pads names to 24 characters, so descriptions
// start at index 26. A 23-character name gets one blank, a 24-character name gets two, and an
// empty name gives 26 blanks.
TEST(HelpOptionLine, PadsShortFlagsAndSeparatesLongOnes) {
    struct Case {
        const char* flag;
        const char* expected;
    };
    const Case cases[] = {
        {"--x", "  --x                     d\n"},
        {"12345678901234567890123", "  12345678901234567890123 d\n"},
        {"123456789012345678901234", "  123456789012345678901234  d\n"},
        {"", "                          d\n"},
    };
    for (const auto& c : cases) {
        StringStream out;
        write_help_option_line(out, {c.flag, "d"});
        EXPECT_EQ(out.str(), c.expected) << c.flag;
    }
}

// Every command's help follows one layout; the 42 records not fixed word for word are checked by it.
TEST(HelpCommands, EveryRecordFollowsTheLayout) {
    // The registry holds 51 command records. Nine of them, including version, appear in
    // kFixedTexts.
    ASSERT_EQ(help_commands().size(), 51u);
    for (const auto& command : help_commands()) {
        SCOPED_TRACE(std::string(command.name));
        const auto result = help(std::string(command.name));
        ASSERT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        // The output must end in '\n' before this check, because split_lines hides a missing final
        // newline.
        const auto lines = split_lines(result.out);
        ASSERT_EQ(result.out.back(), '\n');
        // Five header lines (title, blank, summary, blank, "Usage:"), then the usage lines, a
        // blank and "Options:", one line per option row, and finally the "--help" row. That row is
        // printed but never stored in command.options. For version this is 5 + 1 + 2 + 2 + 1 = 11
        // lines.
        ASSERT_EQ(lines.size(), 5 + command.usage.size() + 2 + command.options.size() + 1);
        EXPECT_EQ(lines[0], "Tyvo CLI help: " + std::string(command.name));
        EXPECT_EQ(lines[1], "");
        EXPECT_FALSE(command.summary.empty());
        EXPECT_EQ(lines[2], command.summary);
        EXPECT_EQ(lines[3], "");
        EXPECT_EQ(lines[4], "Usage:");
        ASSERT_FALSE(command.usage.empty());
        for (std::size_t i = 0; i < command.usage.size(); ++i) {
            EXPECT_EQ(lines[5 + i], "  " + std::string(command.usage[i]));
            // The prefix includes a blank after the name, so each usage line must carry at least
            // one word after "tyvo <name>".
            EXPECT_TRUE(command.usage[i].starts_with("tyvo " + std::string(command.name) + " ")) << command.usage[i];
        }
        // Index of the blank line that follows the last usage line. "Options:" sits right after
        // it.
        const std::size_t options_at = 5 + command.usage.size();
        EXPECT_EQ(lines[options_at], "");
        EXPECT_EQ(lines[options_at + 1], "Options:");
        // A command ends with the command wording of the --help row, unlike a group, which says
        // "this command group".
        EXPECT_EQ(lines.back(), "  --help                  Show help for this command.");
        for (const auto& line : lines) {
            EXPECT_EQ(line.find('\t'), std::string::npos);
            // No line may end in a blank. This covers padding that runs past a short description.
            EXPECT_FALSE(!line.empty() && line.back() == ' ') << "trailing blank: " << line;
        }

        // Every record offers --json, and all but routine bundle the app data directory,
        // as the last row (projects delete keeps --confirm-stop-running after it).
        std::vector<std::string_view> flags;
        // Collects only the stored rows, so the printed --help row is not part of these checks.
        for (const auto& row : command.options) flags.push_back(row.name);
        EXPECT_NE(std::find(flags.begin(), flags.end(), "--json"), flags.end());
        // routine bundle has no app data directory row, so --json must be its last stored row.
        if (command.name == "routine bundle") {
            EXPECT_EQ(flags.back(), "--json");
        } else if (command.name == "projects delete") {
            // projects delete lists --confirm-stop-running after the app data directory row, so
            // that row is second from last here.
            EXPECT_EQ(flags[flags.size() - 2], APP_DATA_DIR_HELP_ROW.name);
        } else {
            // Reading flags.size() - 2 needs at least two rows, so a shorter list stops this case
            // before the index is read.
            ASSERT_GE(flags.size(), 2u);
            EXPECT_EQ(flags[flags.size() - 2], "--json");
            // Both name and description must equal the shared APP_DATA_DIR_HELP_ROW, so this row
            // reads the same in every command.
            EXPECT_EQ(command.options.back().name, APP_DATA_DIR_HELP_ROW.name);
            EXPECT_EQ(command.options.back().description, APP_DATA_DIR_HELP_ROW.description);
        }
        // A set drops repeated names, so any repeat makes it smaller than the list.
        std::set<std::string_view> unique(flags.begin(), flags.end());
        EXPECT_EQ(unique.size(), flags.size()) << "a flag is listed twice";
    }
}

TEST(HelpCommands, RegistryOrderAndGroups) {
    // Registry order: version, status and doctor come first, then each group's commands. The three
    // processes aliases come after processes input.
    const std::vector<std::string_view> expected_commands = {
        "version", "status", "doctor", "agents list", "agents configs", "agents get", "agents add",
        "agents update", "agents delete", "agents enable", "agents disable", "agents installations",
        "agents refresh-health", "projects list", "projects get", "projects create", "projects rename",
        "projects delete", "commands start-all", "commands stop-all", "commands restart-all", "routine bundle",
        "processes list", "processes get", "processes spawn", "processes start", "processes stop",
        "processes delete", "processes restart", "processes rename", "processes output", "processes input",
        "processes start-all", "processes stop-all", "processes restart-all", "todos list", "todos get",
        "todos create", "todos update", "todos delete", "todos complete", "todos incomplete", "scratchpads list",
        "scratchpads read", "scratchpads create", "scratchpads update", "scratchpads append", "scratchpads rename",
        "scratchpads archive", "scratchpads unarchive", "scratchpads delete"};
    std::vector<std::string_view> names;
    for (const auto& command : help_commands()) names.push_back(command.name);
    // Comparing whole vectors checks both order and membership.
    EXPECT_EQ(names, expected_commands);

    // Groups follow the same order in which their commands first appear in the command list above.
    const std::vector<std::string_view> expected_groups = {"agents",    "projects", "commands",   "routine",
                                                           "processes", "todos",    "scratchpads"};
    std::vector<std::string_view> groups;
    for (const auto& group : help_groups()) groups.push_back(group.name);
    EXPECT_EQ(groups, expected_groups);
}

TEST(HelpTopicNames, LongestFirstAndStable) {
    // 58 topic names: the 51 command names plus the 7 group names.
    const auto names = help_topic_names();
    ASSERT_EQ(names.size(), 58u);
    // The three 21-byte names, in registry order.
    EXPECT_EQ(names[0], "agents refresh-health");
    EXPECT_EQ(names[1], "processes restart-all");
    EXPECT_EQ(names[2], "scratchpads unarchive");
    EXPECT_EQ(names.back(), "todos");
    // Lengths never increase along the list.
    for (std::size_t i = 1; i < names.size(); ++i) EXPECT_GE(names[i - 1].size(), names[i].size());

    // Equal lengths keep registry order: commands, then groups.
    std::vector<std::string_view> registry;
    for (const auto& command : help_commands()) registry.push_back(command.name);
    for (const auto& group : help_groups()) registry.push_back(group.name);
    // Gives a name's index in the registry: commands first, then groups.
    auto position = [&](std::string_view name) {
        return std::find(registry.begin(), registry.end(), name) - registry.begin();
    };
    for (std::size_t i = 1; i < names.size(); ++i) {
        // Among names of equal length the registry order is kept, so the sort on length is stable.
        if (names[i - 1].size() == names[i].size()) {
            EXPECT_LT(position(names[i - 1]), position(names[i]));
        }
    }
    // Exactly 58 distinct names: no command name equals a group name.
    std::set<std::string_view> unique(names.begin(), names.end());
    EXPECT_EQ(unique.size(), 58u);
}

TEST(HelpMainUsage, PrintedWithTrailingEmptyLine) {
    // With no topic, show_help prints the main usage text.
    const auto result = help(std::nullopt);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    // main_usage already ends in '\n'. The extra newline therefore leaves an empty last line,
    // which the next check confirms.
    EXPECT_EQ(result.out, std::string(main_usage()) + "\n");
    EXPECT_TRUE(result.out.ends_with("\n\n"));
}

TEST(HelpMainUsage, SizeAndSections) {
    const std::string_view usage = main_usage();
    // The length is pinned exactly, so any change to the text must update this number.
    EXPECT_EQ(usage.size(), 8541u);
    EXPECT_TRUE(usage.ends_with('\n'));
    // Only newlines and printable ASCII bytes from 0x20 through 0x7e may appear. This excludes
    // tabs, carriage returns and any non-ASCII byte.
    EXPECT_TRUE(std::all_of(usage.begin(), usage.end(), [](char c) {
        return c == '\n' || (static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f);
    }));
    const auto lines = split_lines(usage);
    // 142 lines: 7 header lines, 49 command usage lines at indices 7 through 55, then the row
    // sections from index 56.
    ASSERT_EQ(lines.size(), 142u);
    EXPECT_EQ(lines[0], "Tyvo command line interface");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Usage:");
    EXPECT_EQ(lines[3], "  tyvo [--app-data-dir <dir>] [--json] <command> ...");
    EXPECT_EQ(lines[4], "  tyvo [--app-data-dir <dir>] --help");
    EXPECT_EQ(lines[5], "  tyvo help [command ...]");
    EXPECT_EQ(lines[6], "  tyvo [--app-data-dir <dir>] --version");
    for (const auto& line : lines) EXPECT_FALSE(!line.empty() && line.back() == ' ') << line;

    // The 49 command usage lines: the registry's own, group by group, without the legacy
    // aliases, and with "todos list" between "processes input" and "processes output".
    std::vector<std::string> expected_usage;
    // Appends the named command's registry usage lines, each indented by two blanks. A name not in
    // the registry adds nothing, so the count check below catches a mistyped name.
    auto add_usage = [&](std::string_view name) {
        for (const auto& command : help_commands()) {
            if (command.name != name) continue;
            for (const auto line : command.usage) expected_usage.push_back("  " + std::string(line));
        }
    };
    // 48 names give 49 lines, because processes spawn has two usage lines. Projects, commands and
    // routine come before agents, which differs from registry order.
    for (const char* name : {"version", "status", "doctor", "projects list", "projects get", "projects create",
                             "projects rename", "projects delete", "commands start-all", "commands stop-all",
                             "commands restart-all", "routine bundle", "agents list", "agents configs",
                             "agents get", "agents add", "agents update", "agents delete", "agents enable",
                             "agents disable", "agents installations", "agents refresh-health",
                             "processes list", "processes get", "processes spawn", "processes start",
                             "processes stop", "processes delete", "processes restart", "processes rename",
                             "processes input", "todos list", "processes output", "todos get", "todos create",
                             "todos update", "todos delete", "todos complete", "todos incomplete",
                             "scratchpads list", "scratchpads read", "scratchpads create", "scratchpads update",
                             "scratchpads append", "scratchpads rename", "scratchpads archive",
                             "scratchpads unarchive", "scratchpads delete"}) {
        add_usage(name);
    }
    // ASSERT stops here if the count is wrong, so the slice below never reads a range of the wrong
    // length.
    ASSERT_EQ(expected_usage.size(), 49u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.begin() + 56), expected_usage);

    // Three row sections after the usage lines, each after an empty line.
    struct Section {
        std::string heading;
        std::vector<std::string> names;
    };
    std::vector<Section> sections;
    // Sections start right after the usage lines. Each one opens with an empty line and then a
    // heading line.
    std::size_t i = 56;
    while (i < lines.size()) {
        ASSERT_EQ(lines[i], "") << i;
        // A trailing empty line with no heading after it would leave an unread index, so this
        // check comes before lines[i + 1] is read.
        ASSERT_LT(i + 1, lines.size());
        Section section{lines[i + 1], {}};
        i += 2;
        // Each section ends at the next empty line or at the end of the text.
        while (i < lines.size() && !lines[i].empty()) {
            const std::string& line = lines[i];
            // Each row starts with exactly two blanks, so continuation lines, which start with 22
            // blanks, can never be taken for rows.
            ASSERT_TRUE(line.starts_with("  ") && line[2] != ' ') << line;
            if (line.starts_with("  --body-file <path|-> ")) {
                // The one name that keeps its description on its line after a single blank.
                EXPECT_NE(line[23], ' ') << line;
                section.names.push_back("--body-file <path|->");
                ++i;
                continue;
            }
            std::string name;
            // A row whose next line starts with 22 blanks holds only a name, and its description
            // sits on that next line.
            const bool continued = i + 1 < lines.size() && lines[i + 1].starts_with(std::string(22, ' '));
            if (!continued) {
                // A row that holds both needs a blank at index 21 and the description starting at
                // index 22.
                ASSERT_TRUE(line.size() > 22 && line[21] == ' ' && line[22] != ' ') << line;
                // Name, padding, description in the 23rd column.
                name = line.substr(2, line.find_last_not_of(' ', 21) - 1);
                // A name of at most 19 characters ends by index 20, which leaves the blank at 21.
                EXPECT_LE(name.size(), 19u) << line;
            } else {
                // A long name alone; its description on the next line after 22 blanks.
                name = line.substr(2);
                // Names of 20 or more characters cannot fit before index 21, so they take the
                // two-line form.
                EXPECT_GE(name.size(), 20u) << line;
                const std::string& next = lines[i + 1];
                EXPECT_TRUE(next.size() > 22 && next[22] != ' ') << next;
                // Skips the continuation line. Together with the increment below, the loop moves
                // past both lines.
                ++i;
            }
            section.names.push_back(name);
            ++i;
        }
        sections.push_back(section);
    }
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].heading, "Commands:");
    EXPECT_EQ(sections[1].heading, "Global options:");
    EXPECT_EQ(sections[2].heading, "Command options:");

    std::vector<std::string> expected_commands;
    for (const auto& command : help_commands()) {
        const std::string_view name = command.name;
        // The main list shows agents list but no other agents command, and leaves out the three
        // processes aliases: 51 - 9 - 3 = 39.
        const bool hidden_agent = name.starts_with("agents ") && name != "agents list";
        const bool alias = name == "processes start-all" || name == "processes stop-all" ||
                           name == "processes restart-all";
        if (!hidden_agent && !alias) expected_commands.emplace_back(name);
    }
    ASSERT_EQ(expected_commands.size(), 39u);
    EXPECT_EQ(sections[0].names, expected_commands);
    EXPECT_EQ(sections[1].names,
              (std::vector<std::string>{"--help", "--version", "--json", "--app-data-dir <dir>"}));
    // The command options section has 29 rows, one of them the special --body-file row.
    EXPECT_EQ(sections[2].names.size(), 29u);
    EXPECT_NE(std::find(sections[2].names.begin(), sections[2].names.end(), "--body-file <path|->"),
              sections[2].names.end());
}

// Covers main usage, a group and a command. Each write must be exactly one line ending in its only
// '\n', so even an empty line is written as "\n" by itself.
TEST(HelpOutput, OneWritePerLine) {
    for (const std::optional<std::string>& topic :
         {std::optional<std::string>{}, std::optional<std::string>{"todos"},
          std::optional<std::string>{"todos create"}}) {
        RecordingStream out;
        StringStream err;
        ASSERT_EQ(show_help(topic, out, err), 0);
        ASSERT_FALSE(out.writes.empty());
        for (const auto& piece : out.writes) {
            ASSERT_FALSE(piece.empty());
            // find returns the first '\n'. Equal to size() - 1, it proves there is exactly one
            // newline and that it is the last byte.
            EXPECT_EQ(piece.find('\n'), piece.size() - 1) << piece;
        }
    }
}

// A topic matches a name when it equals the name or starts with the name and a space. The longest
// such name wins, unless the rest after that space is all blank, in which case the next shorter
// name is tried. The rest, with the one space removed, is reported as an unexpected argument.
TEST(HelpErrors, UnknownTopicsAreRefusedOnStandardError) {
    struct Case {
        std::string topic;
        std::string err;
    };
    const Case cases[] = {
        {"todos frob", "tyvo: help todos: unexpected argument: frob\n"},
        {"todos list extra words", "tyvo: help todos list: unexpected argument: extra words\n"},
        {"frob", "tyvo: help: unknown help topic: frob. Run `tyvo help` to list commands.\n"},
        {"Todos", "tyvo: help: unknown help topic: Todos. Run `tyvo help` to list commands.\n"},
        {"todos LIST", "tyvo: help todos: unexpected argument: LIST\n"},
        // A group word and an empty word: the empty rest is passed over.
        {"todos ", "tyvo: help: unknown help topic: todos . Run `tyvo help` to list commands.\n"},
        {"todos   ", "tyvo: help: unknown help topic: todos   . Run `tyvo help` to list commands.\n"},
        // Unicode white space (an ideographic space) counts as blank too.
        {"todos \u3000", "tyvo: help: unknown help topic: todos \u3000. Run `tyvo help` to list commands.\n"},
        // "todos list" leaves only blanks, so the shorter "todos" decides, with its rest untrimmed.
        {"todos list  ", "tyvo: help todos: unexpected argument: list  \n"},
        {"todos  list", "tyvo: help todos: unexpected argument:  list\n"},
        // The longest name decides even when a shorter one also matches.
        {"processes restart-all now", "tyvo: help processes restart-all: unexpected argument: now\n"},
        {"version 2", "tyvo: help version: unexpected argument: 2\n"},
        // No blank after the name: not a prefix match.
        {"todosx", "tyvo: help: unknown help topic: todosx. Run `tyvo help` to list commands.\n"},
        {"todos list\textra", "tyvo: help todos: unexpected argument: list\textra\n"},
        {"", "tyvo: help: unknown help topic: . Run `tyvo help` to list commands.\n"},
        {" todos", "tyvo: help: unknown help topic:  todos. Run `tyvo help` to list commands.\n"},
        {"help", "tyvo: help: unknown help topic: help. Run `tyvo help` to list commands.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.topic);
        const auto result = help(c.topic);
        // Each refusal returns 64, writes nothing to standard output, and writes one line to
        // standard error.
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, c.err);
    }
}

// Each name from help_topic_names, whether a group or a command, opens its help with its own title
// line followed by an empty line.
TEST(HelpTopics, EveryGroupAndCommandNameIsATopic) {
    for (const auto name : help_topic_names()) {
        SCOPED_TRACE(std::string(name));
        const auto result = help(std::string(name));
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(result.out.starts_with("Tyvo CLI help: " + std::string(name) + "\n\n"));
        EXPECT_EQ(result.err, "");
    }
    // The legacy aliases have help of their own that points at the batch commands.
    EXPECT_NE(help("processes stop-all").out.find("Legacy alias for `tyvo commands stop-all`."), std::string::npos);
    // A group's help never lists a command's options, a command's help never a "Commands:" block.
    EXPECT_EQ(help("routine bundle").out.find("Commands:"), std::string::npos);
    // A group's Commands block uses the 14-character name column, so "bundle" is padded with eight
    // blanks.
    EXPECT_NE(help("routine").out.find("Commands:\n  bundle        Bundle routine source and imports.\n"),
              std::string::npos);
}


// The real binary: help reaches standard output whatever --json says, and a refusal is
// one plain text line on standard error.
TEST(HelpBinary, TopicFormsAndRefusals) {
    struct Case {
        std::vector<std::string> args;
        int status;
        // std::nullopt stands for the main usage text, or for no output when the run is refused.
        std::optional<std::string> topic;  // help printed on standard output
        std::string err;
    };
    const Case cases[] = {
        {{"--help"}, 0, std::nullopt, ""},
        {{"help"}, 0, std::nullopt, ""},
        {{"--json", "-h"}, 0, std::nullopt, ""},
        {{"help", "todos"}, 0, "todos", ""},
        {{"todos", "--help"}, 0, "todos", ""},
        {{"help", "todos", "create"}, 0, "todos create", ""},
        {{"todos", "create", "--help", "--json"}, 0, "todos create", ""},
        {{"todos", "list", "extra", "--help"}, 0, "todos list", ""},
        {{"processes", "stop-all", "-h"}, 0, "processes stop-all", ""},
        {{"help", "routine", "bundle"}, 0, "routine bundle", ""},
        {{"help", "version"}, 0, "version", ""},
        {{"--json", "help", "frob"}, 64, std::nullopt,
         "tyvo: help: unknown help topic: frob. Run `tyvo help` to list commands.\n"},
        {{"help", "todos", "frob", "--json"}, 64, std::nullopt, "tyvo: help todos: unexpected argument: frob\n"},
        {{"help", "todos", "list", "extra", "words"}, 64, std::nullopt,
         "tyvo: help todos list: unexpected argument: extra words\n"},
        {{"todos", "", "--help"}, 64, std::nullopt,
         "tyvo: help: unknown help topic: todos . Run `tyvo help` to list commands.\n"},
    };
    for (const auto& c : cases) {
        std::string label;
        // Puts each argument in brackets, so an empty argument shows as "[]" in the failure trace.
        for (const auto& arg : c.args) label += "[" + arg + "]";
        SCOPED_TRACE(label);
        // test::run_tyvo is given the arguments and returns the status, standard output and
        // standard error of the run.
        const auto result = test::run_tyvo(c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, c.err);
        if (c.status != 0) {
            EXPECT_EQ(result.out, "");
        } else {
            // Expected standard output is what in-memory help prints for the same topic, so the
            // binary and show_help must agree byte for byte.
            EXPECT_EQ(result.out, help(c.topic).out);
        }
    }
}

}  // namespace
}  // namespace tyvo
