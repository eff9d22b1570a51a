// Options of the projects, commands, routine and agents groups.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "cli/parser.hpp"
#include "cli/parser_scan.hpp"

namespace tyvo::parser_detail {

namespace {

// Only the paging options and --json are accepted. Since no ID slot is given, any positional word
// is surplus.
std::expected<projects_cmd::List, ParseError> parse_projects_list(Words words) {
    Scan scan(words, "projects list");
    projects_cmd::List cmd;
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, [&] { return parse_page_options(scan, cmd.offset, cmd.limit); }));
    return cmd;
}

std::expected<projects_cmd::Get, ParseError> parse_projects_get(Words words) {
    Scan scan(words, "projects get");
    projects_cmd::Get cmd;
    std::optional<std::int64_t> id;
    // No own options. The single positional word is validated at once by parse_project_id.
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, no_options, &id, parse_project_id));
    if (!id) return std::unexpected(ParseError::missing_argument("<id>"));
    cmd.id = *id;
    return cmd;
}

std::expected<projects_cmd::Create, ParseError> parse_projects_create(Words words) {
    Scan scan(words, "projects create");
    projects_cmd::Create cmd;
    std::optional<std::string> name;
    std::optional<std::string> path;
    // The first positional word is the name and the second the path. Both must be non-blank, and a
    // third is reported as surplus by scan_words.
    TYVO_PARSE_CHECK(scan_words(
        scan, cmd.json,
        positional_words(scan, [&](Scan& s) { return take_non_blank_word(s, name, "<name>"); },
                         [&](Scan& s) { return take_non_blank_word(s, path, "<existing-path>"); })));
    if (!name) return std::unexpected(ParseError::missing_argument("<name>"));
    if (!path) return std::unexpected(ParseError::missing_argument("<existing-path>"));
    cmd.name = std::move(*name);
    cmd.path = std::move(*path);
    return cmd;
}

std::expected<projects_cmd::Rename, ParseError> parse_projects_rename(Words words) {
    Scan scan(words, "projects rename");
    projects_cmd::Rename cmd;
    std::optional<std::int64_t> id;
    bool clear = false;
    // A hand-written loop instead of scan_words, because --clear and the display name must exclude
    // each other in either order. `5 --clear` passes; `5 Foo --clear` fails at the --clear branch;
    // `5 --clear Foo` fails at the display-name branch.
    for (; !scan.at_end(); scan.advance()) {
        const std::string& w = scan.word();
        if (w == "--json") {
            TYVO_PARSE_CHECK(scan.once(cmd.json, "--json"));
        } else if (w == "--clear") {
            TYVO_PARSE_CHECK(scan.once(clear, "--clear"));
            if (cmd.display_name) {
                return std::unexpected(
                    ParseError::invalid_argument("--clear", "cannot be combined with <display-name>"));
            }
        } else if (is_option_word(w)) {
            return std::unexpected(scan.unknown_flag());
        } else if (!id) {
            // The first positional word is always the ID, whatever follows it.
            TYVO_PARSE_CHECK(take_id(scan, id, parse_project_id));
        } else if (clear) {
            return std::unexpected(ParseError::invalid_argument("<display-name>", "cannot be combined with --clear"));
        } else if (cmd.display_name) {
            // A second display name is a surplus word, reported with the command name.
            return std::unexpected(scan.unexpected());
        } else if (is_blank(w)) {
            return std::unexpected(ParseError::invalid_argument(
                "<display-name>", "must not be empty; use --clear to clear display name"));
        } else {
            cmd.display_name = w;
        }
    }
    if (!id) return std::unexpected(ParseError::missing_argument("<id>"));
    cmd.id = *id;
    // Runs after the ID check, so `projects rename` with no words reports <id>. With an ID, one of
    // --clear or a display name is required.
    if (!clear && !cmd.display_name) return std::unexpected(ParseError::missing_argument("<display-name>"));
    return cmd;
}

std::expected<projects_cmd::Delete, ParseError> parse_projects_delete(Words words) {
    Scan scan(words, "projects delete");
    projects_cmd::Delete cmd;
    std::optional<std::int64_t> id;
    auto own = [&]() -> Step {
        // --confirm-stop-running is the only own option; the positional ID is left to scan_words.
        if (scan.word() != "--confirm-stop-running") return false;
        return took(scan.once(cmd.confirm_stop_running, "--confirm-stop-running"));
    };
    TYVO_PARSE_CHECK(scan_words(scan, cmd.json, own, &id, parse_project_id));
    if (!id) return std::unexpected(ParseError::missing_argument("<id>"));
    cmd.id = *id;
    return cmd;
}

