#pragma once
// The parsed `todos` sub-commands.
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

}  // namespace tyvo
