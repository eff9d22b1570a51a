#pragma once
// The parsed `projects` sub-commands.
//
// Sub-command alternatives derive from their options record, so a handler can take
// the record while the variant still tells the commands apart. Every value has been
// validated by the argument parser; texts are kept exactly as typed.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tyvo {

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

}  // namespace tyvo
