// Options of the scratchpads group.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cli/parser.hpp"
#include "cli/parser_scan.hpp"

namespace tyvo::parser_detail {

namespace {

TextSlot content_slot() {
    return TextSlot{"--content", "--content-file", "choose only one of --content or --content-file", {}, {}};
}

// What a scratchpad command may take; the scan rejects everything else.
struct Accepts {
    // Without it take_rest refuses every positional word as unexpected. With it, positional words
    // become the scratchpad ID.
    bool id = false;
    bool expected_revision = false;
    bool name = false;
    bool content = false;
    bool tags = false;
    // One switch covers both --offset and --limit.
    bool paging = false;
};

// The options most scratchpad commands share, collected by one scan.
struct Collected {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> project_id;
    std::optional<std::int64_t> expected_revision;
    std::optional<std::string> name;
    // Each Collected starts with a fresh slot whose source stays empty until --content or
    // --content-file is taken. The parsers test that source to tell whether content was given.
    TextSlot content = content_slot();
    std::vector<std::string> tags;
    // Set before take_tag runs. parse_update reads this flag, not whether `tags` is non-empty, to
    // decide that tags were given as a change.
    bool tag_given = false;
    std::optional<std::uint64_t> offset;
    std::optional<std::uint64_t> limit;
    bool json = false;
};

// Handles the options every accepting command shares; `handled` tells whether the
// current word was one of them.
Check take_shared(Scan& scan, const Accepts& accepts, Collected& c, bool& handled) {
    const std::string& w = scan.word();
    // Set first so that every early return, including one that carries an error, marks the word as
    // consumed. Only the fall-through at the end clears it.
    handled = true;
    // --json and --project-id are taken whatever the Accepts says, so every scratchpad command
    // knows them.
    if (w == "--json") return scan.once(c.json, "--json");
    if (w == "--project-id") return take_project_id(scan, c.project_id);
    if (accepts.expected_revision && w == "--expected-revision") {
        std::string_view v;
        // once_value fills only the raw text `v`. parse_expected_revision then converts it, and a
        // failed conversion is returned as the error.
        if (auto e = scan.once_value(c.expected_revision, "--expected-revision", v)) return e;
        auto r = parse_expected_revision(v);
        if (!r) return r.error();
        c.expected_revision = *r;
        return std::nullopt;
    }
    if (accepts.name && w == "--name") return take_non_blank(scan, c.name, "--name");
    if (accepts.tags && w == "--tag") {
        // Recorded before the tag is taken, so parse_update counts --tag as a change.
        c.tag_given = true;
        return take_tag(scan, c.tags);
    }
    if (accepts.paging && w == "--offset") return take_offset(scan, c.offset);
    if (accepts.paging && w == "--limit") return take_limit(scan, c.limit);
    if (accepts.content) {
        // The slot itself decides whether the word is --content or --content-file and reports that
        // through `handled`. An error from it is returned at once.
        if (auto e = c.content.take(scan, handled)) return e;
        if (handled) return std::nullopt;
    }
    // No shared option matched. The caller tries its own options next and then take_rest.
    handled = false;
    return std::nullopt;
}

// Unknown option words and positional words, after the command's own options.
Check take_rest(Scan& scan, const Accepts& accepts, Collected& c) {
    // Tested before the positional case so that an option word matching nothing is reported as an
    // unknown flag, never parsed as an ID.
    if (is_option_word(scan.word())) return scan.unknown_flag();
    if (!accepts.id) return scan.unexpected();
    // The word is parsed by parse_scratchpad_id into `c.id`.
    return take_id(scan, c.id, parse_scratchpad_id);
}

// A scan with no options of the command's own.
std::expected<Collected, ParseError> scan_plain(Words words, std::string_view command, const Accepts& accepts) {
    // Serves create, update, rename and the archive/unarchive target. Every word goes first to
    // take_shared, and only if that leaves it unhandled does it go to take_rest.
    Scan scan(words, command);
    Collected c;
    for (; !scan.at_end(); scan.advance()) {
        bool handled = false;
        TYVO_PARSE_CHECK(take_shared(scan, accepts, c, handled));
        if (!handled) TYVO_PARSE_CHECK(take_rest(scan, accepts, c));
    }
    return c;
}

ParseError missing(std::string_view name) { return ParseError::missing_argument(name); }

std::expected<scratchpads_cmd::List, ParseError> parse_list(Words words) {
    // No `id`, so a positional word such as `scratchpads list 5` is refused as unexpected.
    const Accepts accepts{.tags = true, .paging = true};
    Scan scan(words, "scratchpads list");
    Collected c;
    scratchpads_cmd::List cmd;
    bool include_archived = false;
    for (; !scan.at_end(); scan.advance()) {
        bool handled = false;
        TYVO_PARSE_CHECK(take_shared(scan, accepts, c, handled));
        // Shared options win. The command's own words are compared only for words take_shared left
        // unhandled.
        if (handled) continue;
        const std::string& w = scan.word();
        if (w == "--include-archived") {
            TYVO_PARSE_CHECK(scan.once(include_archived, "--include-archived"));
        } else if (w == "--query") {
            std::string_view v;
            TYVO_PARSE_CHECK(scan.once_value(cmd.query, "--query", v));
            // `v` is a view into the scanned word, so it is copied into an owned string.
            cmd.query = std::string(v);
        } else {
            TYVO_PARSE_CHECK(take_rest(scan, accepts, c));
        }
    }
    // Required values are checked only after the whole scan, so a bad option earlier in the words
    // is reported before a missing --project-id.
    if (!c.project_id) return std::unexpected(missing("--project-id"));
    cmd.project_id = *c.project_id;
    cmd.tags = std::move(c.tags);
    cmd.include_archived = include_archived;
    cmd.offset = c.offset;
    cmd.limit = c.limit;
    cmd.json = c.json;
    return cmd;
}

std::expected<scratchpads_cmd::Read, ParseError> parse_read(Words words) {
    const Accepts accepts{.id = true, .paging = true};
    Scan scan(words, "scratchpads read");
    Collected c;
    scratchpads_cmd::Read cmd;
    for (; !scan.at_end(); scan.advance()) {
        bool handled = false;
        TYVO_PARSE_CHECK(take_shared(scan, accepts, c, handled));
        if (handled) continue;
        const std::string& w = scan.word();
        if (w == "--mode") {
            std::string_view v;
            TYVO_PARSE_CHECK(scan.once_value(cmd.mode, "--mode", v));
            cmd.mode = scratchpad_read_mode_from_word(v);
            // An unknown mode word leaves `cmd.mode` empty, which is turned into invalid_read_mode
            // naming the word.
            if (!cmd.mode) return std::unexpected(ParseError::invalid_read_mode(v));
        } else if (w == "--section-heading") {
            TYVO_PARSE_CHECK(take_non_blank(scan, cmd.section_heading, "--section-heading"));
        } else {
            TYVO_PARSE_CHECK(take_rest(scan, accepts, c));
        }
    }
    // With no --mode at all, `cmd.mode` is empty and unequal to Section. So `read 5 --project-id 1
    // --section-heading Intro` fails with "only valid with --mode section".
    const bool section = cmd.mode == ApiScratchpadReadMode::Section;
    if (section && !cmd.section_heading) return std::unexpected(missing("--section-heading"));
    if (!section && cmd.section_heading) {
        return std::unexpected(ParseError::invalid_argument("--section-heading", "only valid with --mode section"));
    }
    // The mode/heading checks come before the ID and project checks, so they are reported first.
    if (!c.id) return std::unexpected(missing("<id>"));
    if (!c.project_id) return std::unexpected(missing("--project-id"));
    cmd.id = *c.id;
    cmd.project_id = *c.project_id;
    cmd.offset = c.offset;
    cmd.limit = c.limit;
    cmd.json = c.json;
    return cmd;
}

std::expected<scratchpads_cmd::Create, ParseError> parse_create(Words words) {
    // No `id`, so create refuses any positional word.
    auto c = scan_plain(words, "scratchpads create", {.name = true, .content = true, .tags = true});
    if (!c) return fail(c);
    if (!c->project_id) return std::unexpected(missing("--project-id"));
    if (!c->name) return std::unexpected(missing("--name"));
    // Either --content or --content-file satisfies this; the slot holds whichever was given.
    if (!c->content.source) return std::unexpected(ParseError::missing_one_of("--content or --content-file"));
    scratchpads_cmd::Create cmd;
    cmd.project_id = *c->project_id;
    cmd.name = std::move(*c->name);
    cmd.content = std::move(*c->content.source);
    cmd.tags = std::move(c->tags);
    cmd.json = c->json;
    return cmd;
}

std::expected<scratchpads_cmd::Update, ParseError> parse_update(Words words) {
    auto c = scan_plain(words, "scratchpads update",
                        {.id = true, .expected_revision = true, .name = true, .content = true, .tags = true});
    if (!c) return fail(c);
    if (!c->id) return std::unexpected(missing("<id>"));
    if (!c->project_id) return std::unexpected(missing("--project-id"));
    if (!c->expected_revision) return std::unexpected(missing("--expected-revision"));
    // Tags count through tag_given, so a --tag alone is enough for an update. --expected-revision
    // alone is not enough.
    if (!c->name && !c->content.source && !c->tag_given) {
        return std::unexpected(ParseError::invalid_argument_message(
            "specify at least one of --name, --content, --content-file, or --tag"));
    }
    scratchpads_cmd::Update cmd;
    cmd.id = *c->id;
    cmd.project_id = *c->project_id;
    cmd.expected_revision = *c->expected_revision;
    // Name and content stay optional in the command; an absent one means unchanged.
    cmd.name = std::move(c->name);
    cmd.content = std::move(c->content.source);
    cmd.tags = std::move(c->tags);
    cmd.json = c->json;
    return cmd;
}

std::expected<scratchpads_cmd::Append, ParseError> parse_scratchpads_append(Words words) {
    // Append takes neither --name nor --tag, so those words end in take_rest as unknown flags.
    const Accepts accepts{.id = true, .expected_revision = true, .content = true};
    Scan scan(words, "scratchpads append");
    Collected c;
    bool newline = false;
    for (; !scan.at_end(); scan.advance()) {
        bool handled = false;
        TYVO_PARSE_CHECK(take_shared(scan, accepts, c, handled));
        if (handled) continue;
        if (scan.word() == "--newline") {
            TYVO_PARSE_CHECK(scan.once(newline, "--newline"));
        } else {
            TYVO_PARSE_CHECK(take_rest(scan, accepts, c));
        }
    }
    if (!c.id) return std::unexpected(missing("<id>"));
    if (!c.project_id) return std::unexpected(missing("--project-id"));
    // Check order is ID, project, content, then revision; the first missing one is the error
    // reported.
    if (!c.content.source) return std::unexpected(ParseError::missing_one_of("--content or --content-file"));
    if (!c.expected_revision) return std::unexpected(missing("--expected-revision"));
    scratchpads_cmd::Append cmd;
    cmd.id = *c.id;
    cmd.project_id = *c.project_id;
    cmd.content = std::move(*c.content.source);
    cmd.expected_revision = *c.expected_revision;
    cmd.newline = newline;
    cmd.json = c.json;
    return cmd;
}

std::expected<scratchpads_cmd::Rename, ParseError> parse_scratchpads_rename(Words words) {
    // Rename takes no content or tags, and both the new name and the expected revision are
    // required.
    auto c = scan_plain(words, "scratchpads rename", {.id = true, .expected_revision = true, .name = true});
    if (!c) return fail(c);
    if (!c->id) return std::unexpected(missing("<id>"));
    if (!c->project_id) return std::unexpected(missing("--project-id"));
    if (!c->name) return std::unexpected(missing("--name"));
    if (!c->expected_revision) return std::unexpected(missing("--expected-revision"));
    scratchpads_cmd::Rename cmd;
    cmd.id = *c->id;
    cmd.project_id = *c->project_id;
    cmd.name = std::move(*c->name);
    cmd.expected_revision = *c->expected_revision;
    cmd.json = c->json;
    return cmd;
}

std::expected<ScratchpadTarget, ParseError> parse_target(Words words, std::string_view command) {
    // Accepts only the ID besides the shared options, so --expected-revision or --name are unknown
    // flags here. `command` labels the scan for archive or unarchive.
    auto c = scan_plain(words, command, {.id = true});
    if (!c) return fail(c);
    if (!c->id) return std::unexpected(missing("<id>"));
    if (!c->project_id) return std::unexpected(missing("--project-id"));
    return ScratchpadTarget{*c->id, *c->project_id, c->json};
}

std::expected<scratchpads_cmd::Delete, ParseError> parse_delete(Words words) {
    const Accepts accepts{.id = true, .expected_revision = true};
    Scan scan(words, "scratchpads delete");
    Collected c;
    std::string_view confirmed_by;  // --confirm or --force, whichever came first
    for (; !scan.at_end(); scan.advance()) {
        bool handled = false;
        TYVO_PARSE_CHECK(take_shared(scan, accepts, c, handled));
        if (handled) continue;
        const std::string& w = scan.word();
        // --confirm and --force are interchangeable. Giving either twice, or both, is a duplicate
        // error naming the first one seen: `--force --confirm` reports duplicate --force.
        if (w == "--confirm" || w == "--force") {
            if (!confirmed_by.empty()) return std::unexpected(ParseError::duplicate_flag(confirmed_by));
            // Points at a string literal rather than at `w`, so the name stays valid after the
            // scan advances past the word.
            confirmed_by = w == "--confirm" ? "--confirm" : "--force";
        } else {
            TYVO_PARSE_CHECK(take_rest(scan, accepts, c));
        }
    }
    // Reported as --confirm even though --force would also satisfy it. The confirmation is checked
    // before the ID, project and revision.
    if (confirmed_by.empty()) return std::unexpected(missing("--confirm"));
    if (!c.id) return std::unexpected(missing("<id>"));
    if (!c.project_id) return std::unexpected(missing("--project-id"));
    if (!c.expected_revision) return std::unexpected(missing("--expected-revision"));
    scratchpads_cmd::Delete cmd;
    cmd.id = *c.id;
    cmd.project_id = *c.project_id;
    cmd.expected_revision = *c.expected_revision;
    cmd.json = c.json;
    return cmd;
}

}  // namespace

std::expected<ScratchpadsCommand, ParseError> parse_scratchpads_command(Words words) {
    if (words.empty()) return std::unexpected(ParseError::missing_command("scratchpads"));
    const std::string& sub = words.front();
    const Words rest = words.subspan(1);
    // Wraps each subcommand's result into the ScratchpadsCommand variant, passing errors through.
    auto lift = [](auto result) { return parser_detail::lift<ScratchpadsCommand>(std::move(result)); };
    if (sub == "list") return lift(parse_list(rest));
    if (sub == "read") return lift(parse_read(rest));
    if (sub == "create") return lift(parse_create(rest));
    if (sub == "update") return lift(parse_update(rest));
    if (sub == "append") return lift(parse_scratchpads_append(rest));
    if (sub == "rename") return lift(parse_scratchpads_rename(rest));
    if (sub == "archive" || sub == "unarchive") {
        // Archive and unarchive parse identically. Only the label used in messages and the final
        // wrapper type differ.
        auto target = parse_target(rest, fmt::format("scratchpads {}", sub));
        if (!target) return fail(target);
        if (sub == "archive") return scratchpads_cmd::Archive{*target};
        return scratchpads_cmd::Unarchive{*target};
    }
    if (sub == "delete") return lift(parse_delete(rest));
    // Any word not matched above is an unknown command word.
    return std::unexpected(unknown_command_word(sub));
}

}  // namespace tyvo::parser_detail
