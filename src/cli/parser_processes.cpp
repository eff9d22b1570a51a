// Options of the processes group.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cli/parser.hpp"
#include "cli/parser_scan.hpp"

namespace tyvo::parser_detail {

namespace {

// The only values --status accepts in `processes list`. They are matched exactly and
// case-sensitively, so "Running" is rejected.
constexpr std::array<std::string_view, 6> process_statuses{
    "stopped", "starting", "running", "stopping", "exited", "failed",
};

// Comma-separated bytes 0 to 255, each an optional "+" and ASCII digits; empty pieces fail.
std::optional<std::vector<std::uint8_t>> parse_byte_list(std::string_view value) {
    std::vector<std::uint8_t> bytes;
    // Each pass peels one piece off the front. For "10,255", the first pass finds the comma at 2,
    // pushes 10 and drops "10,". The second pass finds no comma, so the whole "255" is the piece,
    // and the loop ends. An empty input, a doubled comma or a trailing comma leaves an empty
    // piece, which parse_unsigned_word rejects.
    while (true) {
        const auto comma = value.find(',');
        const auto piece = value.substr(0, comma);
        auto v = parse_unsigned_word(piece);
        // Values above 255 are rejected before the narrowing cast, so the cast below never
        // truncates.
        if (!v || *v > 255) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(*v));
        if (comma == std::string_view::npos) break;
        // The +1 also drops the comma itself, so the next piece starts right after it.
        value.remove_prefix(comma + 1);
    }
    return bytes;
}

// Shared by get, start, stop and restart through as_target. no_options makes --json the only
// accepted option, and the first positional word becomes the ID through parse_process_id.
std::expected<ProcessTarget, ParseError> parse_process_target(Words words, std::string_view command) {
    Scan scan(words, command);
    ProcessTarget target;
    std::optional<std::int64_t> id;
    TYVO_PARSE_CHECK(scan_words(scan, target.json, no_options, &id, parse_process_id));
    // take_id fills the ID at the first positional word, so this only fires when no positional
    // word was given at all.
    if (!id) return std::unexpected(ParseError::missing_argument("<id>"));
    target.id = *id;
    return target;
}

std::expected<processes_cmd::List, ParseError> parse_processes_list(Words words) {
    Scan scan(words, "processes list");
    processes_cmd::List cmd;
    auto own = [&]() -> Step {
        // The paging step runs first at every position. An error, or true (word taken), is
        // returned as is, and only false falls through to the checks below.
        auto paged = parse_page_options(scan, cmd.offset, cmd.limit);
        if (!paged || *paged) return paged;
        const std::string& w = scan.word();
        if (w == "--status") {
            std::string_view v;
            // cmd.status doubles as the seen marker: it is set below on the first --status, so a
            // second --status is a duplicate before its value is read.
            TYVO_PARSE_CHECK(scan.once_value(cmd.status, "--status", v));
            if (std::ranges::find(process_statuses, v) == process_statuses.end()) {
                return std::unexpected(ParseError::invalid_process_status(v));
            }
            cmd.status = std::string(v);
            return true;
        }
        // took turns the helper's Check into a Step: an error, or true for a taken word.
        if (w == "--project-id") return took(take_project_id(scan, cmd.project_id));
        // Returning false hands the word back to scan_words. No ID slot is passed there, so any
        // positional word is surplus.
        return false;
    };
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, own));
    return cmd;
}

std::expected<processes_cmd::Spawn, ParseError> parse_processes_spawn(Words words) {
    Scan scan(words, "processes spawn");
    processes_cmd::Spawn cmd;
    std::optional<std::int64_t> project_id;
    std::optional<ProcessSpawnKind> kind;
    // --kind is also kept in a local so the cross-option rules after the loop hold whatever order
    // the flags come in.
    std::optional<std::string> agent_tool_id;  // checked after the last word
    auto own = [&]() -> Step {
        const std::string& w = scan.word();
        std::string_view v;
        if (w == "--project-id") {
            TYVO_PARSE_CHECK(take_project_id(scan, project_id));
        } else if (w == "--kind") {
            // The kind optional is the duplicate marker. An unknown kind value fails before kind
            // is set.
            TYVO_PARSE_CHECK(scan.once_value(kind, "--kind", v));
            if (v == "terminal") kind = ProcessSpawnKind::Terminal;
            else if (v == "agent") kind = ProcessSpawnKind::Agent;
            else return std::unexpected(ParseError::invalid_process_spawn_kind(v));
        } else if (w == "--agent-tool-id") {
            TYVO_PARSE_CHECK(scan.once_value(agent_tool_id, "--agent-tool-id", v));
            // The raw text is validated only after the loop, once the kind is known, so a
            // malformed ID is reported only for --kind agent.
            agent_tool_id = std::string(v);
        } else if (w == "--name") {
            TYVO_PARSE_CHECK(take_non_blank(scan, cmd.name, "--name"));
        } else if (w == "--arg") {
            // --arg may repeat: value() has no once check, and each value is appended in
            // command-line order.
            TYVO_PARSE_CHECK(scan.value("--arg", v));
            cmd.args.emplace_back(v);
        } else {
            return false;
        }
        return true;
    };
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, own));
    // The post-loop checks run in a fixed order: --kind, then the agent-only rules, then
    // --project-id. For example, `--kind terminal --arg x` without --project-id reports the --arg
    // error.
    if (!kind) return std::unexpected(ParseError::missing_argument("--kind"));
    cmd.kind = *kind;
    if (*kind == ProcessSpawnKind::Agent) {
        if (!agent_tool_id) return std::unexpected(ParseError::missing_argument("--agent-tool-id"));
        auto id = parse_agent_tool_id(*agent_tool_id);
        // fail forwards parse_agent_tool_id's own error unchanged.
        if (!id) return fail(id);
        cmd.agent_tool_id = *id;
    } else if (agent_tool_id) {
        // With --kind terminal, both --agent-tool-id and --arg are rejected.
        return std::unexpected(ParseError::invalid_argument("--agent-tool-id", "only valid with --kind agent"));
    } else if (!cmd.args.empty()) {
        return std::unexpected(ParseError::invalid_argument("--arg", "only valid with --kind agent"));
    }
    if (!project_id) return std::unexpected(ParseError::missing_argument("--project-id"));
    cmd.project_id = *project_id;
    return cmd;
}

