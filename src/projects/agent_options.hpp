#pragma once
// The parsed `agents` sub-commands.
//
// Sub-command alternatives derive from their options record, so a handler can take
// the record while the variant still tells the commands apart. Every value has been
// validated by the argument parser; texts are kept exactly as typed.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/value.hpp"

namespace tyvo {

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

}  // namespace tyvo
