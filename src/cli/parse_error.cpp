/*
 * Builds ParseError values through named constructors, renders each kind as a fixed code and a
 * message, and works out which command an error belongs to from the raw argument list. The make
 * helper copies every payload view into the struct's own strings, so an error stays valid after
 * the argument words are gone. code() and message() switch on the kind and read first, second and
 * third in the order each constructor stored them. Both unexpected_shown and command_name walk
 * command_names from the front and take the first hit, so the table's order decides which name
 * matches. parse_error_output joins message, code and label into one ErrorOutput.
 */
#include "cli/parse_error.hpp"

#include <array>

#include <fmt/format.h>

namespace tyvo {

namespace {

// Longer names that share a prefix with a shorter one stand first, so the first
// match is the full command name.
constexpr std::array<std::string_view, 51> command_names{
    "scratchpads unarchive", "scratchpads archive",  "scratchpads append",    "scratchpads create",
    "scratchpads delete",    "scratchpads list",     "scratchpads read",      "scratchpads rename",
    "scratchpads update",    "routine bundle",       "processes restart-all", "processes start-all",
    "processes stop-all",    "commands restart-all", "commands start-all",    "commands stop-all",
    "processes delete",      "processes get",        "processes input",       "processes list",
    "processes output",      "processes rename",     "processes restart",     "processes spawn",
    "processes start",       "processes stop",       "projects create",       "projects delete",
    "projects get",          "projects list",        "projects rename",       "todos complete",
    "todos create",          "todos delete",         "todos get",             "todos incomplete",
    "todos list",            "todos update",         "agents list",           "agents configs",
    "agents get",            "agents add",           "agents update",         "agents delete",
    "agents enable",         "agents disable",       "agents installations",  "agents refresh-health",
    "doctor",                "status",               "version",
};

// The first words that take a subcommand. "doctor", "status" and "version" are left out, so
// parse_error_label never joins them with a following word.
constexpr std::array<std::string_view, 7> group_words{
    "todos", "agents", "routine", "commands", "projects", "processes", "scratchpads",
};

bool is_group_word(std::string_view word) {
    for (auto g : group_words) {
        if (g == word) return true;
    }
    return false;
}

// The payload of an unexpected argument, without a leading command name.
std::string_view unexpected_shown(std::string_view payload) {
    for (auto name : command_names) {
        if (payload.size() > name.size() && payload.starts_with(name) && payload[name.size()] == ' ') {
            return payload.substr(name.size() + 1);
        }
    }
    return payload;
}

// Unused payloads stay empty strings. The defaulted operator== compares them, so two errors of the
// same kind are equal only if all three texts match.
ParseError make(ParseErrorKind kind, std::string_view a = {}, std::string_view b = {}, std::string_view c = {}) {
    return ParseError{kind, std::string(a), std::string(b), std::string(c)};
}

}  // namespace

// The hint is stored third and is printed after the second semicolon-separated part of the
// message.
ParseError ParseError::conflicting_flags(std::string_view first_flag, std::string_view second_flag,
                                         std::string_view hint) {
    return make(ParseErrorKind::ConflictingFlags, first_flag, second_flag, hint);
}
ParseError ParseError::duplicate_flag(std::string_view flag) { return make(ParseErrorKind::DuplicateFlag, flag); }
ParseError ParseError::invalid_agent_tool_id(std::string_view value) {
    return make(ParseErrorKind::InvalidAgentToolId, value);
}
ParseError ParseError::invalid_boolean(std::string_view flag, std::string_view value) {
    return make(ParseErrorKind::InvalidBoolean, flag, value);
}
ParseError ParseError::invalid_expected_revision(std::string_view value) {
    return make(ParseErrorKind::InvalidExpectedRevision, value);
}
ParseError ParseError::invalid_limit(std::string_view value) { return make(ParseErrorKind::InvalidLimit, value); }
ParseError ParseError::invalid_lines(std::string_view value) { return make(ParseErrorKind::InvalidLines, value); }
ParseError ParseError::invalid_offset(std::string_view value) { return make(ParseErrorKind::InvalidOffset, value); }
ParseError ParseError::invalid_process_id(std::string_view value) {
    return make(ParseErrorKind::InvalidProcessId, value);
}
ParseError ParseError::invalid_process_spawn_kind(std::string_view value) {
    return make(ParseErrorKind::InvalidProcessSpawnKind, value);
}
ParseError ParseError::invalid_process_status(std::string_view value) {
    return make(ParseErrorKind::InvalidProcessStatus, value);
}
ParseError ParseError::invalid_project_id(std::string_view value) {
    return make(ParseErrorKind::InvalidProjectId, value);
}
ParseError ParseError::invalid_release_lock(std::string_view value) {
    return make(ParseErrorKind::InvalidReleaseLock, value);
}
ParseError ParseError::invalid_routine_scope(std::string_view value) {
    return make(ParseErrorKind::InvalidRoutineScope, value);
}
ParseError ParseError::invalid_scratchpad_id(std::string_view value) {
    return make(ParseErrorKind::InvalidScratchpadId, value);
}
ParseError ParseError::invalid_read_mode(std::string_view value) {
    return make(ParseErrorKind::InvalidReadMode, value);
}
ParseError ParseError::invalid_argument(std::string_view name, std::string_view reason) {
    return make(ParseErrorKind::InvalidArgument, name, reason);
}
ParseError ParseError::invalid_argument_message(std::string_view message) {
    return make(ParseErrorKind::InvalidArgumentMessage, message);
}
ParseError ParseError::invalid_todo_id(std::string_view value) { return make(ParseErrorKind::InvalidTodoId, value); }
ParseError ParseError::invalid_todo_priority(std::string_view value) {
    return make(ParseErrorKind::InvalidTodoPriority, value);
}
ParseError ParseError::invalid_todo_sort(std::string_view value) {
    return make(ParseErrorKind::InvalidTodoSort, value);
}
ParseError ParseError::invalid_todo_status(std::string_view value) {
    return make(ParseErrorKind::InvalidTodoStatus, value);
}
ParseError ParseError::missing_argument(std::string_view name) { return make(ParseErrorKind::MissingArgument, name); }
ParseError ParseError::missing_one_of(std::string_view alternatives) {
    return make(ParseErrorKind::MissingOneOf, alternatives);
}
ParseError ParseError::missing_flag_value(std::string_view flag) {
    return make(ParseErrorKind::MissingFlagValue, flag);
}
ParseError ParseError::missing_command(std::string_view after) { return make(ParseErrorKind::MissingCommand, after); }
// The payload is the command name and the surplus word joined by a space. message() strips the
// name off again, while the stored text keeps it whole.
ParseError ParseError::unexpected_argument(std::string_view text) {
    return make(ParseErrorKind::UnexpectedArgument, text);
}
ParseError ParseError::unknown_command(std::string_view word) { return make(ParseErrorKind::UnknownCommand, word); }
ParseError ParseError::unknown_flag(std::string_view word) { return make(ParseErrorKind::UnknownFlag, word); }

// Several kinds share a code. The process-status, routine-scope and read-mode kinds all give
// "invalid_value", InvalidArgumentMessage gives "invalid_argument", and MissingOneOf gives
// "missing_argument". A JSON reader therefore cannot tell these apart by code alone.
std::string_view ParseError::code() const {
    switch (kind) {
        case ParseErrorKind::ConflictingFlags: return "conflicting_flags";
        case ParseErrorKind::DuplicateFlag: return "duplicate_flag";
        case ParseErrorKind::InvalidAgentToolId: return "invalid_agent_tool_id";
        case ParseErrorKind::InvalidBoolean: return "invalid_boolean";
        case ParseErrorKind::InvalidExpectedRevision: return "invalid_expected_revision";
        case ParseErrorKind::InvalidLimit: return "invalid_limit";
        case ParseErrorKind::InvalidLines: return "invalid_lines";
        case ParseErrorKind::InvalidOffset: return "invalid_offset";
        case ParseErrorKind::InvalidProcessId: return "invalid_process_id";
        case ParseErrorKind::InvalidProcessSpawnKind: return "invalid_process_spawn_kind";
        case ParseErrorKind::InvalidProcessStatus: return "invalid_value";
        case ParseErrorKind::InvalidProjectId: return "invalid_project_id";
        case ParseErrorKind::InvalidReleaseLock: return "invalid_release_lock";
        case ParseErrorKind::InvalidRoutineScope: return "invalid_value";
        case ParseErrorKind::InvalidScratchpadId: return "invalid_scratchpad_id";
        case ParseErrorKind::InvalidReadMode: return "invalid_value";
        case ParseErrorKind::InvalidArgument: return "invalid_argument";
        case ParseErrorKind::InvalidArgumentMessage: return "invalid_argument";
        case ParseErrorKind::InvalidTodoId: return "invalid_todo_id";
        case ParseErrorKind::InvalidTodoPriority: return "invalid_todo_priority";
        case ParseErrorKind::InvalidTodoSort: return "invalid_todo_sort";
        case ParseErrorKind::InvalidTodoStatus: return "invalid_todo_status";
        case ParseErrorKind::MissingArgument: return "missing_argument";
        case ParseErrorKind::MissingOneOf: return "missing_argument";
        case ParseErrorKind::MissingFlagValue: return "missing_flag_value";
        case ParseErrorKind::MissingCommand: return "missing_command";
        case ParseErrorKind::UnexpectedArgument: return "unexpected_argument";
        case ParseErrorKind::UnknownCommand: return "unknown_command";
        case ParseErrorKind::UnknownFlag: return "unknown_flag";
    }
    // Reached only for a kind value outside the enumerators, such as one cast from an integer. The
    // switch lists every named kind.
    return "invalid_argument";
}

std::string ParseError::message() const {
    switch (kind) {
        // For example, first "--text", second "--file" and hint "use one" render as "conflicting
        // flags: --text and --file; use one".
        case ParseErrorKind::ConflictingFlags: return fmt::format("conflicting flags: {} and {}; {}", first, second, third);
        case ParseErrorKind::DuplicateFlag: return fmt::format("duplicate flag: {}", first);
        case ParseErrorKind::InvalidAgentToolId: return fmt::format("invalid agent tool id: {}", first);
        // InvalidBoolean and InvalidArgument share this shape. For example,
        // invalid_argument("--tag", "must not be empty") renders as "invalid --tag: must not be
        // empty".
        case ParseErrorKind::InvalidBoolean: return fmt::format("invalid {}: {}", first, second);
        case ParseErrorKind::InvalidExpectedRevision: return fmt::format("invalid --expected-revision: {}", first);
        case ParseErrorKind::InvalidLimit:
            return fmt::format("invalid --limit: {}; expected a positive integer", first);
        case ParseErrorKind::InvalidLines:
            return fmt::format("invalid --lines: {}; expected a positive integer", first);
        case ParseErrorKind::InvalidOffset:
            return fmt::format("invalid --offset: {}; expected a zero-based integer", first);
        case ParseErrorKind::InvalidProcessId: return fmt::format("invalid process id: {}", first);
        case ParseErrorKind::InvalidProcessSpawnKind:
            return fmt::format("invalid --kind: {}; expected terminal or agent", first);
        case ParseErrorKind::InvalidProcessStatus:
            return fmt::format("invalid --status: {}; expected one of: {}", first,
                               "stopped, starting, running, stopping, exited, failed");
        case ParseErrorKind::InvalidProjectId: return fmt::format("invalid project id: {}", first);
        case ParseErrorKind::InvalidReleaseLock:
            return fmt::format("invalid --release-lock: {}; expected true or false", first);
        case ParseErrorKind::InvalidRoutineScope:
            return fmt::format("invalid --scope: {}; expected shipped, project, or all", first);
        case ParseErrorKind::InvalidScratchpadId: return fmt::format("invalid scratchpad id: {}", first);
        case ParseErrorKind::InvalidReadMode:
            return fmt::format("invalid --mode: {}; expected one of: {}", first, "full, content, headings, section");
        case ParseErrorKind::InvalidArgument: return fmt::format("invalid {}: {}", first, second);
        // The caller's text is used verbatim, with no prefix added.
        case ParseErrorKind::InvalidArgumentMessage: return first;
        case ParseErrorKind::InvalidTodoId: return fmt::format("invalid todo id: {}", first);
        case ParseErrorKind::InvalidTodoPriority:
            return fmt::format("invalid --priority: {}; expected one of: {}", first, "high, medium, low");
        case ParseErrorKind::InvalidTodoSort:
            return fmt::format("invalid --sort: {}; expected one of: {}", first,
                               "priority, created-desc, created-asc, updated-desc, updated-asc, completed-desc, "
                               "completed-asc");
        case ParseErrorKind::InvalidTodoStatus:
            return fmt::format("invalid --status: {}; expected one of: {}", first,
                               "open, in_progress, backlog, completed");
        case ParseErrorKind::MissingArgument:
        // For MissingOneOf, first holds the whole alternatives text, so it reads with the same
        // wording as a single missing argument.
        case ParseErrorKind::MissingOneOf: return fmt::format("missing required argument: {}", first);
        case ParseErrorKind::MissingFlagValue: return fmt::format("{} requires a value", first);
        case ParseErrorKind::MissingCommand:
            if (first == "tyvo") return "missing command after tyvo. Run `tyvo --help` to see available commands.";
            return fmt::format("missing command after {0}. Run `tyvo {0} --help` to see available commands.", first);
        case ParseErrorKind::UnexpectedArgument:
            // Only the rendered text drops the command name. first still holds the full payload
            // for equality.
            return fmt::format("unexpected argument: {}", unexpected_shown(first));
        case ParseErrorKind::UnknownCommand: return fmt::format("unknown command: {}", first);
        case ParseErrorKind::UnknownFlag: return fmt::format("unknown flag: {}", first);
    }
    // Same out-of-range fallback as in code(): the raw first payload is returned.
    return first;
}

std::optional<std::string> parse_error_label(ParseErrorKind kind, std::span<const std::string> args) {
    std::size_t i = 0;
    while (i < args.size()) {
        if (args[i] == "--json") {
            ++i;
        } else if (args[i] == "--app-data-dir") {
            if (i + 1 >= args.size()) return std::nullopt;  // the option has no value: no command
            i += 2;
        } else {
            break;
        }
    }
    // Only global options were given, so there is no command word to name.
    if (i >= args.size()) return std::nullopt;
    const std::string& w1 = args[i];
    // A leading option that is not a known global one means no command has been named yet.
    if (w1.starts_with('-')) return std::nullopt;
    const bool last = i + 1 == args.size();
    const bool grouped = !last && is_group_word(w1) && !args[i + 1].starts_with('-');
    if (kind == ParseErrorKind::UnknownCommand) {
        // The word itself is what is unknown; only a known group names the command.
        if (grouped) return w1;
        return std::nullopt;
    }
    // A non-group first word such as "status" is the label on its own, even if more words follow.
    if (grouped) return fmt::format("{} {}", w1, args[i + 1]);
    return w1;
}

// The result views the constexpr table, so it stays valid for the whole run.
std::optional<std::string_view> command_name(std::span<const std::string> words) {
    if (words.empty()) return std::nullopt;
    const std::string& first = words[0];
    for (auto name : command_names) {
        if (!name.starts_with(first)) continue;
        if (name.size() == first.size()) return name;
        if (words.size() > 1 && name[first.size()] == ' ' && name.substr(first.size() + 1) == words[1]) return name;
    }
    return std::nullopt;
}

// args must be the raw process arguments, not the parsed words, because parse_error_label skips
// the global options itself.
ErrorOutput parse_error_output(const ParseError& error, std::span<const std::string> args) {
    return ErrorOutput{
        .message = error.message(),
        .command = parse_error_label(error.kind, args),
        .code = std::string(error.code()),
    };
}

}  // namespace tyvo
