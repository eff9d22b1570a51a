// Options of the todos group.
#include <algorithm>
#include <array>

#include "cli/parser.hpp"
#include "cli/parser_scan.hpp"

namespace tyvo::parser_detail {

namespace {

// Membership is by exact comparison, so case and spelling must match, e.g. "in_progress" but not
// "In_Progress".
constexpr std::array<std::string_view, 4> todo_statuses{"open", "in_progress", "backlog", "completed"};
constexpr std::array<std::string_view, 3> todo_priorities{"high", "medium", "low"};
constexpr std::array<std::string_view, 7> todo_sorts{
    "priority", "created-desc", "created-asc", "updated-desc", "updated-asc", "completed-desc", "completed-asc",
};

// Linear search over a small fixed table.
template <std::size_t N>
bool contains(const std::array<std::string_view, N>& set, std::string_view word) {
    return std::ranges::find(set, word) != set.end();
}

Check take_status(Scan& scan, std::optional<std::string>& slot) {
    std::string_view v;
    if (auto e = scan.once_value(slot, "--status", v)) return e;
    // The slot is filled only after the value passes the membership test.
    if (!contains(todo_statuses, v)) return ParseError::invalid_todo_status(v);
    slot = std::string(v);
    return std::nullopt;
}

Check take_priority(Scan& scan, std::optional<std::string>& slot) {
    std::string_view v;
    if (auto e = scan.once_value(slot, "--priority", v)) return e;
    if (!contains(todo_priorities, v)) return ParseError::invalid_todo_priority(v);
    slot = std::string(v);
    return std::nullopt;
}

// Pairs --body with --body-file; its source stays empty unless one of them is taken.
TextSlot body_slot() { return TextSlot{"--body", "--body-file", "choose only one of --body or --body-file", {}, {}}; }

// The ID and project ID that every todo command but list and create needs.
std::expected<void, ParseError> require_target(const std::optional<std::int64_t>& id,
                                               const std::optional<std::int64_t>& project_id) {
    // The ID is checked first, so when both are missing the error names `<id>`.
    if (!id) return std::unexpected(ParseError::missing_argument("<id>"));
    if (!project_id) return std::unexpected(ParseError::missing_argument("--project-id"));
    return {};
}

std::expected<todos_cmd::List, ParseError> parse_todos_list(Words words) {
    Scan scan(words, "todos list");
    todos_cmd::List cmd;
    std::optional<std::int64_t> project_id;
    // Returns true when it consumed the word and false to leave it to scan_words. An error ends
    // the scan.
    auto own = [&]() -> Step {
        const std::string& w = scan.word();
        std::string_view v;
        if (w == "--project-id") {
            TYVO_PARSE_CHECK(take_project_id(scan, project_id));
        } else if (w == "--tag") {
            TYVO_PARSE_CHECK(take_tag(scan, cmd.tags));
        } else if (w == "--status") {
            TYVO_PARSE_CHECK(take_status(scan, cmd.status));
        } else if (w == "--priority") {
            TYVO_PARSE_CHECK(take_priority(scan, cmd.priority));
        } else if (w == "--completed" || w == "--is-blocked") {
            // --completed and --is-blocked share one path. The slot and the flag name, taken from
            // literals rather than from the word, are picked by the flag.
            auto& slot = w == "--completed" ? cmd.completed : cmd.is_blocked;
            const std::string_view flag = w == "--completed" ? "--completed" : "--is-blocked";
            TYVO_PARSE_CHECK(scan.once_value(slot, flag, v));
            slot = parse_bool_word(v);
            // A value parse_bool_word does not recognise leaves the slot empty and becomes
            // invalid_boolean for that flag.
            if (!slot) return std::unexpected(ParseError::invalid_boolean(flag, v));
        } else if (w == "--query") {
            TYVO_PARSE_CHECK(scan.once_value(cmd.query, "--query", v));
            cmd.query = std::string(v);
        } else if (w == "--sort") {
            TYVO_PARSE_CHECK(scan.once_value(cmd.sort, "--sort", v));
            if (!contains(todo_sorts, v)) return std::unexpected(ParseError::invalid_todo_sort(v));
            cmd.sort = std::string(v);
        } else if (w == "--offset") {
            TYVO_PARSE_CHECK(take_offset(scan, cmd.offset));
        } else if (w == "--limit") {
            TYVO_PARSE_CHECK(take_limit(scan, cmd.limit));
        } else {
            return false;
        }
        return true;
    };
    // No ID pointer is passed, unlike the target commands; --json lands in `cmd.json` through
    // scan_words.
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, own));
    if (!project_id) return std::unexpected(ParseError::missing_argument("--project-id"));
    cmd.project_id = *project_id;
    return cmd;
}

// get and delete; only delete takes --force.
std::expected<TodoTarget, ParseError> parse_todo_target(Words words, std::string_view command, bool force) {
    Scan scan(words, command);
    TodoTarget cmd;
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> project_id;
    bool forced = false;
    auto own = [&]() -> Step {
        const std::string& w = scan.word();
        if (w == "--project-id") return took(take_project_id(scan, project_id));
        // Accepted for scripts; deleting asks for no confirmation anyway.
        if (force && w == "--force") return took(scan.once(forced, "--force"));
        return false;
    };
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, own, &id, parse_todo_id));
    auto ok = require_target(id, project_id);
    if (!ok) return fail(ok);
    cmd.id = *id;
    cmd.project_id = *project_id;
    return cmd;
}

