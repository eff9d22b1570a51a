#include "cli/dispatcher.hpp"

#include <fmt/format.h>

#include "cli/app_commands.hpp"
#include "cli/cli_version.hpp"
#include "base/errors.hpp"
#include "cli/help.hpp"
#include "base/output.hpp"
#include "base/text_input.hpp"
#include "processes/batch_commands.hpp"
#include "processes/processes_commands.hpp"
#include "projects/agents_commands.hpp"
#include "projects/projects_commands.hpp"
#include "todos/scratchpads_commands.hpp"
#include "todos/todos_commands.hpp"

namespace tyvo {
namespace {

// Calls the one handler of each command. Every handler writes its own output and
// errors; its status is the run's status.
struct Dispatcher {
    OutputStream& out;
    OutputStream& err;
    // The override belongs to the caller of execute; the Dispatcher lives only inside that call,
    // so this reference and the two stream references stay valid for every handler.
    const std::optional<std::string>& dir;
    // Descriptor handed to the text readers; the help rows show that a value of - asks for stdin.
    int stdin_fd;

    // What a handler is lent for its call.
    api::CommandContext context(bool json) const { return {out, err, dir, json}; }

    int input_failed(bool json, std::string_view name, CliError error) const {
        return report_cli_error(err, json, name, std::move(error));
    }

    // ---- single commands ----
    int operator()(HelpCommand& c) const { return show_help(c.topic, out, err); }
    // Prints only this tool's own version, such as "tyvo 0.11.1", without consulting the app or
    // the override, and always returns 0.
    int operator()(VersionFlagCommand&) const {
        out.write(fmt::format("tyvo {}\n", CLI_VERSION));
        return 0;
    }
    // Unlike the version switch, these three get the override so they can find and ask the running
    // app.
    int operator()(VersionCommand& c) const { return run_version(c.json, out, err, dir); }
    int operator()(StatusCommand& c) const { return run_status(c.json, out, err, dir); }
    int operator()(DoctorCommand& c) const { return run_doctor(c.json, out, err, dir); }

    // ---- groups ----
    int operator()(ProjectsCommand& c) const { return std::visit(*this, c); }
    // Each group is a variant of its sub-command structs; visiting it with *this selects the
    // matching overload further down, and that handler's status is returned unchanged.
    int operator()(ProcessesCommand& c) const { return std::visit(*this, c); }
    int operator()(TodosCommand& c) const { return std::visit(*this, c); }
    int operator()(ScratchpadsCommand& c) const { return std::visit(*this, c); }

    // Agents sub-commands are not split here; the handler receives the whole command and chooses
    // by itself.
    int operator()(AgentsCommand& c) const { return run_agents(c, out, err, dir); }

    // RestartAll breaks out of the switch to the final return, so every path ends in a handler
    // call and no default branch is needed.
    int operator()(CommandsCommand& c) const {
        switch (c.action) {
            case CommandsAction::StartAll:
                // The quoted name is the one shown in errors; the processes start-all, stop-all
                // and restart-all overloads call the same handlers with their own names, so errors
                // name the command that was typed.
                return run_commands_start_all(c.project_id, c.json, "commands start-all", out, err, dir);
            case CommandsAction::StopAll:
                return run_commands_stop_all(c.project_id, c.json, "commands stop-all", out, err, dir);
            case CommandsAction::RestartAll: break;
        }
        return run_commands_restart_all(c.project_id, c.json, "commands restart-all", out, err, dir);
    }

    // Refused whatever its options; they were validated by the parser.
    int operator()(RoutineBundleCommand& c) const {
        // The error follows the command's own --json flag and carries the code feature_disabled;
        // the status 69 differs from the 64 that help refusals return.
        write_error_output(err, c.json,
                           ErrorOutput{"Routines are unavailable in this production build.", "routine bundle",
                                       "feature_disabled"});
        return 69;
    }

    // ---- projects ----
    int operator()(projects_cmd::List& c) const { return run_projects_list(c.json, c.offset, c.limit, out, err, dir); }
    int operator()(projects_cmd::Get& c) const { return run_projects_get(c.id, c.json, out, err, dir); }
    int operator()(projects_cmd::Create& c) const { return run_projects_create(c.name, c.path, c.json, out, err, dir); }
    int operator()(projects_cmd::Rename& c) const {
        return run_projects_rename(c.id, c.display_name, c.json, out, err, dir);
    }
    int operator()(projects_cmd::Delete& c) const {
        // confirm_stop_running is passed as parsed; what happens to running processes is up to the
        // handler.
        return run_projects_delete(c.id, c.confirm_stop_running, c.json, out, err, dir);
    }

