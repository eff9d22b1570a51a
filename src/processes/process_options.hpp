#pragma once
// The parsed `processes` and `commands` sub-commands.
//
// Sub-command alternatives derive from their options record, so a handler can take
// the record while the variant still tells the commands apart. Every value has been
// validated by the argument parser; texts are kept exactly as typed.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/text_input.hpp"

namespace tyvo {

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

// ---- commands (batch start/stop/restart of a project's command processes) ----

enum class CommandsAction { StartAll, StopAll, RestartAll };

struct CommandsCommand {
    CommandsAction action = CommandsAction::StartAll;
    std::int64_t project_id = 0;
    bool json = false;
    friend bool operator==(const CommandsCommand&, const CommandsCommand&) = default;
};

}  // namespace tyvo
