#pragma once
// Internal to the argument parser: the left-to-right word scan shared by every
// command's option parser, and the per-group entry points.
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "cli/parse_error.hpp"
#include "cli/parser.hpp"

namespace tyvo::parser_detail {

using Words = std::span<const std::string>;
// An error, or nothing when the step passed.
using Check = std::optional<ParseError>;

// Ends the enclosing parser with the step's error, if any.
#define TYVO_PARSE_CHECK(expr)                                    \
    do {                                                          \
        if (auto tyvo_check_error_ = (expr)) {                    \
            return std::unexpected(std::move(*tyvo_check_error_)); \
        }                                                         \
    } while (false)

// Walks the words after the command words. `command` names the command in the
// payload of a surplus positional word.
class Scan {
public:
    Scan(Words words, std::string_view command) : words_(words), command_(command) {}

    bool at_end() const { return pos_ >= words_.size(); }
    const std::string& word() const { return words_[pos_]; }
    void advance() { ++pos_; }
    std::string_view command() const { return command_; }

    // A flag that may be given once: the second occurrence is a duplicate, found
    // before anything else about it.
    Check once(bool& seen, std::string_view flag) const;
    // Moves onto the value of the flag at the current position; a flag that is the
    // last word has no value.
    Check value(std::string_view flag, std::string_view& out);
    // once() and then value().
    Check once_value(bool& seen, std::string_view flag, std::string_view& out);
    // The same for a flag whose presence is kept in an optional.
    template <class T>
    Check once_value(const std::optional<T>& slot, std::string_view flag, std::string_view& out) {
        if (slot) return ParseError::duplicate_flag(flag);
        return value(flag, out);
    }

    // The current word as a surplus positional word of the command.
    ParseError unexpected() const;
    ParseError unknown_flag() const { return ParseError::unknown_flag(word()); }

private:
    Words words_;
    std::string_view command_;
    std::size_t pos_ = 0;
};

template <class T>
std::unexpected<ParseError> fail(std::expected<T, ParseError>& result) {
    return std::unexpected(std::move(result.error()));
}

// A sub-command's result as its group's variant.
template <class Group, class T>
std::expected<Group, ParseError> lift(std::expected<T, ParseError>&& result) {
    if (!result) return fail(result);
    return Group(std::move(*result));
}

// A command's own option step: an error, or whether it took the current word.
using Step = std::expected<bool, ParseError>;

inline Step took(Check check) {
    if (check) return std::unexpected(std::move(*check));
    return true;
}

inline Step no_options() { return false; }

using IdParser = std::expected<std::int64_t, ParseError> (*)(std::string_view);

// The first positional word is the ID, validated at once; later ones are surplus and
// not validated.
Check take_id(Scan& scan, std::optional<std::int64_t>& id, IdParser parse);

// The word loop most commands share: the command's own options (`own`) first, then
// --json, then any other option word is unknown. Positional words fill `id` when given,
// else they are surplus.
template <class Own>
Check scan_words(Scan& scan, bool& json, Own own, std::optional<std::int64_t>* id = nullptr,
                 IdParser parse = nullptr) {
    for (; !scan.at_end(); scan.advance()) {
        auto taken = own();
        if (!taken) return std::move(taken.error());
        if (*taken) continue;
        const std::string& w = scan.word();
        if (w == "--json") {
            if (auto e = scan.once(json, "--json")) return e;
        } else if (is_option_word(w)) {
            return scan.unknown_flag();
        } else if (!id) {
            return scan.unexpected();
        } else if (auto e = take_id(scan, *id, parse)) {
            return e;
        }
    }
    return std::nullopt;
}

// An option step that hands the positional words, in order, to `take...` (each a
// Check(Scan&) that fills its own slot); option words and surplus words are left to
// the word loop.
template <class... Take>
auto positional_words(Scan& scan, Take... take) {
    return [&scan, taken = std::size_t{0}, ... take = std::move(take)]() mutable -> Step {
        if (is_option_word(scan.word())) return false;
        std::size_t i = 0;
        Step result = false;
        (void)((i++ == taken && (result = took(take(scan)), true)) || ...);
        if (result && *result) ++taken;
        return result;
    };
}

// Shared option steps. Each returns an error or nothing.
Check take_project_id(Scan& scan, std::optional<std::int64_t>& slot);
Check take_tag(Scan& scan, std::vector<std::string>& tags);
// A value-taking text that must not be blank, reported as (flag, "must not be empty").
Check take_non_blank(Scan& scan, std::optional<std::string>& slot, std::string_view flag);
// The current positional word as a text that must not be blank, reported as
// (label, "must not be empty").
Check take_non_blank_word(Scan& scan, std::optional<std::string>& slot, std::string_view label);
Check take_limit(Scan& scan, std::optional<std::uint64_t>& slot);
Check take_offset(Scan& scan, std::optional<std::uint64_t>& slot);

// A text slot filled by an inline flag or a file flag ("-" as the file: standard input).
// `hint` is the reason of the conflict when both are given.
struct TextSlot {
    std::string_view inline_flag;
    std::string_view file_flag;
    std::string_view hint;
    std::optional<TextSource> source;
    std::string_view filled_by;

    // Handles the current word when it is one of the two flags; `handled` tells whether it was.
    Check take(Scan& scan, bool& handled);
};

// Paging step run at every position by `projects list` and `processes list`.
std::expected<bool, ParseError> parse_page_options(Scan& scan, std::optional<std::uint64_t>& offset,
                                                   std::optional<std::uint64_t>& limit);

// An unknown command or sub-command word.
ParseError unknown_command_word(std::string_view word);

// An optional single "+" and one or more ASCII digits, within 64 bits.
std::optional<std::uint64_t> parse_unsigned_word(std::string_view word);

// Exactly "true" or "false".
std::optional<bool> parse_bool_word(std::string_view word);

// The groups' entry points; `words` are the words after the sub-command word.
std::expected<ProjectsCommand, ParseError> parse_projects(std::string_view sub, Words words);
std::expected<ProjectTarget, ParseError> parse_project_target(Words words, std::string_view command);
std::expected<RoutineBundleCommand, ParseError> parse_routine_bundle(Words words);
std::expected<AgentsCommand, ParseError> parse_agents(std::string_view sub, Words words);
std::expected<ProcessesCommand, ParseError> parse_processes(std::string_view sub, Words words);
std::expected<TodosCommand, ParseError> parse_todos(std::string_view sub, Words words);
// All words after "scratchpads", the sub-command word included.
std::expected<ScratchpadsCommand, ParseError> parse_scratchpads_command(Words words);

// Whether `sub` is a sub-command word of the group.
bool is_projects_sub(std::string_view sub);
bool is_agents_sub(std::string_view sub);
bool is_processes_sub(std::string_view sub);
bool is_todos_sub(std::string_view sub);

}  // namespace tyvo::parser_detail