    // ---- processes ----
    int operator()(processes_cmd::List& c) const { return run_processes_list(c, out, err, dir); }
    // Single-process calls such as get, start, stop and restart pass only the id and the JSON
    // flag.
    int operator()(processes_cmd::Get& c) const { return run_processes_get(c.id, c.json, out, err, dir); }
    int operator()(processes_cmd::Start& c) const { return run_processes_start(c.id, c.json, out, err, dir); }
    int operator()(processes_cmd::Stop& c) const { return run_processes_stop(c.id, c.json, out, err, dir); }
    int operator()(processes_cmd::Restart& c) const { return run_processes_restart(c.id, c.json, out, err, dir); }
    // Spawn, list and output take the whole command struct, since they carry more options than an
    // id.
    int operator()(processes_cmd::Spawn& c) const { return run_processes_spawn(c, out, err, dir); }
    int operator()(processes_cmd::Delete& c) const {
        // Delete, unlike the other single-process calls, also passes the owning project id.
        return run_processes_delete(c.id, c.project_id, c.confirm_stop_running, c.json, out, err, dir);
    }
    int operator()(processes_cmd::Rename& c) const {
        return run_processes_rename(c.id, c.new_name, c.json, out, err, dir);
    }
    int operator()(processes_cmd::Output& c) const { return run_processes_output(c, out, err, dir); }
    int operator()(processes_cmd::Input& c) const {
        // --text is read through the optional reader because --bytes can be used instead; the read
        // result is passed separately from c, and c.json picks the error format when the read
        // fails.
        auto text = read_optional_text_source(std::move(c.text), "--text", stdin_fd);
        if (!text) return input_failed(c.json, "processes input", std::move(text.error()));
        return run_processes_input(c, *text, c.json, out, err, dir);
    }
    // Same handlers as the commands group; only the name used in messages differs.
    int operator()(processes_cmd::StartAll& c) const {
        return run_commands_start_all(c.project_id, c.json, "processes start-all", out, err, dir);
    }
    int operator()(processes_cmd::StopAll& c) const {
        return run_commands_stop_all(c.project_id, c.json, "processes stop-all", out, err, dir);
    }
    int operator()(processes_cmd::RestartAll& c) const {
        return run_commands_restart_all(c.project_id, c.json, "processes restart-all", out, err, dir);
    }

    // ---- todos ----
    int operator()(todos_cmd::List& c) const { return run_todos_list(c, context(c.json)); }
    int operator()(todos_cmd::Get& c) const { return run_todos_get(c.id, c.project_id, context(c.json)); }
    // Create reads with read_text_source and update with read_optional_text_source, so the same
    // --body-file option goes through different readers for the two commands.
    int operator()(todos_cmd::Create& c) const {
        auto body = read_text_source(std::move(c.body), "--body-file", stdin_fd);
        if (!body) return input_failed(c.json, "todos create", std::move(body.error()));
        return run_todos_create(c.project_id, c.title, *body, c.priority, c.tags, context(c.json));
    }
    int operator()(todos_cmd::Update& c) const {
        auto body = read_optional_text_source(std::move(c.body), "--body-file", stdin_fd);
        if (!body) return input_failed(c.json, "todos update", std::move(body.error()));
        TodoUpdateFields fields{std::move(c.title), std::move(*body), std::move(c.priority), std::move(c.status),
                                std::move(c.tags)};
        return run_todos_update(c.id, c.project_id, fields, context(c.json));
    }
    int operator()(todos_cmd::Delete& c) const { return run_todos_delete(c.id, c.project_id, context(c.json)); }
    // Complete and incomplete share one handler; the literal true or false picks the direction and
    // release_lock is passed through either way.
    int operator()(todos_cmd::Complete& c) const {
        return run_todos_complete(c.id, c.project_id, true, c.release_lock, context(c.json));
    }
    int operator()(todos_cmd::Incomplete& c) const {
        return run_todos_complete(c.id, c.project_id, false, c.release_lock, context(c.json));
    }

    // ---- scratchpads ----
    int operator()(scratchpads_cmd::List& c) const { return run_scratchpads_list(c, context(c.json)); }
    int operator()(scratchpads_cmd::Read& c) const { return run_scratchpads_read(c, context(c.json)); }
    int operator()(scratchpads_cmd::Create& c) const {
        auto content = read_text_source(std::move(c.content), "--content-file", stdin_fd);
        if (!content) return input_failed(c.json, "scratchpads create", std::move(content.error()));
        return run_scratchpads_create(c.project_id, c.name, *content, c.tags, context(c.json));
    }
    int operator()(scratchpads_cmd::Update& c) const {
        auto content = read_optional_text_source(std::move(c.content), "--content-file", stdin_fd);
        if (!content) return input_failed(c.json, "scratchpads update", std::move(content.error()));
        // expected_revision is passed through unchanged, as it is for append, rename and delete.
        return run_scratchpads_update(c.id, c.project_id, c.name, *content, c.tags, c.expected_revision,
                                      context(c.json));
    }
    int operator()(scratchpads_cmd::Append& c) const {
        auto content = read_text_source(std::move(c.content), "--content-file", stdin_fd);
        if (!content) return input_failed(c.json, "scratchpads append", std::move(content.error()));
        // The prefix is applied after the read, so --newline behaves the same for --content and
        // for --content-file, including stdin.
        const std::string text = apply_newline_prefix(std::move(*content), c.newline);
        return run_scratchpads_append(c.id, c.project_id, text, c.expected_revision, context(c.json));
    }
    int operator()(scratchpads_cmd::Rename& c) const {
        return run_scratchpads_rename(c.id, c.project_id, c.name, c.expected_revision, context(c.json));
    }
    int operator()(scratchpads_cmd::Archive& c) const {
        return run_scratchpads_archive(c.id, c.project_id, context(c.json));
    }
    int operator()(scratchpads_cmd::Unarchive& c) const {
        return run_scratchpads_unarchive(c.id, c.project_id, context(c.json));
    }
    int operator()(scratchpads_cmd::Delete& c) const {
        return run_scratchpads_delete(c.id, c.project_id, c.expected_revision, context(c.json));
    }
};

}  // namespace

// The command is taken by value, so visiting it hands each overload a mutable reference whose
// fields the input readers can move from; a fresh Dispatcher is built for each call.
int execute(Command command, OutputStream& out, OutputStream& err,
            const std::optional<std::string>& app_data_dir_override, int stdin_fd) {
    return std::visit(Dispatcher{out, err, app_data_dir_override, stdin_fd}, command);
}

}  // namespace tyvo