// One agent configuration option and the member it sets.
struct AgentField {
    std::string_view flag;
    std::string_view member;
    std::string_view duplicate_name;  // --clear-headless-cmd clashes as --headless-cmd
};

// Looked up by flag. Both headless flags write the same member, so giving both is a duplicate.
constexpr std::array<AgentField, 10> agent_fields{{
    {"--name", "name", "--name"},
    {"--command", "command", "--command"},
    {"--default-args", "defaultArgs", "--default-args"},
    {"--icon", "icon", "--icon"},
    {"--tool-type-mode", "toolTypeMode", "--tool-type-mode"},
    {"--manual-tool-type", "manualToolType", "--manual-tool-type"},
    {"--headless-cmd", "headlessCmd", "--headless-cmd"},
    {"--clear-headless-cmd", "headlessCmd", "--headless-cmd"},
    {"--prompt-mode", "promptMode", "--prompt-mode"},
    {"--enabled", "enabled", "--enabled"},
}};

// A linear search by member name, used both for duplicate detection and for the required fields of
// add.
bool has_member(const AgentConfigFields& fields, std::string_view name) {
    return std::ranges::any_of(fields, [&](const json::Member& m) { return m.first == name; });
}

struct AgentFieldsResult {
    AgentConfigFields fields;
    bool json = false;
};

// Walks the words by index rather than through Scan, so errors here name no command. adding is
// true for `agents add`, which requires --name and --command; update only requires at least one
// field.
std::expected<AgentFieldsResult, ParseError> parse_agent_fields(Words words, bool adding) {
    AgentFieldsResult out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w == "--json") {
            if (out.json) return std::unexpected(ParseError::duplicate_flag("--json"));
            out.json = true;
            continue;
        }
        const auto field = std::ranges::find(agent_fields, w, &AgentField::flag);
        if (field == agent_fields.end()) {
            // Surplus words carry no command name here.
            if (w.empty() || !is_option_word(w)) return std::unexpected(ParseError::unexpected_argument(w));
            return std::unexpected(ParseError::unknown_flag(w));
        }
        // Duplicates are found by member, so `--headless-cmd x --clear-headless-cmd` fails as a
        // duplicate --headless-cmd.
        if (has_member(out.fields, field->member)) {
            return std::unexpected(ParseError::duplicate_flag(field->duplicate_name));
        }
        // The clearing flag takes no value and sets the member to JSON null.
        if (field->flag == "--clear-headless-cmd") {
            out.fields.emplace_back(std::string(field->member), json::Null{});
            continue;
        }
        if (i + 1 >= words.size()) return std::unexpected(ParseError::missing_argument(field->flag));
        // The next word is taken verbatim as the value, even when it starts with "--":
        // `--default-args --verbose` stores "--verbose".
        const std::string& value = words[++i];
        if (field->flag == "--enabled") {
            auto b = parse_bool_word(value);
            // --enabled accepts only the exact words true and false, stored as a JSON boolean;
            // other flags store text.
            if (!b) return std::unexpected(ParseError::unexpected_argument("--enabled expects true or false"));
            out.fields.emplace_back(std::string(field->member), *b);
        } else {
            out.fields.emplace_back(std::string(field->member), value);
        }
    }
    // Required fields are checked only after all words, so flag order is free.
    if (adding) {
        if (!has_member(out.fields, "name")) return std::unexpected(ParseError::missing_argument("--name"));
        if (!has_member(out.fields, "command")) return std::unexpected(ParseError::missing_argument("--command"));
    } else if (out.fields.empty()) {
        return std::unexpected(ParseError::missing_argument("at least one agent configuration field"));
    }
    return out;
}

}  // namespace

bool is_projects_sub(std::string_view sub) {
    // parse_projects parses any other word as delete, so this check must come first.
    return sub == "list" || sub == "get" || sub == "create" || sub == "rename" || sub == "delete";
}

bool is_agents_sub(std::string_view sub) {
    static constexpr std::array<std::string_view, 10> subs{
        "list", "configs", "get", "add", "update", "delete", "enable", "disable", "installations", "refresh-health",
    };
    return std::ranges::find(subs, sub) != subs.end();
}

std::expected<ProjectsCommand, ParseError> parse_projects(std::string_view sub, Words words) {
    auto lift = [](auto result) { return parser_detail::lift<ProjectsCommand>(std::move(result)); };
    if (sub == "list") return lift(parse_projects_list(words));
    if (sub == "get") return lift(parse_projects_get(words));
    if (sub == "create") return lift(parse_projects_create(words));
    if (sub == "rename") return lift(parse_projects_rename(words));
    return lift(parse_projects_delete(words));
}