std::expected<processes_cmd::Delete, ParseError> parse_processes_delete(Words words) {
    Scan scan(words, "processes delete");
    processes_cmd::Delete cmd;
    std::optional<std::int64_t> id;
    auto own = [&]() -> Step {
        const std::string& w = scan.word();
        // Both own options return through took, so errors from the helpers end the parse.
        // Everything else goes to scan_words, which also fills the positional ID.
        if (w == "--project-id") return took(take_project_id(scan, cmd.project_id));
        if (w == "--confirm-stop-running") return took(scan.once(cmd.confirm_stop_running, "--confirm-stop-running"));
        return false;
    };
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, own, &id, parse_process_id));
    if (!id) return std::unexpected(ParseError::missing_argument("<id>"));
    cmd.id = *id;
    return cmd;
}

std::expected<processes_cmd::Rename, ParseError> parse_processes_rename(Words words) {
    Scan scan(words, "processes rename");
    processes_cmd::Rename cmd;
    std::optional<std::int64_t> id;
    std::optional<std::string> name;
    // positional_words feeds the first positional word to take_id and the second to
    // take_non_blank_word. A third matches no taker, returns false, and scan_words (given no ID
    // slot) reports it as surplus.
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json,
                                positional_words(scan, [&](Scan& s) { return take_id(s, id, parse_process_id); },
                                                 [&](Scan& s) { return take_non_blank_word(s, name, "<new-name>"); })));
    // The ID is checked before the name, so an empty command line reports <id>.
    if (!id) return std::unexpected(ParseError::missing_argument("<id>"));
    if (!name) return std::unexpected(ParseError::missing_argument("<new-name>"));
    cmd.id = *id;
    cmd.new_name = std::move(*name);
    return cmd;
}

std::expected<processes_cmd::Output, ParseError> parse_processes_output(Words words) {
    Scan scan(words, "processes output");
    processes_cmd::Output cmd;
    std::optional<std::int64_t> id;
    auto own = [&]() -> Step {
        const std::string& w = scan.word();
        if (w == "--project-id") return took(take_project_id(scan, cmd.project_id));
        if (w == "--raw") return took(scan.once(cmd.raw, "--raw"));
        // Any word other than the three own options is handed back to scan_words here.
        if (w != "--lines") return false;
        std::string_view v;
        // cmd.lines is the duplicate marker, set only after its value parses.
        TYVO_PARSE_CHECK(scan.once_value(cmd.lines, "--lines", v));
        auto n = parse_unsigned_word(v);
        if (!n || *n == 0) return std::unexpected(ParseError::invalid_lines(v));
        cmd.lines = *n;
        return true;
    };
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, own, &id, parse_process_id));
    if (!id) return std::unexpected(ParseError::missing_argument("<id>"));
    cmd.id = *id;
    return cmd;
}

