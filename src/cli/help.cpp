// Help texts: a static registry of every group and command, and the full usage text.
#include "cli/help.hpp"

#include <array>
#include <cstddef>
#include <string>

#include <fmt/format.h>

#include "base/errors.hpp"
#include "base/output.hpp"
#include "base/stream.hpp"
#include "base/utf8_text.hpp"

namespace tyvo {
namespace {

using Usage = std::string_view;

// Shared rows are copied into each options array that lists them, so editing one definition
// changes every command that uses it.
constexpr HelpRow kJson{"--json", "Emit JSON."};
// The same row that write_group_help prints for every group, so group and command help describe
// --app-data-dir alike.
constexpr HelpRow kAppDataDir = APP_DATA_DIR_HELP_ROW;
// Two rows share the flag --project-id; the second wording is used by process commands where the
// id names the process's owner, namely delete, output and input.
constexpr HelpRow kProjectId{"--project-id <id>", "Select a project."};
constexpr HelpRow kOwnerProjectId{"--project-id <id>", "Select the project that owns the process."};

// Rows shared by most commands: the JSON switch and the app data directory.
constexpr HelpRow kJsonOnly[] = {kJson, kAppDataDir};
// Options of commands that need a project id and nothing else, such as commands start-all or
// scratchpads archive.
constexpr HelpRow kProjectJson[] = {kProjectId, kJson, kAppDataDir};

// ---- groups ----

constexpr Usage kAgentsGroupUsage[] = {
    "tyvo agents list [--all] [--json]",
    "tyvo agents add --name <name> --command <command> [options]",
    "tyvo agents update <id> [options]",
};
// Rows printed under "Commands:" in group help; each name is the sub-command word alone, and the
// usage lines need not cover every row, as here three usage lines face ten rows.
constexpr HelpRow kAgentsGroupRows[] = {
    {"list", "List enabled runtimes; --all includes complete disabled configurations."},
    {"configs", "List complete configurations, including disabled agents."},
    {"get", "Read an agent configuration."},
    {"add", "Add an agent configuration."},
    {"update", "Patch an agent configuration."},
    {"delete", "Delete an agent configuration."},
    {"enable", "Enable an agent."},
    {"disable", "Disable an agent."},
    {"installations", "Inspect installations and cached health."},
    {"refresh-health", "Probe installation health."},
};

// Command entries below take their usage from this array by position through one(); index 0 is
// list and 4 is delete, so reordering these lines swaps the usage shown for those commands.
constexpr Usage kProjectsGroupUsage[] = {
    "tyvo projects list [--json] [--offset <n>] [--limit <n>]",
    "tyvo projects get <id> [--json]",
    "tyvo projects create <name> <existing-path> [--json]",
    "tyvo projects rename <id> (<display-name> | --clear) [--json]",
    "tyvo projects delete <id> [--confirm-stop-running] [--json]",
};
// One row per projects sub-command, in the usage order.
constexpr HelpRow kProjectsGroupRows[] = {
    {"list", "List projects."},
    {"get", "Show one project."},
    {"create", "Create a project for an existing local path."},
    {"rename", "Set or clear a project display name."},
    {"delete", "Delete a project."},
};

// Used both as the group row and as the restart-all command summary, so the two descriptions stay
// identical.
constexpr std::string_view kRestartAllSummary =
    "Restart project commands after admission, then start trusted commands. With no trusted candidates, "
    "nothing is stopped or started; use commands stop-all for a stop-only request.";

// Positions 0 to 2 are read by the three commands entries below.
constexpr Usage kCommandsGroupUsage[] = {
    "tyvo commands start-all --project-id <id> [--json]",
    "tyvo commands stop-all --project-id <id> [--json]",
    "tyvo commands restart-all --project-id <id> [--json]",
};
constexpr HelpRow kCommandsGroupRows[] = {
    {"start-all", "Start all trusted command processes in a project."},
    {"stop-all", "Stop all running command processes in a project."},
    {"restart-all", kRestartAllSummary},
};

// Serves as both the routine group's usage and the routine bundle command's usage.
constexpr Usage kRoutineBundleUsage[] = {
    "tyvo routine bundle [--scope shipped|project|all] [--root <dir>] [--check] [routine dirs...] [--json]",
};
// The routine group's only row.
constexpr HelpRow kRoutineGroupRows[] = {
    {"bundle", "Bundle routine source and imports."},
};

// Positions 0 to 9 are read by the processes entries below; the two spawn forms at 2 and 3 are
// taken together, while input and the start-all aliases keep their own usage arrays outside this
// list.
constexpr Usage kProcessesGroupUsage[] = {
    "tyvo processes list [--project-id <id>] [--status <status>] [--offset <n>] [--limit <n>] [--json]",
    "tyvo processes get <id> [--json]",
    "tyvo processes spawn --project-id <id> --kind terminal [--name <name>] [--json]",
    "tyvo processes spawn --project-id <id> --kind agent --agent-tool-id <id> [--name <name>] [--arg <arg> ...] "
    "[--json]",
    "tyvo processes start <id> [--json]",
    "tyvo processes stop <id> [--json]",
    "tyvo processes delete <id> [--project-id <id>] [--confirm-stop-running] [--json]",
    "tyvo processes restart <id> [--json]",
    "tyvo processes rename <id> <new-name> [--json]",
    "tyvo processes output <id> [--project-id <id>] [--lines <n>] [--raw] [--json]",
};
// Printed under "Commands:" in processes group help.
constexpr HelpRow kProcessesGroupRows[] = {
    {"list", "List processes, optionally filtered by status."},
    {"get", "Show one process."},
    {"spawn", "Create and start a terminal or agent."},
    {"start", "Start one process."},
    {"stop", "Stop one process."},
    {"delete", "Delete one process."},
    {"restart", "Restart one process."},
    {"rename", "Rename one process."},
    {"output", "Show recent process output."},
};

constexpr Usage kTodosGroupUsage[] = {
    "tyvo todos list --project-id <id> [--completed true|false] [--status <status>] [--is-blocked true|false] "
    "[--priority <priority>] [--query <query>] [--tag <tag> ...] [--sort <sort>] [--offset <n>] [--limit <n>] "
    "[--json]",
    "tyvo todos get <id> --project-id <id> [--json]",
    "tyvo todos create --project-id <id> --title <title> [--body <body> | --body-file <path|->] "
    "[--priority <priority>] [--tag <tag> ...] [--json]",
    "tyvo todos update <id> --project-id <id> [--title <title>] [--body <body> | --body-file <path|->] "
    "[--priority <priority>] [--status <status>] [--tag <tag> ...] [--json]",
    "tyvo todos delete <id> --project-id <id> [--force] [--json]",
    "tyvo todos complete <id> --project-id <id> [--release-lock true|false] [--json]",
    "tyvo todos incomplete <id> --project-id <id> [--release-lock true|false] [--json]",
};
constexpr HelpRow kTodosGroupRows[] = {
    {"list", "List project todos."},
    {"get", "Show one project todo."},
    {"create", "Create a project todo."},
    {"update", "Update a project todo."},
    {"delete", "Delete a project todo."},
    {"complete", "Mark a project todo complete."},
    {"incomplete", "Mark a project todo incomplete."},
};

// Positions 0 to 8 feed the nine scratchpads entries, list through delete, in the same order.
constexpr Usage kScratchpadsGroupUsage[] = {
    "tyvo scratchpads list --project-id <id> [--json] [--tag <tag>] [--query <query>] [--include-archived] "
    "[--offset <n>] [--limit <n>]",
    "tyvo scratchpads read <id> --project-id <id> [--json] [--mode full|content|headings|section] "
    "[--section-heading <heading>] [--offset <n>] [--limit <n>]",
    "tyvo scratchpads create --project-id <id> --name <name> (--content <text> | --content-file <path|->) "
    "[--tag <tag> ...] [--json]",
    "tyvo scratchpads update <id> --project-id <id> --expected-revision <n> [--name <name>] "
    "[--content <text> | --content-file <path|->] [--tag <tag> ...] [--json]",
    "tyvo scratchpads append <id> --project-id <id> (--content <text> | --content-file <path|->) "
    "--expected-revision <n> [--newline] [--json]",
    "tyvo scratchpads rename <id> --project-id <id> --name <name> --expected-revision <n> [--json]",
    "tyvo scratchpads archive <id> --project-id <id> [--json]",
    "tyvo scratchpads unarchive <id> --project-id <id> [--json]",
    "tyvo scratchpads delete <id> --project-id <id> --expected-revision <n> --confirm [--json]",
};
// Printed under "Commands:" in scratchpads group help.
constexpr HelpRow kScratchpadsGroupRows[] = {
    {"list", "List project scratchpads."},
    {"read", "Read one project scratchpad."},
    {"create", "Create a project scratchpad."},
    {"update", "Replace a project scratchpad."},
    {"append", "Append to a project scratchpad."},
    {"rename", "Rename a project scratchpad."},
    {"archive", "Archive a project scratchpad."},
    {"unarchive", "Unarchive a project scratchpad."},
    {"delete", "Delete a project scratchpad."},
};

// Each entry gives the group name, its summary, its usage lines and its rows; show_help compares a
// topic with these names before the command names, and make_topic_names appends them after all
// commands.
constexpr HelpGroupEntry kGroups[] = {
    {"agents", "Manage global agent configurations and inspect installations.", kAgentsGroupUsage,
     kAgentsGroupRows},
    {"projects", "Create, inspect, rename, and delete Tyvo projects.", kProjectsGroupUsage, kProjectsGroupRows},
    {"commands", "Start, stop, and restart trusted command processes in a project.", kCommandsGroupUsage,
     kCommandsGroupRows},
    {"routine", "Bundle Tyvo routine author source into generated sandbox artifacts.", kRoutineBundleUsage,
     kRoutineGroupRows},
    {"processes", "Inspect and control individual terminals, commands, and agents.", kProcessesGroupUsage,
     kProcessesGroupRows},
    {"todos", "List, inspect, create, update, complete, and delete project todos.", kTodosGroupUsage,
     kTodosGroupRows},
    {"scratchpads", "List, read, create, update, archive, and delete project scratchpads.", kScratchpadsGroupUsage,
     kScratchpadsGroupRows},
};

// ---- commands ----

constexpr Usage kVersionUsage[] = {"tyvo version [--json]"};
// Single-line usage arrays for commands that belong to no group list.
constexpr Usage kStatusUsage[] = {"tyvo status [--json]"};
constexpr Usage kDoctorUsage[] = {"tyvo doctor [--json]"};

// agents list keeps its own usage line although the same text is the first agents group usage
// line.
constexpr Usage kAgentsListUsage[] = {"tyvo agents list [--all] [--json]"};
// --all comes first, before the shared rows; the array order is the print order.
constexpr HelpRow kAgentsListOptions[] = {
    {"--all", "Include complete disabled configurations."},
    kJson,
    kAppDataDir,
};
// Agents commands name their usage arrays directly instead of indexing kAgentsGroupUsage, whose
// three lines cover only list, add and update.
constexpr Usage kAgentsConfigsUsage[] = {"tyvo agents configs [--json]"};
constexpr Usage kAgentsGetUsage[] = {"tyvo agents get <id> [--json]"};
constexpr Usage kAgentsAddUsage[] = {"tyvo agents add --name <name> --command <command> [options] [--json]"};
// Add and update list the same flags in the same order; only --name and --command differ, being
// marked required when adding.
constexpr HelpRow kAgentsAddOptions[] = {
    {"--name <name>", "Agent display name (required when adding)."},
    {"--command <command>", "Executable command (required when adding)."},
    {"--default-args <args>", "Default launch arguments; quote the argument string."},
    {"--icon <icon>", "Icon identifier."},
    {"--tool-type-mode <auto|manual>", "Automatic detection or manual analyzer selection."},
    {"--manual-tool-type <type>", "Analyzer type; required when switching to manual mode."},
    {"--headless-cmd <command>", "Headless command."},
    {"--clear-headless-cmd", "Clear the headless command."},
    {"--prompt-mode <stdin|arg>", "How prompts are delivered to the headless command."},
    {"--enabled <true|false>", "Allow future launches; existing sessions stay running."},
    kJson,
    kAppDataDir,
};
constexpr Usage kAgentsUpdateUsage[] = {"tyvo agents update <id> [options] [--json]"};
// Same rows as kAgentsAddOptions except the wording of --name and --command; a new agent flag has
// to be added to both arrays.
constexpr HelpRow kAgentsUpdateOptions[] = {
    {"--name <name>", "Agent display name."},
    {"--command <command>", "Executable command."},
    {"--default-args <args>", "Default launch arguments; quote the argument string."},
    {"--icon <icon>", "Icon identifier."},
    {"--tool-type-mode <auto|manual>", "Automatic detection or manual analyzer selection."},
    {"--manual-tool-type <type>", "Analyzer type; required when switching to manual mode."},
    {"--headless-cmd <command>", "Headless command."},
    {"--clear-headless-cmd", "Clear the headless command."},
    {"--prompt-mode <stdin|arg>", "How prompts are delivered to the headless command."},
    {"--enabled <true|false>", "Allow future launches; existing sessions stay running."},
    kJson,
    kAppDataDir,
};
// These commands take no options beyond --json and the app data directory, so their entries use
// kJsonOnly.
constexpr Usage kAgentsDeleteUsage[] = {"tyvo agents delete <id> [--json]"};
constexpr Usage kAgentsEnableUsage[] = {"tyvo agents enable <id> [--json]"};
constexpr Usage kAgentsDisableUsage[] = {"tyvo agents disable <id> [--json]"};
constexpr Usage kAgentsInstallationsUsage[] = {"tyvo agents installations [--json]"};
constexpr Usage kAgentsRefreshHealthUsage[] = {"tyvo agents refresh-health [--json]"};

// Paging rows for projects list.
constexpr HelpRow kProjectsListOptions[] = {
    {"--offset <n>", "Skip this many projects."},
    {"--limit <n>", "Show at most this many projects."},
    kJson,
    kAppDataDir,
};
// --clear stands in place of the display name argument, as in the usage line (<display-name> |
// --clear).
constexpr HelpRow kProjectsRenameOptions[] = {
    {"--clear", "Clear the display name."},
    kJson,
    kAppDataDir,
};
// Here the shared rows come before --confirm-stop-running, so help prints it last.
constexpr HelpRow kProjectsDeleteOptions[] = {
    kJson,
    kAppDataDir,
    {"--confirm-stop-running", "Stop running processes before deleting the project."},
};


// The only options array without kAppDataDir, so routine bundle help does not list --app-data-dir.
constexpr HelpRow kRoutineBundleOptions[] = {
    {"--scope <scope>", "Bundle scope: shipped, project, or all."},
    {"--root <dir>", "Discover routine source under a directory."},
    {"--check", "Type-check routine sources and check generated artifacts without writing."},
    kJson,
};

// Here --project-id is a filter with its own wording rather than the shared kProjectId row.
constexpr HelpRow kProcessesListOptions[] = {
    {"--project-id <id>", "Only list processes of this project."},
    {"--status <status>", "Filter by status: stopped, starting, running, stopping, exited, or failed."},
    {"--offset <n>", "Skip this many processes."},
    {"--limit <n>", "Show at most this many processes."},
    kJson,
    kAppDataDir,
};
// These options cover both spawn usage forms; --agent-tool-id belongs to the agent form.
constexpr HelpRow kProcessesSpawnOptions[] = {
    kProjectId,
    {"--kind <kind>", "Process kind: terminal or agent."},
    {"--agent-tool-id <id>", "Required when spawning an agent. Use `tyvo agents list` to find IDs."},
    {"--name <name>", "Set the process name."},
    {"--arg <arg>", "Pass an extra agent argument. May be repeated."},
    kJson,
    kAppDataDir,
};
// Uses the owner wording of --project-id.
constexpr HelpRow kProcessesDeleteOptions[] = {
    kOwnerProjectId,
    {"--confirm-stop-running", "Stop the process first when it is running."},
    kJson,
    kAppDataDir,
};
// The row states the app's default of 50 lines; nothing in this file supplies that value.
constexpr HelpRow kProcessesOutputOptions[] = {
    kOwnerProjectId,
    {"--lines <n>", "Number of recent lines to show; the app defaults to 50."},
    {"--raw", "Show raw output instead of rendered terminal rows."},
    kJson,
    kAppDataDir,
};
// processes input is not in kProcessesGroupUsage, so its usage stands alone; the two literals join
// into one line.
constexpr Usage kProcessesInputUsage[] = {
    "tyvo processes input <id> (--text <text|-> | --bytes <b,...>) [--project-id <id>] [--no-submit] "
    "[--intent message|interaction] [--wait-ms <ms>] [--json]"};
// --text and --bytes are the two alternative sources shown in the usage line.
constexpr HelpRow kProcessesInputOptions[] = {
    {"--text <text|->", "Text to send, or stdin with -."},
    {"--bytes <b,...>", "Raw bytes to send: comma-separated integers from 0 to 255."},
    kOwnerProjectId,
    {"--no-submit", "Do not press Enter after the text."},
    {"--intent <message|interaction>", "Delivery intent; message when not given."},
    {"--wait-ms <ms>", "Wait 250 to 10000 ms for output and include its rendered tail."},
    kJson,
    kAppDataDir,
};
// The alias commands keep their own usage lines, which name the processes group rather than
// commands.
constexpr Usage kProcessesStartAllUsage[] = {"tyvo processes start-all --project-id <id> [--json]"};
constexpr Usage kProcessesStopAllUsage[] = {"tyvo processes stop-all --project-id <id> [--json]"};
constexpr Usage kProcessesRestartAllUsage[] = {"tyvo processes restart-all --project-id <id> [--json]"};

constexpr HelpRow kTodosListOptions[] = {
    kProjectId,
    {"--completed <true|false>", "Filter by completion."},
    {"--status <status>", "Filter by status: open, in_progress, backlog, or completed."},
    {"--is-blocked <true|false>", "Filter by blocked state."},
    {"--priority <value>", "Filter by priority: high, medium, or low."},
    {"--query <query>", "Filter by a text query."},
    {"--tag <tag>", "Filter by tag. May be repeated."},
    {"--sort <sort>",
     "Sort order: priority, created-desc, created-asc, updated-desc, updated-asc, completed-desc, or "
     "completed-asc."},
    {"--offset <n>", "Skip this many todos."},
    {"--limit <n>", "Show at most this many todos."},
    kJson,
    kAppDataDir,
};
// --body gives the body inline and --body-file reads it from a file or stdin.
constexpr HelpRow kTodosCreateOptions[] = {
    kProjectId,
    {"--title <title>", "Set the todo title."},
    {"--body <body>", "Set the todo body."},
    {"--body-file <path|->", "Read the todo body from a file, or stdin with -."},
    {"--priority <value>", "Set the todo priority: high, medium, or low."},
    {"--tag <tag>", "Add a tag. Tags are normalized to lowercase. May be repeated."},
    kJson,
    kAppDataDir,
};
// Same rows as create plus --status; here --tag replaces the tags instead of adding them.
constexpr HelpRow kTodosUpdateOptions[] = {
    kProjectId,
    {"--title <title>", "Set the todo title."},
    {"--body <body>", "Set the todo body."},
    {"--body-file <path|->", "Read the todo body from a file, or stdin with -."},
    {"--priority <value>", "Set the todo priority: high, medium, or low."},
    {"--status <status>", "Set the todo status: open, in_progress, backlog, or completed."},
    {"--tag <tag>", "Replace the tags. Tags are normalized to lowercase. May be repeated."},
    kJson,
    kAppDataDir,
};
// --force is listed so the flag is documented, described as accepted for compatibility only.
constexpr HelpRow kTodosDeleteOptions[] = {
    kProjectId,
    {"--force", "Accepted for compatibility; todo delete is non-interactive."},
    kJson,
    kAppDataDir,
};
constexpr HelpRow kTodosCompleteOptions[] = {
    kProjectId,
    {"--release-lock <true|false>", "Whether to release the todo's lock."},
    kJson,
    kAppDataDir,
};

// Filters and paging for scratchpads list.
constexpr HelpRow kScratchpadsListOptions[] = {
    kProjectId,
    {"--tag <tag>", "Filter by tag. May be repeated."},
    {"--query <query>", "Filter by a text query."},
    {"--include-archived", "Include archived scratchpads."},
    {"--offset <n>", "Skip this many scratchpads."},
    {"--limit <n>", "Show at most this many scratchpads."},
    kJson,
    kAppDataDir,
};
// Here --offset and --limit count lines of the scratchpad, not scratchpads as in list.
constexpr HelpRow kScratchpadsReadOptions[] = {
    kProjectId,
    {"--mode <mode>", "Read mode: full, content, headings, or section."},
    {"--section-heading <heading>", "Section to read; only with --mode section."},
    {"--offset <n>", "First line to read, zero-based."},
    {"--limit <n>", "Read at most this many lines."},
    kJson,
    kAppDataDir,
};
// --content and --content-file are the two content sources; the usage marks one of them as
// required.
constexpr HelpRow kScratchpadsCreateOptions[] = {
    kProjectId,
    {"--name <name>", "Set the scratchpad name."},
    {"--content <text>", "Set scratchpad content."},
    {"--content-file <path|->", "Read scratchpad content from a file, or stdin with -."},
    {"--tag <tag>", "Add a tag. Tags are normalized to lowercase. May be repeated."},
    kJson,
    kAppDataDir,
};
// The usage marks --expected-revision as required for update.
constexpr HelpRow kScratchpadsUpdateOptions[] = {
    kProjectId,
    {"--expected-revision <n>", "Require the current scratchpad revision."},
    {"--name <name>", "Set the scratchpad name."},
    {"--content <text>", "Replace scratchpad content."},
    {"--content-file <path|->", "Read new scratchpad content from a file, or stdin with -."},
    {"--tag <tag>", "Replace the tags. Tags are normalized to lowercase. May be repeated."},
    kJson,
    kAppDataDir,
};
// --newline adds one line feed before the content; the dispatcher applies it after reading either
// content source.
constexpr HelpRow kScratchpadsAppendOptions[] = {
    kProjectId,
    {"--content <text>", "Append scratchpad content."},
    {"--content-file <path|->", "Read scratchpad content from a file, or stdin with -."},
    {"--newline", "Insert one newline before appended content."},
    {"--expected-revision <n>", "Require the current scratchpad revision."},
    kJson,
    kAppDataDir,
};
// Both --name and --expected-revision appear as required in the rename usage.
constexpr HelpRow kScratchpadsRenameOptions[] = {
    kProjectId,
    {"--name <name>", "Set the new scratchpad name."},
    {"--expected-revision <n>", "Require the current scratchpad revision."},
    kJson,
    kAppDataDir,
};
// Delete requires both --expected-revision and --confirm per its usage line.
constexpr HelpRow kScratchpadsDeleteOptions[] = {
    kProjectId,
    {"--expected-revision <n>", "Require the current scratchpad revision."},
    {"--confirm", "Confirm the deletion."},
    kJson,
    kAppDataDir,
};

// Usage lines taken from the group's list, so the two never drift apart.
template <std::size_t N>
constexpr std::span<const Usage> lines(const Usage (&groupUsage)[N], std::size_t index, std::size_t count) {
    // N is the full array size, so the span covers the whole group list before subspan takes count
    // lines from index; for example lines(kProcessesGroupUsage, 2, 2) gives the two spawn forms at
    // positions 2 and 3.
    return std::span<const Usage>(groupUsage).subspan(index, count);
}
// one(array, i) is lines(array, i, 1): the single usage line at position i.
template <std::size_t N>
constexpr std::span<const Usage> one(const Usage (&groupUsage)[N], std::size_t index) {
    return lines(groupUsage, index, 1);
}

// Each entry holds the full command name with its words joined by one blank, a summary, usage
// lines and option rows; show_help matches a topic against the name exactly.
constexpr HelpCommandEntry kCommands[] = {
    {"version", "Show the running app version.", kVersionUsage, kJsonOnly},
    {"status", "Show the running app status.", kStatusUsage, kJsonOnly},
    {"doctor", "Check app discovery and the connection to the running app.", kDoctorUsage, kJsonOnly},
    {"agents list", "List enabled agent runtimes; --all includes complete disabled configurations.",
     kAgentsListUsage, kAgentsListOptions},
    {"agents configs", "List complete agent configurations, including disabled agents.", kAgentsConfigsUsage,
     kJsonOnly},
    {"agents get", "Read a global agent configuration.", kAgentsGetUsage, kJsonOnly},
    {"agents add", "Add a global agent configuration; this does not install software.", kAgentsAddUsage,
     kAgentsAddOptions},
    {"agents update", "Patch a global agent configuration; fields that are not given stay unchanged.",
     kAgentsUpdateUsage, kAgentsUpdateOptions},
    {"agents delete", "Delete a global agent configuration.", kAgentsDeleteUsage, kJsonOnly},
    {"agents enable", "Enable an agent for future launches.", kAgentsEnableUsage, kJsonOnly},
    {"agents disable", "Disable an agent; existing sessions stay running.", kAgentsDisableUsage, kJsonOnly},
    {"agents installations", "Inspect agent installations and cached health.", kAgentsInstallationsUsage,
     kJsonOnly},
    {"agents refresh-health", "Probe agent installation health.", kAgentsRefreshHealthUsage, kJsonOnly},
    {"projects list", "List projects.", one(kProjectsGroupUsage, 0), kProjectsListOptions},
    {"projects get", "Show one project.", one(kProjectsGroupUsage, 1), kJsonOnly},
    {"projects create", "Create a project for an existing local path.", one(kProjectsGroupUsage, 2), kJsonOnly},
    {"projects rename", "Set or clear a project display name.", one(kProjectsGroupUsage, 3), kProjectsRenameOptions},
    {"projects delete", "Delete a project.", one(kProjectsGroupUsage, 4), kProjectsDeleteOptions},
    {"commands start-all", "Start all trusted command processes in a project.", one(kCommandsGroupUsage, 0),
     kProjectJson},
    {"commands stop-all", "Stop all running command processes in a project.", one(kCommandsGroupUsage, 1),
     kProjectJson},
    {"commands restart-all", kRestartAllSummary, one(kCommandsGroupUsage, 2), kProjectJson},
    {"routine bundle", "Bundle Tyvo routine source into generated sandbox artifacts.", kRoutineBundleUsage,
     kRoutineBundleOptions},
    {"processes list", "List processes, optionally filtered by status.", one(kProcessesGroupUsage, 0),
     kProcessesListOptions},
    {"processes get", "Show one process.", one(kProcessesGroupUsage, 1), kJsonOnly},
    {"processes spawn", "Create and start a terminal or agent.", lines(kProcessesGroupUsage, 2, 2), kProcessesSpawnOptions},
    {"processes start", "Start one process.", one(kProcessesGroupUsage, 4), kJsonOnly},
    {"processes stop", "Stop one process.", one(kProcessesGroupUsage, 5), kJsonOnly},
    {"processes delete", "Delete one process.", one(kProcessesGroupUsage, 6), kProcessesDeleteOptions},
    {"processes restart", "Restart one process.", one(kProcessesGroupUsage, 7), kJsonOnly},
    {"processes rename", "Rename one process.", one(kProcessesGroupUsage, 8), kJsonOnly},
    {"processes output", "Show recent process output.", one(kProcessesGroupUsage, 9), kProcessesOutputOptions},
    {"processes input", "Send text or raw bytes to one process.", kProcessesInputUsage, kProcessesInputOptions},
    {"processes start-all", "Legacy alias for `tyvo commands start-all`.", kProcessesStartAllUsage, kProjectJson},
    {"processes stop-all", "Legacy alias for `tyvo commands stop-all`.", kProcessesStopAllUsage, kProjectJson},
    {"processes restart-all", "Legacy alias for `tyvo commands restart-all`.", kProcessesRestartAllUsage,
     kProjectJson},
    {"todos list", "List project todos.", one(kTodosGroupUsage, 0), kTodosListOptions},
    {"todos get", "Show one project todo.", one(kTodosGroupUsage, 1), kProjectJson},
    {"todos create", "Create a project todo.", one(kTodosGroupUsage, 2), kTodosCreateOptions},
    {"todos update", "Update a project todo.", one(kTodosGroupUsage, 3), kTodosUpdateOptions},
    {"todos delete", "Delete a project todo.", one(kTodosGroupUsage, 4), kTodosDeleteOptions},
    {"todos complete", "Mark a project todo complete.", one(kTodosGroupUsage, 5), kTodosCompleteOptions},
    {"todos incomplete", "Mark a project todo incomplete.", one(kTodosGroupUsage, 6), kTodosCompleteOptions},
    {"scratchpads list", "List project scratchpads.", one(kScratchpadsGroupUsage, 0), kScratchpadsListOptions},
    {"scratchpads read", "Read one project scratchpad.", one(kScratchpadsGroupUsage, 1), kScratchpadsReadOptions},
    {"scratchpads create", "Create a project scratchpad.", one(kScratchpadsGroupUsage, 2),
     kScratchpadsCreateOptions},
    {"scratchpads update", "Replace a project scratchpad.", one(kScratchpadsGroupUsage, 3),
     kScratchpadsUpdateOptions},
    {"scratchpads append", "Append to a project scratchpad.", one(kScratchpadsGroupUsage, 4), kScratchpadsAppendOptions},
    {"scratchpads rename", "Rename a project scratchpad.", one(kScratchpadsGroupUsage, 5),
     kScratchpadsRenameOptions},
    {"scratchpads archive", "Archive a project scratchpad.", one(kScratchpadsGroupUsage, 6), kProjectJson},
    {"scratchpads unarchive", "Unarchive a project scratchpad.", one(kScratchpadsGroupUsage, 7), kProjectJson},
    {"scratchpads delete", "Delete a project scratchpad.", one(kScratchpadsGroupUsage, 8),
     kScratchpadsDeleteOptions},
};

// Counts of the two registries; adding or removing an entry without updating the number stops the
// build here.
static_assert(std::size(kGroups) == 7);
// The 51 commands plus 7 groups also size kTopicNames at 58.
static_assert(std::size(kCommands) == 51);

// Printed verbatim by write_main_usage; it is written out by hand, not built from kCommands or
// kGroups, so a change to the registry has to be repeated here.
constexpr std::string_view kMainUsage = R"(Tyvo command line interface

Usage:
  tyvo [--app-data-dir <dir>] [--json] <command> ...
  tyvo [--app-data-dir <dir>] --help
  tyvo help [command ...]
  tyvo [--app-data-dir <dir>] --version
  tyvo version [--json]
  tyvo status [--json]
  tyvo doctor [--json]
  tyvo projects list [--json] [--offset <n>] [--limit <n>]
  tyvo projects get <id> [--json]
  tyvo projects create <name> <existing-path> [--json]
  tyvo projects rename <id> (<display-name> | --clear) [--json]
  tyvo projects delete <id> [--confirm-stop-running] [--json]
  tyvo commands start-all --project-id <id> [--json]
  tyvo commands stop-all --project-id <id> [--json]
  tyvo commands restart-all --project-id <id> [--json]
  tyvo routine bundle [--scope shipped|project|all] [--root <dir>] [--check] [routine dirs...] [--json]
  tyvo agents list [--all] [--json]
  tyvo agents configs [--json]
  tyvo agents get <id> [--json]
  tyvo agents add --name <name> --command <command> [options] [--json]
  tyvo agents update <id> [options] [--json]
  tyvo agents delete <id> [--json]
  tyvo agents enable <id> [--json]
  tyvo agents disable <id> [--json]
  tyvo agents installations [--json]
  tyvo agents refresh-health [--json]
  tyvo processes list [--project-id <id>] [--status <status>] [--offset <n>] [--limit <n>] [--json]
  tyvo processes get <id> [--json]
  tyvo processes spawn --project-id <id> --kind terminal [--name <name>] [--json]
  tyvo processes spawn --project-id <id> --kind agent --agent-tool-id <id> [--name <name>] [--arg <arg> ...] [--json]
  tyvo processes start <id> [--json]
  tyvo processes stop <id> [--json]
  tyvo processes delete <id> [--project-id <id>] [--confirm-stop-running] [--json]
  tyvo processes restart <id> [--json]
  tyvo processes rename <id> <new-name> [--json]
  tyvo processes input <id> (--text <text|-> | --bytes <b,...>) [--project-id <id>] [--no-submit] [--intent message|interaction] [--wait-ms <ms>] [--json]
  tyvo todos list --project-id <id> [--completed true|false] [--status <status>] [--is-blocked true|false] [--priority <priority>] [--query <query>] [--tag <tag> ...] [--sort <sort>] [--offset <n>] [--limit <n>] [--json]
  tyvo processes output <id> [--project-id <id>] [--lines <n>] [--raw] [--json]
  tyvo todos get <id> --project-id <id> [--json]
  tyvo todos create --project-id <id> --title <title> [--body <body> | --body-file <path|->] [--priority <priority>] [--tag <tag> ...] [--json]
  tyvo todos update <id> --project-id <id> [--title <title>] [--body <body> | --body-file <path|->] [--priority <priority>] [--status <status>] [--tag <tag> ...] [--json]
  tyvo todos delete <id> --project-id <id> [--force] [--json]
  tyvo todos complete <id> --project-id <id> [--release-lock true|false] [--json]
  tyvo todos incomplete <id> --project-id <id> [--release-lock true|false] [--json]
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
  version             Show the running app and API version.
  status              Show the running app status.
  doctor              Check discovery and the connection to the running app.
  agents list         List enabled agent runtimes; see `tyvo help agents`.
  projects list       List projects.
  projects get        Show one project.
  projects create     Create a project for an existing local path.
  projects rename     Set or clear a project display name.
  projects delete     Delete a project.
  commands start-all  Start all trusted command processes in a project.
  commands stop-all   Stop all running command processes in a project.
  commands restart-all
                      Restart project commands after admission, then start trusted commands.
  routine bundle      Bundle routine source and imports.
  processes list      List processes, optionally filtered by status.
  processes get       Show one process.
  processes spawn     Create and start a terminal or agent.
  processes start     Start one process.
  processes stop      Stop one process.
  processes delete    Delete one process.
  processes restart   Restart one process.
  processes rename    Rename one process.
  processes output    Show recent process output.
  processes input     Send text or raw bytes to one process.
  todos list          List, filter, and sort project todos.
  todos get           Show one project todo.
  todos create        Create a project todo.
  todos update        Update a project todo.
  todos delete        Delete a project todo.
  todos complete      Mark a project todo complete.
  todos incomplete    Mark a project todo incomplete.
  scratchpads list    List project scratchpads, optionally including archived ones.
  scratchpads read    Read one project scratchpad, whole or in part.
  scratchpads create  Create a project scratchpad.
  scratchpads update  Replace the name, content, or tags of a scratchpad.
  scratchpads append  Append to a project scratchpad.
  scratchpads rename  Rename a project scratchpad.
  scratchpads archive Archive a project scratchpad.
  scratchpads unarchive
                      Unarchive a project scratchpad.
  scratchpads delete  Delete a project scratchpad.

Global options:
  --help              Show this help, or the help of a command group or command.
  --version           Print the version of this command line tool.
  --json              Emit one JSON line instead of text output.
  --app-data-dir <dir>
                      Use this Tyvo app data directory for discovery.

Command options:
  --project-id <id>   Select the project by ID.
  --offset <n>        Skip this many items; zero-based.
  --limit <n>         Return at most this many items; must be positive.
  --status <status>   Filter processes or todos by status, or set a todo status.
  --priority <value>  Filter or set a todo priority: high, medium, or low.
  --tag <tag>         Filter by a tag, or add a tag. May be repeated.
  --query <query>     Filter todos or scratchpads by a text query.
  --sort <sort>       Sort todos: priority, created-desc, created-asc, updated-desc, updated-asc, completed-desc, or completed-asc.
  --title <title>     Set the todo title.
  --body <body>       Set the todo body.
  --body-file <path|-> Read the todo body from a file, or stdin with -.
  --name <name>       Set the process or scratchpad name.
  --content <text>    Set or append scratchpad content.
  --content-file <path|->
                      Read scratchpad content from a file, or stdin with -.
  --expected-revision <n>
                      Require the current scratchpad revision.
  --mode <mode>       Read mode: full, content, headings, or section.
  --section-heading <heading>
                      Heading of the section to read with --mode section.
  --include-archived  Include archived scratchpads in the list.
  --kind <kind>       Process kind: terminal or agent.
  --agent-tool-id <id>
                      Required when spawning an agent. Use `tyvo agents list` to find IDs.
  --arg <arg>         Pass an extra agent argument. May be repeated.
  --lines <n>         Number of recent output lines to show (default 50).
  --raw               Show raw output instead of rendered terminal rows.
  --text <text|->     Send text to the process, or stdin with -.
  --bytes <b,...>     Send comma-separated byte values from 0 to 255.
  --intent <intent>   Input intent: message or interaction.
  --wait-ms <ms>      Wait 250 to 10000 ms and include the output tail.
  --no-submit         Send the text without pressing Enter.
  --confirm-stop-running
                      Stop running processes before deleting the project or process.
)";

// Commands first, then groups, stably sorted by length, longest first, so that a topic
// is matched by the most specific name it begins with.
constexpr std::array<std::string_view, std::size(kCommands) + std::size(kGroups)> make_topic_names() {
    // One slot per command and per group, 51 + 7 = 58, all filled by the two loops below.
    std::array<std::string_view, std::size(kCommands) + std::size(kGroups)> names{};
    // count is the next free slot; after both loops it equals the array size.
    std::size_t count = 0;
    // Commands go in first; as the sort below is stable, a command stays ahead of a group name of
    // the same length.
    for (const auto& command : kCommands) names[count++] = command.name;
    for (const auto& group : kGroups) names[count++] = group.name;
    // Insertion sort is stable and fine for 58 entries.
    for (std::size_t i = 1; i < names.size(); ++i) {
        // The entry being placed is saved before the shift overwrites its slot.
        const std::string_view current = names[i];
        std::size_t j = i;
        // Shifts entries right only while the one before is strictly shorter, so equal lengths
        // never swap; that keeps the sort stable and puts longer names first, e.g. "processes
        // list" (14) ends ahead of "processes" (9).
        for (; j > 0 && names[j - 1].size() < current.size(); --j) names[j] = names[j - 1];
        // The saved name fills the gap left by the shift.
        names[j] = current;
    }
    return names;
}

// Computed at compile time, so help lookup does no sorting at run time.
constexpr auto kTopicNames = make_topic_names();

// Names shorter than this are padded to it in the "Commands:" block of group help.
constexpr std::size_t kCommandColumn = 14;
// Flags shorter than this are padded to it in option lines.
constexpr std::size_t kOptionColumn = 24;

// Shared top of group and command help: a "Tyvo CLI help:" heading, the summary, then each usage
// line indented by two blanks, with blank lines between the parts.
void write_heading_and_usage(OutputStream& out, std::string_view name, std::string_view summary,
                             std::span<const Usage> usage) {
    write_text_line(out, fmt::format("Tyvo CLI help: {}", name));
    write_text_line(out, "");
    write_text_line(out, summary);
    write_text_line(out, "");
    write_text_line(out, "Usage:");
    for (const auto line : usage) write_text_line(out, fmt::format("  {}", line));
}

void write_group_help(OutputStream& out, const HelpGroupEntry& group) {
    // Group help adds the rows under "Commands:" and then only two fixed options; per-command
    // options appear only in command help.
    write_heading_and_usage(out, group.name, group.summary, group.usage);
    write_text_line(out, "");
    write_text_line(out, "Commands:");
    for (const auto& row : group.commands) {
        // Names of 14 characters or more get two blanks instead of padding: "refresh-health" (14)
        // prints as "  refresh-health  Probe...", while "installations" (13) is padded to 14 and
        // leaves one blank before its description.
        if (row.name.size() >= kCommandColumn) {
            write_text_line(out, fmt::format("  {}  {}", row.name, row.description));
        } else {
            // {:<{}} left-aligns the name in a field of kCommandColumn characters, so shorter
            // names line their descriptions up in one column.
            write_text_line(out, fmt::format("  {:<{}}{}", row.name, kCommandColumn, row.description));
        }
    }
    write_text_line(out, "");
    write_text_line(out, "Options:");
    // The app data directory row and a --help row close every group's help, whatever its commands.
    write_help_option_line(out, APP_DATA_DIR_HELP_ROW);
    write_help_option_line(out, {"--help", "Show help for this command group."});
}

void write_command_help(OutputStream& out, const HelpCommandEntry& command) {
    write_heading_and_usage(out, command.name, command.summary, command.usage);
    write_text_line(out, "");
    write_text_line(out, "Options:");
    // Rows are printed in the array's order, then a --help row is appended to every command's
    // help.
    for (const auto& row : command.options) write_help_option_line(out, row);
    write_help_option_line(out, {"--help", "Show help for this command."});
}

void write_main_usage(OutputStream& out) {
    // Writes the usage text piece by piece, each piece running through its line feed, then one
    // more line feed; the text itself ends with a line feed, so output ends with an empty line.
    std::string_view rest = kMainUsage;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        // A line feed at position end gives a piece of end + 1 bytes, keeping the feed; without
        // one the rest is written at once. E.g. "ab\ncd" is written as "ab\n" then "cd".
        const auto length = end == std::string_view::npos ? rest.size() : end + 1;
        out.write(rest.substr(0, length));
        rest.remove_prefix(length);
    }
    out.write("\n");
}