// Used by the project-wide process commands. --project-id is required, and any positional word is
// surplus.
std::expected<ProjectTarget, ParseError> parse_project_target(Words words, std::string_view command) {
    Scan scan(words, command);
    ProjectTarget target;
    std::optional<std::int64_t> project_id;
    auto own = [&]() -> Step {
        if (scan.word() != "--project-id") return false;
        return took(take_project_id(scan, project_id));
    };
    TYVO_PARSE_CHECK(scan_words(scan, target.json, own));
    if (!project_id) return std::unexpected(ParseError::missing_argument("--project-id"));
    target.project_id = *project_id;
    return target;
}

std::expected<RoutineBundleCommand, ParseError> parse_routine_bundle(Words words) {
    RoutineBundleCommand cmd;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // A hand-written loop: --scope and --root may repeat, their values are appended in order,
        // and plain words collect into dirs.
        if (w == "--json") {
            if (cmd.json) return std::unexpected(ParseError::duplicate_flag("--json"));
            cmd.json = true;
        } else if (w == "--check") {
            cmd.check = true;
        } else if (w == "--scope") {
            if (i + 1 >= words.size()) return std::unexpected(missing_scope_value());
            const std::string& v = words[++i];
            // Scope values are matched exactly; anything else fails naming the value.
            if (v == "shipped") cmd.scopes.push_back(RoutineScope::Shipped);
            else if (v == "project") cmd.scopes.push_back(RoutineScope::Project);
            else if (v == "all") cmd.scopes.push_back(RoutineScope::All);
            else return std::unexpected(ParseError::invalid_routine_scope(v));
        } else if (w == "--root") {
            if (i + 1 >= words.size()) return std::unexpected(ParseError::missing_flag_value("--root"));
            cmd.roots.push_back(words[++i]);
        } else if (is_option_word(w)) {
            return std::unexpected(ParseError::unknown_flag(w));
        } else {
            cmd.dirs.push_back(w);
        }
    }
    return cmd;
}

std::expected<AgentsCommand, ParseError> parse_agents(std::string_view sub, Words words) {
    // The command name passed to parse_json_only for its error payloads.
    const std::string name = fmt::format("agents {}", sub);
    auto json_only = [&](Words ws) { return parse_json_only(ws, name); };

    if (sub == "list") {
        // Every --all is counted first and then removed, so it may sit anywhere. `--all --json`
        // leaves ["--json"] for the json-only parse.
        const auto all = std::ranges::count(words, std::string_view("--all"));
        if (all > 1) return std::unexpected(ParseError::duplicate_flag("--all"));
        std::vector<std::string> rest;
        std::ranges::copy_if(words, std::back_inserter(rest), [](const std::string& w) { return w != "--all"; });
        auto json = json_only(rest);
        if (!json) return fail(json);
        return agents_cmd::List{.all = all == 1, .json = *json};
    }
    // These three sub-commands accept only --json.
    if (sub == "configs" || sub == "installations" || sub == "refresh-health") {
        auto json = json_only(words);
        if (!json) return fail(json);
        if (sub == "configs") return agents_cmd::Configs{*json};
        if (sub == "installations") return agents_cmd::Installations{*json};
        return agents_cmd::RefreshHealth{*json};
    }
    if (sub == "add") {
        auto fields = parse_agent_fields(words, true);
        if (!fields) return fail(fields);
        return agents_cmd::Add{std::move(fields->fields), fields->json};
    }

    // get, update, delete, enable, disable: the agent tool ID comes first, whatever it looks like.
    if (words.empty()) return std::unexpected(ParseError::missing_argument("id"));
    // The first word is taken as the ID even when it starts with "--", so in `agents get --json`
    // the ID check judges "--json".
    auto id = parse_agent_tool_id(words.front());
    if (!id) return fail(id);
    const Words rest = words.subspan(1);
    if (sub == "update") {
        auto fields = parse_agent_fields(rest, false);
        if (!fields) return fail(fields);
        return agents_cmd::Update{*id, std::move(fields->fields), fields->json};
    }
    auto json = json_only(rest);
    if (!json) return fail(json);
    if (sub == "get") return agents_cmd::Get{*id, *json};
    if (sub == "delete") return agents_cmd::Delete{*id, *json};
    // enable and disable share one command; any other sub-command reaching this line gets enabled
    // set to false.
    return agents_cmd::SetEnabled{*id, sub == "enable", *json};
}

}  // namespace tyvo::parser_detail
