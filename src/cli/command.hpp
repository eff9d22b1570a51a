#pragma once
// The whole command line parsed into one value before anything runs. Every option
// is already validated and converted; texts are kept exactly as typed. The groups'
// sub-commands are defined next to their handlers.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "processes/process_options.hpp"
#include "projects/agent_options.hpp"
#include "projects/project_options.hpp"
#include "todos/scratchpad_options.hpp"
#include "todos/todo_options.hpp"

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

// ---- the whole command line -------------------------------------------------------

// Alternatives in this order: Help, VersionFlag, Version, Status, Doctor, Projects,
// Processes, Commands, RoutineBundle, Agents, Todos, Scratchpads.
using Command = std::variant<HelpCommand, VersionFlagCommand, VersionCommand, StatusCommand, DoctorCommand,
                             ProjectsCommand, ProcessesCommand, CommandsCommand, RoutineBundleCommand, AgentsCommand,
                             TodosCommand, ScratchpadsCommand>;

}  // namespace tyvo
