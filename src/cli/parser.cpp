/*
 * Turns the words left after the global options into a Command, checking identifiers, paging
 * numbers and flag repetition one word at a time. parse_command dispatches on the first word.
 * version, status and doctor accept only --json, and scratchpads goes straight to its own parser.
 * The other groups first check the subcommand word with a predicate, then pass the remaining words
 * to their group parser. The parser_detail helpers work on a Scan cursor: value and once_value
 * move the cursor from a flag onto its value, so they must be called while it rests on the flag
 * word. Each take_* helper fills its slot only after the value passes its check. Failures come
 * back as ParseError values built from the original words.
 */
#include "cli/parser.hpp"

#include <fmt/format.h>

#include <limits>

#include "cli/parser_scan.hpp"
#include "base/utf8_text.hpp"

namespace tyvo {

namespace {

bool all_ascii_digits(std::string_view s) {
    // An empty word is rejected here, so id_value("") and parse_unsigned_word("+") both fail.
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Reads ASCII digits (already checked) into a u64; none on overflow.
std::optional<std::uint64_t> digits_value(std::string_view digits) {
    std::uint64_t v = 0;
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    for (char c : digits) {
        const auto d = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying, so v*10+d can never wrap. With max = 18446744073709551615,
        // reading "18446744073709551616" reaches v = 1844674407370955161 with d = 6. Since (max -
        // 6) / 10 = 1844674407370955160 < v, the result is none. With d = 5 the bound equals v, so
        // the read gives exactly max.
        if (v > (max - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

std::optional<std::int64_t> id_value(std::string_view word) {
    if (!all_ascii_digits(word)) return std::nullopt;
    auto v = digits_value(word);
    // Rejects 0, and anything above 9223372036854775807, so the cast below keeps the value.
    // "9223372036854775808" fits in u64 but fails here. Unlike the paging values, no "+" is
    // accepted.
    if (!v || *v == 0 || *v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(*v);
}

// make is one of the ParseError named constructors. It receives the word as typed, so the message
// echoes the user's input.
template <class Make>
std::expected<std::int64_t, ParseError> id_or(std::string_view word, Make make) {
    if (auto v = id_value(word)) return *v;
    return std::unexpected(make(word));
}

}  // namespace

bool is_option_word(std::string_view word) {
    if (!word.starts_with('-')) return false;
    if (word.size() == 1) return true;
    // "-12" is not an option word, so it reaches the id parsers and fails as an invalid id rather
    // than an unknown flag. "--5" is an option word, because "-5" is not all digits.
    return !all_ascii_digits(word.substr(1));
}

bool is_blank(std::string_view text) { return utf8::is_blank(text); }

std::expected<std::int64_t, ParseError> parse_project_id(std::string_view word) {
    return id_or(word, ParseError::invalid_project_id);
}
std::expected<std::int64_t, ParseError> parse_agent_tool_id(std::string_view word) {
    return id_or(word, ParseError::invalid_agent_tool_id);
}
std::expected<std::int64_t, ParseError> parse_process_id(std::string_view word) {
    return id_or(word, ParseError::invalid_process_id);
}
std::expected<std::int64_t, ParseError> parse_todo_id(std::string_view word) {
    return id_or(word, ParseError::invalid_todo_id);
}
std::expected<std::int64_t, ParseError> parse_scratchpad_id(std::string_view word) {
    return id_or(word, ParseError::invalid_scratchpad_id);
}
std::expected<std::int64_t, ParseError> parse_expected_revision(std::string_view word) {
    return id_or(word, ParseError::invalid_expected_revision);
}

std::expected<std::uint64_t, ParseError> parse_limit(std::string_view word) {
    auto v = parser_detail::parse_unsigned_word(word);
    // "0" and "+0" fail, "+10" gives 10, and a value too large for u64 also gives invalid_limit.
    if (!v || *v == 0) return std::unexpected(ParseError::invalid_limit(word));
    return *v;
}

std::expected<std::uint64_t, ParseError> parse_offset(std::string_view word) {
    auto v = parser_detail::parse_unsigned_word(word);
    if (!v) return std::unexpected(ParseError::invalid_offset(word));
    return *v;
}

// Stops at the first word that is not "--json". The global JSON switch is appended to rest, so
// "tyvo --json status --json" fails with duplicate_flag.
std::expected<bool, ParseError> parse_json_only(std::span<const std::string> words, std::string_view command_name) {
    bool json = false;
    for (const auto& w : words) {
        if (w == "--json") {
            if (json) return std::unexpected(ParseError::duplicate_flag("--json"));
            json = true;
        } else if (is_option_word(w)) {
            return std::unexpected(ParseError::unknown_flag(w));
        } else {
            // The command name is prefixed for the label; ParseError::message strips it again when
            // showing the word.
            return std::unexpected(ParseError::unexpected_argument(fmt::format("{} {}", command_name, w)));
        }
    }
    return json;
}

ParseError missing_scope_value() { return ParseError::missing_flag_value("--scope"); }

namespace parser_detail {

Check Scan::once(bool& seen, std::string_view flag) const {
    // The flag is marked seen on the first call, so the next call for the same flag fails.
    if (seen) return ParseError::duplicate_flag(flag);
    seen = true;
    return std::nullopt;
}

Check Scan::value(std::string_view flag, std::string_view& out) {
    // A flag in the last word fails with missing_argument, not missing_flag_value. The next word
    // is taken verbatim even if it looks like an option, so in "--title --json" the title is
    // "--json".
    if (pos_ + 1 >= words_.size()) return ParseError::missing_argument(flag);
    ++pos_;
    out = words_[pos_];
    return std::nullopt;
}

Check Scan::once_value(bool& seen, std::string_view flag, std::string_view& out) {
    // The duplicate check comes first, so a repeated flag with no value reports duplicate_flag.
    if (auto e = once(seen, flag)) return e;
    return value(flag, out);
}

ParseError Scan::unexpected() const {
    return ParseError::unexpected_argument(fmt::format("{} {}", command_, word()));
}

Check take_id(Scan& scan, std::optional<std::int64_t>& id, IdParser parse) {
    // A second positional id is reported as an unexpected argument naming that word, before the
    // word is parsed.
    if (id) return scan.unexpected();
    auto v = parse(scan.word());
    if (!v) return v.error();
    id = *v;
    return std::nullopt;
}

Check take_project_id(Scan& scan, std::optional<std::int64_t>& slot) {
    std::string_view v;
    if (auto e = scan.once_value(slot, "--project-id", v)) return e;
    auto id = parse_project_id(v);
    if (!id) return id.error();
    slot = *id;
    return std::nullopt;
}

// Repeatable: there is no once check, so each --tag adds one entry in command-line order.
Check take_tag(Scan& scan, std::vector<std::string>& tags) {
    std::string_view v;
    if (auto e = scan.value("--tag", v)) return e;
    if (is_blank(v)) return ParseError::invalid_argument("--tag", "must not be empty");
    tags.emplace_back(v);
    return std::nullopt;
}

Check take_non_blank(Scan& scan, std::optional<std::string>& slot, std::string_view flag) {
    std::string_view v;
    if (auto e = scan.once_value(slot, flag, v)) return e;
    if (is_blank(v)) return ParseError::invalid_argument(flag, "must not be empty");
    slot = std::string(v);
    return std::nullopt;
}

Check take_non_blank_word(Scan& scan, std::optional<std::string>& slot, std::string_view label) {
    // Reads the current positional word without moving the cursor. It overwrites the slot without
    // a duplicate check.
    if (is_blank(scan.word())) return ParseError::invalid_argument(label, "must not be empty");
    slot = scan.word();
    return std::nullopt;
}

Check take_limit(Scan& scan, std::optional<std::uint64_t>& slot) {
    std::string_view v;
    if (auto e = scan.once_value(slot, "--limit", v)) return e;
    auto n = parse_limit(v);
    if (!n) return n.error();
    slot = *n;
    return std::nullopt;
}

Check take_offset(Scan& scan, std::optional<std::uint64_t>& slot) {
    std::string_view v;
    if (auto e = scan.once_value(slot, "--offset", v)) return e;
    auto n = parse_offset(v);
    if (!n) return n.error();
    slot = *n;
    return std::nullopt;
}

Check TextSlot::take(Scan& scan, bool& handled) {
    const std::string& w = scan.word();
    // When the word is neither flag, handled is false and the scan is left untouched, so the
    // caller can try other flags.
    handled = w == inline_flag || w == file_flag;
    if (!handled) return std::nullopt;
    const std::string_view flag = w == inline_flag ? inline_flag : file_flag;
    // inline_flag and file_flag fill one source, so a second use fails. The same flag again gives
    // duplicate_flag; the other flag gives conflicting_flags, naming the one seen first together
    // with the slot's hint.
    if (source) {
        if (filled_by == flag) return ParseError::duplicate_flag(flag);
        return ParseError::conflicting_flags(filled_by, flag, hint);
    }
    std::string_view v;
    if (auto e = scan.value(flag, v)) return e;
    if (flag == file_flag) {
        // A file value of "-" selects standard input instead of a file with that name.
        if (v == "-") {
            source = text_source::Stdin{};
        } else {
            source = text_source::File{std::filesystem::path(std::string(v))};
        }
    } else {
        source = text_source::Inline{std::string(v)};
    }
    filled_by = flag;
    return std::nullopt;
}

// true means the word was a paging flag and has been consumed, false means it was not one. Errors
// are passed through unchanged.
std::expected<bool, ParseError> parse_page_options(Scan& scan, std::optional<std::uint64_t>& offset,
                                                   std::optional<std::uint64_t>& limit) {
    if (scan.word() == "--limit") {
        if (auto e = take_limit(scan, limit)) return std::unexpected(std::move(*e));
        return true;
    }
    if (scan.word() == "--offset") {
        if (auto e = take_offset(scan, offset)) return std::unexpected(std::move(*e));
        return true;
    }
    return false;
}

ParseError unknown_command_word(std::string_view word) {
    // At a command position, "-x" reports an unknown flag and "frob" an unknown command. "-5" is
    // not an option word, so it reports an unknown command.
    if (is_option_word(word)) return ParseError::unknown_flag(word);
    return ParseError::unknown_command(word);
}

std::optional<std::uint64_t> parse_unsigned_word(std::string_view word) {
    // At most one "+" is stripped: "++5" and "-5" both fail the digit check.
    if (word.starts_with('+')) word.remove_prefix(1);
    if (!all_ascii_digits(word)) return std::nullopt;
    return digits_value(word);
}

std::optional<bool> parse_bool_word(std::string_view word) {
    // Only the exact lowercase words are accepted; "True" or "1" gives none.
    if (word == "true") return true;
    if (word == "false") return false;
    return std::nullopt;
}

}  // namespace parser_detail

std::expected<Command, ParseError> parse_command(std::string_view first, std::span<const std::string> rest) {
    using namespace parser_detail;
    auto lift = [](auto result) { return parser_detail::lift<Command>(std::move(result)); };

    if (first == "version" || first == "status" || first == "doctor") {
        auto json = parse_json_only(rest, first);
        if (!json) return std::unexpected(std::move(json.error()));
        if (first == "version") return VersionCommand{*json};
        if (first == "status") return StatusCommand{*json};
        return DoctorCommand{*json};
    }
    // scratchpads is dispatched before the subcommand check below, and its parser receives every
    // remaining word, including the subcommand.
    if (first == "scratchpads") return lift(parse_scratchpads_command(rest));

    // Captureless lambdas convert to this plain function pointer, so all groups can share one
    // predicate variable.
    bool (*is_sub)(std::string_view) = nullptr;
    if (first == "projects") is_sub = is_projects_sub;
    else if (first == "commands") is_sub = [](std::string_view s) { return s == "start-all" || s == "stop-all" || s == "restart-all"; };
    else if (first == "routine") is_sub = [](std::string_view s) { return s == "bundle"; };
    else if (first == "agents") is_sub = is_agents_sub;
    else if (first == "processes") is_sub = is_processes_sub;
    else if (first == "todos") is_sub = is_todos_sub;
    else return std::unexpected(unknown_command_word(first));

    if (rest.empty()) return std::unexpected(ParseError::missing_command(first));
    const std::string& sub = rest.front();
    if (!is_sub(sub)) return std::unexpected(unknown_command_word(sub));
    const Words words = rest.subspan(1);

    if (first == "projects") return lift(parse_projects(sub, words));
    if (first == "commands") {
        auto target = parse_project_target(words, fmt::format("commands {}", sub));
        if (!target) return std::unexpected(std::move(target.error()));
        // is_sub has already limited sub to the three names, so any word other than the first two
        // names is restart-all.
        const auto action = sub == "start-all"  ? CommandsAction::StartAll
                            : sub == "stop-all" ? CommandsAction::StopAll
                                                : CommandsAction::RestartAll;
        return CommandsCommand{action, target->project_id, target->json};
    }
    if (first == "routine") return lift(parse_routine_bundle(words));
    if (first == "agents") return lift(parse_agents(sub, words));
    if (first == "processes") return lift(parse_processes(sub, words));
    return lift(parse_todos(sub, words));
}

}  // namespace tyvo
