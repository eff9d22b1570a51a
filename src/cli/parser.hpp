#pragma once
// The argument parser: the words left after the global options become one Command or
// one ParseError. Nothing is read, printed or contacted here.
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "cli/parse_error.hpp"

namespace tyvo {

// `first` is the first remaining word, `rest` the words after it (with "--json"
// appended when the global JSON switch was given). Help and the version switch are
// handled before this is called.
std::expected<Command, ParseError> parse_command(std::string_view first, std::span<const std::string> rest);

// An option word begins with "-" and is not "-" followed only by ASCII digits
// ("-" alone is one; "-5" is not).
bool is_option_word(std::string_view word);

// Empty or made only of Unicode White_Space characters.
bool is_blank(std::string_view text);

// Shared value rules. Identifiers: ASCII digits only, 1 to INT64_MAX.
std::expected<std::int64_t, ParseError> parse_project_id(std::string_view word);
std::expected<std::int64_t, ParseError> parse_agent_tool_id(std::string_view word);
std::expected<std::int64_t, ParseError> parse_process_id(std::string_view word);
std::expected<std::int64_t, ParseError> parse_todo_id(std::string_view word);
std::expected<std::int64_t, ParseError> parse_scratchpad_id(std::string_view word);
std::expected<std::int64_t, ParseError> parse_expected_revision(std::string_view word);
// Paging: an optional leading "+", then ASCII digits; limit at least 1, offset from 0.
std::expected<std::uint64_t, ParseError> parse_limit(std::string_view word);
std::expected<std::uint64_t, ParseError> parse_offset(std::string_view word);

// For commands whose only option is --json; `command_name` labels surplus words.
std::expected<bool, ParseError> parse_json_only(std::span<const std::string> words, std::string_view command_name);

// For `routine bundle`: --scope without a value.
ParseError missing_scope_value();

}  // namespace tyvo