// Help refusals are always written as text, since show_help has no JSON flag, and return status
// 64.
int refuse(OutputStream& err, std::string message, std::string command, std::string code) {
    write_error_output(err, false, ErrorOutput{std::move(message), std::move(command), std::move(code)});
    return 64;
}

}  // namespace

// The registries are exposed as spans over the static arrays, which live for the whole program.
std::span<const HelpGroupEntry> help_groups() { return kGroups; }

std::span<const HelpCommandEntry> help_commands() { return kCommands; }

// The same text that write_main_usage prints.
std::string_view main_usage() { return kMainUsage; }

// Names in the sorted order, longest first, not in registry order.
std::span<const std::string_view> help_topic_names() { return kTopicNames; }

// Flags under 24 characters are padded to 24, longer ones get two blanks: "--confirm-stop-running"
// (22) gains two blanks of padding, while "--tool-type-mode <auto|manual>" (30) is followed by
// exactly two.
void write_help_option_line(OutputStream& out, const HelpRow& row) {
    if (row.name.size() < kOptionColumn) {
        write_text_line(out, fmt::format("  {:<{}}{}", row.name, kOptionColumn, row.description));
    } else {
        write_text_line(out, fmt::format("  {}  {}", row.name, row.description));
    }
}

// Tries, in order, no topic for the full usage, an exact group name, an exact command name, then a
// known name followed by extra words; success returns 0 and each refusal returns 64 with the
// message on err.
int show_help(const std::optional<std::string>& topic, OutputStream& out, OutputStream& err) {
    if (!topic) {
        write_main_usage(out);
        return 0;
    }
    // Group names are checked before command names; no name appears in both arrays, so the order
    // only decides which loop finds it.
    const std::string_view wanted = *topic;
    for (const auto& group : kGroups) {
        if (group.name == wanted) {
            write_group_help(out, group);
            return 0;
        }
    }
    for (const auto& command : kCommands) {
        if (command.name == wanted) {
            write_command_help(out, command);
            return 0;
        }
    }
    // A known name followed by stray words: blame the words, not the whole topic.
    for (const auto name : kTopicNames) {
        // A name matches only when the topic is longer, begins with it and has a blank right after
        // it, so "processesx" never matches "processes".
        if (wanted.size() <= name.size() || !wanted.starts_with(name) || wanted[name.size()] != ' ') continue;
        // Skips the blank after the name; the remainder is everything after it, possibly several
        // words.
        const std::string_view rest = wanted.substr(name.size() + 1);
        // A remainder that utf8::is_blank accepts does not end the search; shorter names are tried
        // next and may blame more words.
        if (utf8::is_blank(rest)) continue;
        // With the topic "processes list now", "processes list" is met before "processes" because
        // of the length order, so the error reads "unexpected argument: now" for "help processes
        // list".
        return refuse(err, fmt::format("unexpected argument: {}", rest), fmt::format("help {}", name),
                      "unexpected_argument");
    }
    // Nothing matched, not even as a prefix, as with "proc list"; the whole topic is quoted and
    // the error is tied to plain "help".
    return refuse(err, fmt::format("unknown help topic: {}. Run `tyvo help` to list commands.", wanted), "help",
                  "unknown_help_topic");
}

}  // namespace tyvo