std::expected<processes_cmd::Input, ParseError> parse_processes_input(Words words) {
    // One hint string serves both orders of the --text and --bytes conflict.
    constexpr std::string_view one_of = "choose exactly one of --text or --bytes";
    Scan scan(words, "processes input");
    processes_cmd::Input cmd;
    std::optional<std::int64_t> id;
    // Kept only so that a second --no-submit is a duplicate. The command itself gets cmd.submit =
    // false.
    bool no_submit = false;
    // The seen marker for --intent. cmd.intent receives the chosen value at the end of this
    // branch.
    std::optional<InputIntent> intent;
    auto own = [&]() -> Step {
        const std::string& w = scan.word();
        std::string_view v;
        if (w == "--text") {
            // A duplicate is reported before a conflict. The conflict names the flag already given
            // first.
            if (cmd.text) return std::unexpected(ParseError::duplicate_flag("--text"));
            if (cmd.bytes) return std::unexpected(ParseError::conflicting_flags("--bytes", "--text", one_of));
            TYVO_PARSE_CHECK(scan.value("--text", v));
            // "-" selects standard input. Any other value is sent as literal text, so a lone "-"
            // cannot be sent inline.
            if (v == "-") cmd.text = text_source::Stdin{};
            else cmd.text = text_source::Inline{std::string(v)};
        } else if (w == "--bytes") {
            if (cmd.bytes) return std::unexpected(ParseError::duplicate_flag("--bytes"));
            if (cmd.text) return std::unexpected(ParseError::conflicting_flags("--text", "--bytes", one_of));
            TYVO_PARSE_CHECK(scan.value("--bytes", v));
            // For example, "3,200" gives two bytes. "256" and "1,,2" fail with the fixed message
            // below.
            auto bytes = parse_byte_list(v);
            if (!bytes) {
                return std::unexpected(
                    ParseError::invalid_argument("--bytes", "must be comma-separated integers from 0 to 255"));
            }
            cmd.bytes = std::move(*bytes);
        } else if (w == "--no-submit") {
            TYVO_PARSE_CHECK(scan.once(no_submit, "--no-submit"));
            cmd.submit = false;
        } else if (w == "--intent") {
            TYVO_PARSE_CHECK(scan.once_value(intent, "--intent", v));
            if (v == "message") intent = InputIntent::Message;
            else if (v == "interaction") intent = InputIntent::Interaction;
            else return std::unexpected(ParseError::invalid_argument("--intent", "must be message or interaction"));
            cmd.intent = *intent;
        } else if (w == "--wait-ms") {
            TYVO_PARSE_CHECK(scan.once_value(cmd.wait_ms, "--wait-ms", v));
            // Unlike --lines, zero is accepted here.
            auto n = parse_unsigned_word(v);
            if (!n) return std::unexpected(ParseError::invalid_argument("--wait-ms", "must be a non-negative integer"));
            cmd.wait_ms = *n;
        } else if (w == "--project-id") {
            TYVO_PARSE_CHECK(take_project_id(scan, cmd.project_id));
        } else {
            return false;
        }
        return true;
    };
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, own, &id, parse_process_id));
    // This is checked before the ID, so `processes input` with no words reports the missing --text
    // or --bytes rather than <id>.
    if (!cmd.text && !cmd.bytes) return std::unexpected(ParseError::missing_one_of("--text or --bytes"));
    if (!id) return std::unexpected(ParseError::missing_argument("<id>"));
    cmd.id = *id;
    return cmd;
}

// Wraps the parsed ProcessTarget into the group's variant alternative, forwarding any parse error.
template <class Target>
std::expected<ProcessesCommand, ParseError> as_target(Words words, std::string_view command) {
    auto t = parse_process_target(words, command);
    if (!t) return fail(t);
    return Target{*t};
}

// The project-wide forms parse through parse_project_target, so they need --project-id and take no
// positional word.
template <class Batch>
std::expected<ProcessesCommand, ParseError> as_batch(Words words, std::string_view command) {
    auto t = parse_project_target(words, command);
    if (!t) return fail(t);
    return Batch{*t};
}

}  // namespace

bool is_processes_sub(std::string_view sub) {
    // These must match the branches of parse_processes, which parses any unmatched word as
    // restart-all.
    static constexpr std::array<std::string_view, 13> subs{
        "list", "get", "start", "stop", "restart", "spawn", "delete",
        "rename", "output", "input", "start-all", "stop-all", "restart-all",
    };
    return std::ranges::find(subs, sub) != subs.end();
}

std::expected<ProcessesCommand, ParseError> parse_processes(std::string_view sub, Words words) {
    // Converts each sub-command's own result into the ProcessesCommand variant, passing errors
    // through.
    auto lift = [](auto result) { return parser_detail::lift<ProcessesCommand>(std::move(result)); };
    if (sub == "list") return lift(parse_processes_list(words));
    if (sub == "get") return as_target<processes_cmd::Get>(words, "processes get");
    if (sub == "start") return as_target<processes_cmd::Start>(words, "processes start");
    if (sub == "stop") return as_target<processes_cmd::Stop>(words, "processes stop");
    if (sub == "restart") return as_target<processes_cmd::Restart>(words, "processes restart");
    if (sub == "spawn") return lift(parse_processes_spawn(words));
    if (sub == "delete") return lift(parse_processes_delete(words));
    if (sub == "rename") return lift(parse_processes_rename(words));
    if (sub == "output") return lift(parse_processes_output(words));
    if (sub == "input") return lift(parse_processes_input(words));
    if (sub == "start-all") return as_batch<processes_cmd::StartAll>(words, "processes start-all");
    if (sub == "stop-all") return as_batch<processes_cmd::StopAll>(words, "processes stop-all");
    return as_batch<processes_cmd::RestartAll>(words, "processes restart-all");
}

}  // namespace tyvo::parser_detail
