#pragma once
// The error value of reading the command line. Every kind ends the run with status 64
// before the app is contacted.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/errors.hpp"

namespace tyvo {

// Declaration order is the kind number.
enum class ParseErrorKind {
    ConflictingFlags,
    DuplicateFlag,
    InvalidAgentToolId,
    InvalidBoolean,
    InvalidExpectedRevision,
    InvalidLimit,
    InvalidLines,
    InvalidOffset,
    InvalidProcessId,
    InvalidProcessSpawnKind,
    InvalidProcessStatus,
    InvalidProjectId,
    InvalidReleaseLock,
    InvalidRoutineScope,
    InvalidScratchpadId,
    InvalidReadMode,
    InvalidArgument,
    InvalidArgumentMessage,
    InvalidTodoId,
    InvalidTodoPriority,
    InvalidTodoSort,
    InvalidTodoStatus,
    MissingArgument,
    MissingOneOf,
    MissingFlagValue,
    MissingCommand,
    UnexpectedArgument,
    UnknownCommand,
    UnknownFlag,
};

inline constexpr int parse_error_kind_count = 29;

// A kind and up to three payload texts, in the order the kind's constructor takes them.
struct ParseError {
    ParseErrorKind kind = ParseErrorKind::UnknownCommand;
    std::string first;
    std::string second;
    std::string third;

    static ParseError conflicting_flags(std::string_view first_flag, std::string_view second_flag,
                                        std::string_view hint);
    static ParseError duplicate_flag(std::string_view flag);
    static ParseError invalid_agent_tool_id(std::string_view value);
    static ParseError invalid_boolean(std::string_view flag, std::string_view value);
    static ParseError invalid_expected_revision(std::string_view value);
    static ParseError invalid_limit(std::string_view value);
    static ParseError invalid_lines(std::string_view value);
    static ParseError invalid_offset(std::string_view value);
    static ParseError invalid_process_id(std::string_view value);
    static ParseError invalid_process_spawn_kind(std::string_view value);
    static ParseError invalid_process_status(std::string_view value);
    static ParseError invalid_project_id(std::string_view value);
    static ParseError invalid_release_lock(std::string_view value);
    static ParseError invalid_routine_scope(std::string_view value);
    static ParseError invalid_scratchpad_id(std::string_view value);
    static ParseError invalid_read_mode(std::string_view value);
    static ParseError invalid_argument(std::string_view name, std::string_view reason);
    static ParseError invalid_argument_message(std::string_view message);
    static ParseError invalid_todo_id(std::string_view value);
    static ParseError invalid_todo_priority(std::string_view value);
    static ParseError invalid_todo_sort(std::string_view value);
    static ParseError invalid_todo_status(std::string_view value);
    static ParseError missing_argument(std::string_view name);
    static ParseError missing_one_of(std::string_view alternatives);
    static ParseError missing_flag_value(std::string_view flag);
    static ParseError missing_command(std::string_view after);
    static ParseError unexpected_argument(std::string_view text);
    static ParseError unknown_command(std::string_view word);
    static ParseError unknown_flag(std::string_view word);

    // The fixed snake_case code, e.g. "duplicate_flag".
    std::string_view code() const;
    // The rendered message, e.g. "duplicate flag: --json".
    std::string message() const;

    friend bool operator==(const ParseError&, const ParseError&) = default;
};

// The label of the command an error belongs to, judged from the arguments as the
// process received them (before the global option pass), never from the parse.
std::optional<std::string> parse_error_label(ParseErrorKind kind, std::span<const std::string> args);

// The name of the command that `words` (a parsed command line after the global options)
// run, e.g. "todos create"; none for help and the version switch.
std::optional<std::string_view> command_name(std::span<const std::string> words);

// Message, code and label of `error`; `args` as for parse_error_label.
ErrorOutput parse_error_output(const ParseError& error, std::span<const std::string> args);

}  // namespace tyvo
