#pragma once
// The whole command line parsed into one value before anything runs. Every option
// is already validated and converted; texts are kept exactly as typed.
//
// Sub-command alternatives derive from their options record, so a handler can take
// the record (`const ProcessTarget&`) while the variant still tells the commands apart.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli/text_input.hpp"
#include "json/value.hpp"
#include "todos/scratchpad_read_mode.hpp"

namespace tyvo {

// ---- single commands --------------------------------------------------------

struct HelpCommand {
    std::optional<std::string> topic{};  // topic words joined by blanks; none for the full usage
    friend bool operator==(const HelpCommand&, const HelpCommand&) = default;
};

struct VersionFlagCommand {
    friend bool operator==(const VersionFlagCommand&, const VersionFlagCommand&) = default;
};

struct VersionCommand {
    bool json = false;
    friend bool operator==(const VersionCommand&, const VersionCommand&) = default;
};

struct StatusCommand {
    bool json = false;
    friend bool operator==(const StatusCommand&, const StatusCommand&) = default;
};

struct DoctorCommand {
    bool json = false;
    friend bool operator==(const DoctorCommand&, const DoctorCommand&) = default;
};

// ---- projects ---------------------------------------------------------------

namespace projects_cmd {
struct List {
    std::optional<std::uint64_t> offset{};
    std::optional<std::uint64_t> limit{};  // at least 1 when present
    bool json = false;
    friend bool operator==(const List&, const List&) = default;
};
struct Get {
    std::int64_t id = 0;
    bool json = false;
    friend bool operator==(const Get&, const Get&) = default;
};
struct Create {
    std::string name{};
    std::string path{};
    bool json = false;
    friend bool operator==(const Create&, const Create&) = default;
};
struct Rename {
    std::int64_t id = 0;
    std::optional<std::string> display_name{};  // none: --clear
    bool json = false;
    friend bool operator==(const Rename&, const Rename&) = default;
};
struct Delete {
    std::int64_t id = 0;
    bool confirm_stop_running = false;
    bool json = false;
    friend bool operator==(const Delete&, const Delete&) = default;
};
}  // namespace projects_cmd

using ProjectsCommand =
    std::variant<projects_cmd::List, projects_cmd::Get, projects_cmd::Create, projects_cmd::Rename, projects_cmd::Delete>;

// ---- commands (batch start/stop/restart of a project's command processes) ----

enum class CommandsAction { StartAll, StopAll, RestartAll };

struct CommandsCommand {
    CommandsAction action = CommandsAction::StartAll;
    std::int64_t project_id = 0;
    bool json = false;
    friend bool operator==(const CommandsCommand&, const CommandsCommand&) = default;
};

// ---- routine ------------------------------------------------------------------

enum class RoutineScope { Shipped, Project, All };

struct RoutineBundleCommand {
    std::vector<RoutineScope> scopes{};  // one per --scope, repeats kept
    std::vector<std::string> roots{};    // one per --root
    std::vector<std::string> dirs{};     // positional words
    bool check = false;
    bool json = false;
    friend bool operator==(const RoutineBundleCommand&, const RoutineBundleCommand&) = default;
};

// ---- agents -------------------------------------------------------------------

// Agent configuration members in command line order; sent unchanged as the body of
// `agents add` and `agents update`.
using AgentConfigFields = json::Object;

namespace agents_cmd {
struct List {
    bool all = false;
    bool json = false;
    friend bool operator==(const List&, const List&) = default;
};
struct Configs {
    bool json = false;
    friend bool operator==(const Configs&, const Configs&) = default;
};
struct Get {
    std::int64_t id = 0;
    bool json = false;
    friend bool operator==(const Get&, const Get&) = default;
};
struct Add {
    AgentConfigFields fields{};  // holds at least name and command
    bool json = false;
    friend bool operator==(const Add&, const Add&) = default;
};
struct Update {
    std::int64_t id = 0;
    AgentConfigFields fields{};  // at least one member
    bool json = false;
    friend bool operator==(const Update&, const Update&) = default;
};
struct Delete {
    std::int64_t id = 0;
    bool json = false;
    friend bool operator==(const Delete&, const Delete&) = default;
};
// `agents enable` (enabled true) and `agents disable` (false).
struct SetEnabled {
    std::int64_t id = 0;
    bool enabled = false;
    bool json = false;
    friend bool operator==(const SetEnabled&, const SetEnabled&) = default;
};
struct Installations {
    bool json = false;
    friend bool operator==(const Installations&, const Installations&) = default;
};
struct RefreshHealth {
    bool json = false;
    friend bool operator==(const RefreshHealth&, const RefreshHealth&) = default;
};
}  // namespace agents_cmd

using AgentsCommand =
    std::variant<agents_cmd::List, agents_cmd::Configs, agents_cmd::Get, agents_cmd::Add, agents_cmd::Update,
                 agents_cmd::Delete, agents_cmd::SetEnabled, agents_cmd::Installations, agents_cmd::RefreshHealth>;

// ---- processes ----------------------------------------------------------------

struct ProcessTarget {
    std::int64_t id = 0;
    bool json = false;
    friend bool operator==(const ProcessTarget&, const ProcessTarget&) = default;
};

// Also the result of the batch commands' option parser.
struct ProjectTarget {
    std::int64_t project_id = 0;
    bool json = false;
    friend bool operator==(const ProjectTarget&, const ProjectTarget&) = default;
};

struct ProcessListOptions {
    std::optional<std::int64_t> project_id{};
    std::optional<std::string> status{};  // one of the six process statuses, as typed
    std::optional<std::uint64_t> offset{};
    std::optional<std::uint64_t> limit{};  // never 0
    bool json = false;
    friend bool operator==(const ProcessListOptions&, const ProcessListOptions&) = default;
};

enum class ProcessSpawnKind { Terminal, Agent };

struct ProcessSpawnOptions {
    std::int64_t project_id = 0;
    ProcessSpawnKind kind = ProcessSpawnKind::Terminal;
    std::optional<std::int64_t> agent_tool_id{};  // present exactly with Agent
    std::optional<std::string> name{};
    std::vector<std::string> args{};  // only with Agent
    bool json = false;
    friend bool operator==(const ProcessSpawnOptions&, const ProcessSpawnOptions&) = default;
};

struct ProcessDeleteOptions {
    std::int64_t id = 0;
    std::optional<std::int64_t> project_id{};
    bool confirm_stop_running = false;
    bool json = false;
    friend bool operator==(const ProcessDeleteOptions&, const ProcessDeleteOptions&) = default;
};

struct ProcessRenameOptions {
    std::int64_t id = 0;
    std::string new_name{};
    bool json = false;
    friend bool operator==(const ProcessRenameOptions&, const ProcessRenameOptions&) = default;
};

struct ProcessOutputOptions {
    std::int64_t id = 0;
    std::optional<std::int64_t> project_id{};
    std::optional<std::uint64_t> lines{};  // never 0
    bool raw = false;
    bool json = false;
    friend bool operator==(const ProcessOutputOptions&, const ProcessOutputOptions&) = default;
};

enum class InputIntent { Message, Interaction };

// Exactly one of `text` and `bytes` is present.
struct ProcessInputOptions {
    std::int64_t id = 0;
    std::optional<std::int64_t> project_id{};
    std::optional<TextSource> text{};  // inline or standard input, never a file
    std::optional<std::vector<std::uint8_t>> bytes{};  // at least one byte
    bool submit = true;
    InputIntent intent = InputIntent::Message;
    std::optional<std::uint64_t> wait_ms{};
    bool json = false;
    friend bool operator==(const ProcessInputOptions&, const ProcessInputOptions&) = default;
};

namespace processes_cmd {
struct List : ProcessListOptions {};
struct Get : ProcessTarget {};
struct Start : ProcessTarget {};
struct StartAll : ProjectTarget {};  // legacy alias of `commands start-all`
struct Spawn : ProcessSpawnOptions {};
struct Stop : ProcessTarget {};
struct StopAll : ProjectTarget {};  // legacy alias of `commands stop-all`
struct Delete : ProcessDeleteOptions {};
struct Restart : ProcessTarget {};
struct Rename : ProcessRenameOptions {};
struct Output : ProcessOutputOptions {};
struct Input : ProcessInputOptions {};
struct RestartAll : ProjectTarget {};  // legacy alias of `commands restart-all`
}  // namespace processes_cmd

using ProcessesCommand =
    std::variant<processes_cmd::List, processes_cmd::Get, processes_cmd::Start, processes_cmd::StartAll,
                 processes_cmd::Spawn, processes_cmd::Stop, processes_cmd::StopAll, processes_cmd::Delete,
                 processes_cmd::Restart, processes_cmd::Rename, processes_cmd::Output, processes_cmd::Input,
                 processes_cmd::RestartAll>;

// ---- todos --------------------------------------------------------------------

struct TodoTarget {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    bool json = false;
    friend bool operator==(const TodoTarget&, const TodoTarget&) = default;
};

struct TodoListOptions {
    std::int64_t project_id = 0;
    std::optional<bool> completed{};
    std::optional<std::string> status{};    // one of the four todo statuses
    std::optional<bool> is_blocked{};
    std::optional<std::string> priority{};  // one of the three priorities
    std::optional<std::string> query{};     // any text, also empty
    std::vector<std::string> tags{};
    std::optional<std::string> sort{};  // one of the seven sort keys
    std::optional<std::uint64_t> offset{};
    std::optional<std::uint64_t> limit{};  // never 0
    bool json = false;
    friend bool operator==(const TodoListOptions&, const TodoListOptions&) = default;
};

struct TodoCreateOptions {
    std::int64_t project_id = 0;
    std::string title{};
    TextSource body = text_source::Inline{};  // empty inline text unless --body/--body-file
    std::string priority = "medium";
    std::vector<std::string> tags{};
    bool json = false;
    friend bool operator==(const TodoCreateOptions&, const TodoCreateOptions&) = default;
};

// Holds at least one of title, body, priority, status and tags.
struct TodoUpdateOptions {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::optional<std::string> title{};
    std::optional<TextSource> body{};
    std::optional<std::string> priority{};  // no default on update
    std::optional<std::string> status{};
    std::optional<std::vector<std::string>> tags{};  // present once any --tag is given
    bool json = false;
    friend bool operator==(const TodoUpdateOptions&, const TodoUpdateOptions&) = default;
};

struct TodoCompleteOptions {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::optional<bool> release_lock{};
    bool json = false;
    friend bool operator==(const TodoCompleteOptions&, const TodoCompleteOptions&) = default;
};

namespace todos_cmd {
struct List : TodoListOptions {};
struct Get : TodoTarget {};
struct Create : TodoCreateOptions {};
struct Update : TodoUpdateOptions {};
struct Delete : TodoTarget {};
struct Complete : TodoCompleteOptions {};    // mark complete
struct Incomplete : TodoCompleteOptions {};  // mark incomplete
}  // namespace todos_cmd

using TodosCommand = std::variant<todos_cmd::List, todos_cmd::Get, todos_cmd::Create, todos_cmd::Update,
                                  todos_cmd::Delete, todos_cmd::Complete, todos_cmd::Incomplete>;

// ---- scratchpads ----------------------------------------------------------------

struct ScratchpadTarget {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    bool json = false;
    friend bool operator==(const ScratchpadTarget&, const ScratchpadTarget&) = default;
};

struct ScratchpadListOptions {
    std::int64_t project_id = 0;
    std::vector<std::string> tags{};
    std::optional<std::string> query{};  // any text, also empty
    bool include_archived = false;
    std::optional<std::uint64_t> offset{};
    std::optional<std::uint64_t> limit{};  // never 0
    bool json = false;
    friend bool operator==(const ScratchpadListOptions&, const ScratchpadListOptions&) = default;
};

struct ScratchpadReadOptions {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::optional<ApiScratchpadReadMode> mode{};
    std::optional<std::string> section_heading{};  // present exactly with mode Section
    std::optional<std::uint64_t> offset{};
    std::optional<std::uint64_t> limit{};  // never 0
    bool json = false;
    friend bool operator==(const ScratchpadReadOptions&, const ScratchpadReadOptions&) = default;
};

struct ScratchpadCreateOptions {
    std::int64_t project_id = 0;
    std::string name{};
    TextSource content{};
    std::vector<std::string> tags{};
    bool json = false;
    friend bool operator==(const ScratchpadCreateOptions&, const ScratchpadCreateOptions&) = default;
};

// Holds at least one of name, content and a non-empty tags.
struct ScratchpadUpdateOptions {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::int64_t expected_revision = 0;
    std::optional<std::string> name{};
    std::optional<TextSource> content{};
    std::vector<std::string> tags{};
    bool json = false;
    friend bool operator==(const ScratchpadUpdateOptions&, const ScratchpadUpdateOptions&) = default;
};

struct ScratchpadAppendOptions {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    TextSource content{};
    std::int64_t expected_revision = 0;
    bool newline = false;
    bool json = false;
    friend bool operator==(const ScratchpadAppendOptions&, const ScratchpadAppendOptions&) = default;
};

struct ScratchpadRenameOptions {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::string name{};
    std::int64_t expected_revision = 0;
    bool json = false;
    friend bool operator==(const ScratchpadRenameOptions&, const ScratchpadRenameOptions&) = default;
};

// A parsed delete is always confirmed (--confirm or --force was given).
struct ScratchpadDeleteOptions {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::int64_t expected_revision = 0;
    bool json = false;
    friend bool operator==(const ScratchpadDeleteOptions&, const ScratchpadDeleteOptions&) = default;
};

namespace scratchpads_cmd {
struct List : ScratchpadListOptions {};
struct Read : ScratchpadReadOptions {};
struct Create : ScratchpadCreateOptions {};
struct Update : ScratchpadUpdateOptions {};
struct Append : ScratchpadAppendOptions {};
struct Rename : ScratchpadRenameOptions {};
struct Archive : ScratchpadTarget {};
struct Unarchive : ScratchpadTarget {};
struct Delete : ScratchpadDeleteOptions {};
}  // namespace scratchpads_cmd

using ScratchpadsCommand =
    std::variant<scratchpads_cmd::List, scratchpads_cmd::Read, scratchpads_cmd::Create, scratchpads_cmd::Update,
                 scratchpads_cmd::Append, scratchpads_cmd::Rename, scratchpads_cmd::Archive,
                 scratchpads_cmd::Unarchive, scratchpads_cmd::Delete>;

// ---- the whole command line -------------------------------------------------------

// Alternatives in this order: Help, VersionFlag, Version, Status, Doctor, Projects,
// Processes, Commands, RoutineBundle, Agents, Todos, Scratchpads.
using Command = std::variant<HelpCommand, VersionFlagCommand, VersionCommand, StatusCommand, DoctorCommand,
                             ProjectsCommand, ProcessesCommand, CommandsCommand, RoutineBundleCommand, AgentsCommand,
                             TodosCommand, ScratchpadsCommand>;

}  // namespace tyvo
