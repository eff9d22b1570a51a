#pragma once
// The parsed `scratchpads` sub-commands.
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
#include "todos/scratchpad_read_mode.hpp"

namespace tyvo {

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

}  // namespace tyvo