// The options that `todos create` and `todos update` share; only update takes --status.
struct TodoFields {
    std::optional<std::int64_t> project_id;
    std::optional<std::string> title;
    std::optional<std::string> priority;
    std::optional<std::string> status;
    std::optional<std::vector<std::string>> tags;  // present once any --tag is given
    TextSlot body = body_slot();

    // `with_status` is false for create and true for update. Body flags are tried first through
    // the slot's own test.
    Step take(Scan& scan, bool with_status) {
        const std::string& w = scan.word();
        bool handled = false;
        TYVO_PARSE_CHECK(body.take(scan, handled));
        if (handled) return true;
        if (w == "--project-id") return took(take_project_id(scan, project_id));
        if (w == "--tag") {
            // Created on the first --tag, so an update can tell "no --tag" (empty optional) from
            // tags given.
            if (!tags) tags.emplace();
            return took(take_tag(scan, *tags));
        }
        if (w == "--title") return took(take_non_blank(scan, title, "--title"));
        if (w == "--priority") return took(take_priority(scan, priority));
        if (with_status && w == "--status") return took(take_status(scan, status));
        return false;
    }
};

std::expected<todos_cmd::Create, ParseError> parse_todos_create(Words words) {
    Scan scan(words, "todos create");
    todos_cmd::Create cmd;
    TodoFields f;
    // Passes false, so --status is not a create option.
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, [&] { return f.take(scan, false); }));
    if (!f.project_id) return std::unexpected(ParseError::missing_argument("--project-id"));
    if (!f.title) return std::unexpected(ParseError::missing_argument("--title"));
    cmd.project_id = *f.project_id;
    cmd.title = std::move(*f.title);
    // Optional fields are copied only when given, leaving the command's defaults otherwise.
    if (f.body.source) cmd.body = std::move(*f.body.source);
    if (f.priority) cmd.priority = std::move(*f.priority);
    if (f.tags) cmd.tags = std::move(*f.tags);
    return cmd;
}

std::expected<todos_cmd::Update, ParseError> parse_todos_update(Words words) {
    Scan scan(words, "todos update");
    todos_cmd::Update cmd;
    std::optional<std::int64_t> id;
    TodoFields f;
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, [&] { return f.take(scan, true); }, &id, parse_todo_id));
    cmd.title = std::move(f.title);
    cmd.body = std::move(f.body.source);
    cmd.priority = std::move(f.priority);
    cmd.status = std::move(f.status);
    cmd.tags = std::move(f.tags);
    if (!cmd.title && !cmd.body && !cmd.priority && !cmd.status && !cmd.tags) {
        return std::unexpected(ParseError::invalid_argument_message(
            "specify at least one of --title, --body, --body-file, --priority, --status, or --tag"));
    }
    auto ok = require_target(id, f.project_id);
    if (!ok) return fail(ok);
    cmd.id = *id;
    cmd.project_id = *f.project_id;
    return cmd;
}

std::expected<TodoCompleteOptions, ParseError> parse_todos_complete(Words words, bool complete) {
    // `complete` picks both the label used in messages and, in parse_todos, the final command
    // type.
    Scan scan(words, complete ? "todos complete" : "todos incomplete");
    TodoCompleteOptions opts;
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> project_id;
    auto own = [&]() -> Step {
        const std::string& w = scan.word();
        if (w == "--project-id") return took(take_project_id(scan, project_id));
        if (w != "--release-lock") return false;
        std::string_view v;
        TYVO_PARSE_CHECK(scan.once_value(opts.release_lock, "--release-lock", v));
        opts.release_lock = parse_bool_word(v);
        // An unrecognised value leaves `release_lock` empty and is reported as
        // invalid_release_lock.
        if (!opts.release_lock) return std::unexpected(ParseError::invalid_release_lock(v));
        return true;
    };
    TYVO_PARSE_CHECK(scan_words(scan, opts.json, own, &id, parse_todo_id));
    auto ok = require_target(id, project_id);
    if (!ok) return fail(ok);
    opts.id = *id;
    opts.project_id = *project_id;
    return opts;
}

}  // namespace

// The seven words parse_todos handles.
bool is_todos_sub(std::string_view sub) {
    return sub == "list" || sub == "get" || sub == "create" || sub == "update" || sub == "delete" ||
           sub == "complete" || sub == "incomplete";
}

std::expected<TodosCommand, ParseError> parse_todos(std::string_view sub, Words words) {
    auto lift = [](auto result) { return parser_detail::lift<TodosCommand>(std::move(result)); };
    if (sub == "list") return lift(parse_todos_list(words));
    if (sub == "get") {
        auto target = parse_todo_target(words, "todos get", false);
        if (!target) return fail(target);
        return todos_cmd::Get{*target};
    }
    if (sub == "create") return lift(parse_todos_create(words));
    if (sub == "update") return lift(parse_todos_update(words));
    if (sub == "delete") {
        auto target = parse_todo_target(words, "todos delete", true);
        if (!target) return fail(target);
        return todos_cmd::Delete{*target};
    }
    // Every word not matched above reaches here. Any word other than "complete", even one outside
    // is_todos_sub, is parsed as incomplete.
    const bool complete = sub == "complete";
    auto opts = parse_todos_complete(words, complete);
    if (!opts) return fail(opts);
    if (complete) return todos_cmd::Complete{*opts};
    return todos_cmd::Incomplete{*opts};
}

}  // namespace tyvo::parser_detail
