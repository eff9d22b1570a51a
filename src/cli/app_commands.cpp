/*
 * Implements the version, status and doctor commands. Each run_ function first calls a helper that
 * discovers or connects to the app, issues its requests and returns either the replies or a
 * CliError. The run_ function then reports the error with report_cli_error, or renders text lines
 * or a JSON record through write_success_output. Doctor replaces the error message with a
 * multi-line report of which check failed. Status and doctor share status_detail_lines for the app
 * data, port and issue lines.
 */
#include "cli/app_commands.hpp"

#include <utility>

#include <fmt/format.h>

#include "api/api_client.hpp"
#include "api/discovery.hpp"
#include "cli/cli_version.hpp"
#include "json/success_output.hpp"

namespace tyvo {
namespace {

using api::ApiClient;
using api::ApiStatusResponse;
using api::ApiVersionResponse;

std::string_view yes_no(bool value) { return value ? "yes" : "no"; }

// Separates lines with a line feed and adds none at the end, because the success writer appends
// its own; an empty list gives an empty string.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// The counts are printed in a fixed order, each with its label, all on one line.
std::string processes_line(const api::ApiProcessCounts& c) {
    return fmt::format(
        "Processes: total {}, active {}, running {}, starting {}, stopping {}, stopped {}, exited {}, failed {}",
        c.total, c.active, c.running, c.starting, c.stopping, c.stopped, c.exited, c.failed);
}

struct StatusReply {
    ApiStatusResponse status;
    std::filesystem::path discovery_dir;  // noted before the status request
};

// Everything the doctor checks collect; it is filled step by step, so a failure at any step
// returns only the error.
struct DoctorReplies {
    ApiVersionResponse version;
    ApiStatusResponse status;
    std::filesystem::path discovery_dir;
};

// Each helper owns the client for its requests only, so it is gone before anything prints.
std::expected<ApiVersionResponse, CliError> version_of_app(const std::optional<std::string>& dir) {
    auto client = api::discover_app(dir);
    if (!client) return std::unexpected(std::move(client.error()));
    // The fetch result, reply or error, is returned as it is.
    return api::fetch_api_version(*client);
}

std::expected<StatusReply, CliError> status_of_app(const std::optional<std::string>& dir) {
    auto client = api::connect_app(dir);
    if (!client) return std::unexpected(std::move(client.error()));
    StatusReply reply;
    // Kept so the status text can show a fallback app data path when the reply carries none.
    reply.discovery_dir = client->app_data_dir();
    auto status = api::fetch_status(*client);
    if (!status) return std::unexpected(std::move(status.error()));
    reply.status = std::move(*status);
    return reply;
}

std::expected<DoctorReplies, CliError> doctor_checks(const std::optional<std::string>& dir) {
    auto client = api::discover_app(dir);
    if (!client) return std::unexpected(std::move(client.error()));
    DoctorReplies replies;
    replies.discovery_dir = client->app_data_dir();
    // The version is requested first and the status second, so a version failure means the status
    // is never requested.
    auto version = api::fetch_api_version(*client);
    if (!version) return std::unexpected(std::move(version.error()));
    replies.version = std::move(*version);
    auto status = api::fetch_status(*client);
    if (!status) return std::unexpected(std::move(status.error()));
    replies.status = std::move(*status);
    return replies;
}

}  // namespace

std::vector<std::string> status_detail_lines(const ApiStatusResponse& status,
                                             const std::filesystem::path& discovery_dir) {
    std::vector<std::string> lines;
    const auto& config = status.config;
    // The reply's own app data directory wins; otherwise the local discovery directory is shown,
    // with bytes that are not UTF-8 replaced.
    lines.push_back(
        fmt::format("App data: {}", config.app_data_dir ? *config.app_data_dir : path_display(discovery_dir)));
    // The port and issue lines appear only when the reply has them; an empty issue list adds
    // nothing.
    if (config.http_port) lines.push_back(fmt::format("Port: {}", *config.http_port));
    if (!status.issues.empty()) {
        lines.push_back(fmt::format("Issues: {}", status.issues.size()));
        for (const auto& issue : status.issues)
            lines.push_back(fmt::format("- {}: {}", issue.component, issue.message));
    }
    return lines;
}

std::string status_text(const ApiStatusResponse& status, const std::filesystem::path& discovery_dir) {
    std::vector<std::string> lines = {
        fmt::format("Ready: {}", yes_no(status.ready)), fmt::format("API version: {}", status.api_version),
        fmt::format("App: {}", status.app_version),     fmt::format("Projects: {}", status.project_count),
        processes_line(status.process_counts),
    };
    for (auto& line : status_detail_lines(status, discovery_dir)) lines.push_back(std::move(line));
    return join_lines(lines);
}

std::string doctor_failure_report(const CliError& error) {
    // These three lines are the same for every error; the visit below adds lines chosen by the
    // error's kind.
    std::vector<std::string> lines = {"doctor checks failed", fmt::format("CLI: {}", CLI_VERSION), "Discovery: failed"};
    // Dispatches on the alternative at compile time; kinds without their own branch, such as
    // ApiError or OperationTimeout, all get "Backend: failed".
    std::visit(
        [&](const auto& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, cli_error::AppNotRunning>) {
                lines.push_back(fmt::format("Discovery file: {}", path_display(e.discovery_file)));
                lines.push_back("Backend: not checked");
            } else if constexpr (std::is_same_v<E, cli_error::StaleDiscovery>) {
                lines.push_back(fmt::format("Discovery file: {}", path_display(e.discovery_file)));
                lines.push_back("Discovery: stale");
                lines.push_back(fmt::format("Backend: unreachable ({})", e.reason));
            } else if constexpr (std::is_same_v<E, cli_error::InvalidDiscovery>) {
                lines.push_back(fmt::format("Discovery file: {}", path_display(e.discovery_file)));
                lines.push_back(fmt::format("Discovery error: {}", e.message));
                lines.push_back("Backend: not checked");
            } else if constexpr (std::is_same_v<E, cli_error::VersionMismatch>) {
                lines.push_back(fmt::format("Version check: failed at {}", format_version_check_stage(e.stage)));
                lines.push_back("Backend: reachable");
            } else if constexpr (std::is_same_v<E, cli_error::DiscoveryUnavailable>) {
                // An empty attempt list is stated outright instead of leaving a bare heading.
                if (e.attempts.empty()) {
                    lines.push_back("Discovery attempts: none");
                } else {
                    lines.push_back("Discovery attempts:");
                    for (const auto& attempt : e.attempts)
                        lines.push_back(fmt::format("- {}: {}", path_display(attempt.discovery_file), attempt.message));
                }
                lines.push_back("Backend: not checked");
            } else {
                lines.push_back("Backend: failed");
            }
        },
        error);
    // The usual one-line message closes the report, after all the detail lines.
    lines.push_back(fmt::format("Error: {}", format_cli_error(error)));
    return join_lines(lines);
}

int run_version(bool json, OutputStream& out, OutputStream& err,
                const std::optional<std::string>& app_data_dir_override) {
    auto version = version_of_app(app_data_dir_override);
    // In text and JSON mode alike, a failure goes through report_cli_error with the command name.
    if (!version) return report_cli_error(err, json, "version", std::move(version.error()));
    // The text is built only when it will be printed; in JSON mode the lambda writes the record
    // instead.
    std::string text =
        json ? std::string() : fmt::format("Tyvo app {} (API version {})", version->app_version, version->api_version);
    write_success_output(out, json, "version", text, [&](json::Writer& w) { json::write_record(w, *version); });
    return 0;
}

int run_status(bool json, OutputStream& out, OutputStream& err,
               const std::optional<std::string>& app_data_dir_override) {
    auto reply = status_of_app(app_data_dir_override);
    if (!reply) return report_cli_error(err, json, "status", std::move(reply.error()));
    // The same split as for version: the text is built only outside JSON mode.
    std::string text = json ? std::string() : status_text(reply->status, reply->discovery_dir);
    write_success_output(out, json, "status", text, [&](json::Writer& w) { json::write_record(w, reply->status); });
    return 0;
}

int run_doctor(bool json, OutputStream& out, OutputStream& err,
               const std::optional<std::string>& app_data_dir_override) {
    auto replies = doctor_checks(app_data_dir_override);
    if (!replies) {
        const CliError& error = replies.error();
        // The code and command stay as error_output gives them and only the message is replaced,
        // so the exit status and the JSON code match those of the other commands.
        ErrorOutput output = error_output(error, "doctor");
        output.message = doctor_failure_report(error);
        write_error_output(err, json, output);
        return exit_status(error);
    }
    const auto& version = replies->version;
    const auto& status = replies->status;
    std::string text;
    // The text repeats the status summary lines, but starts with the CLI, discovery and backend
    // lines and takes both versions from the version reply.
    if (!json) {
        std::vector<std::string> lines = {
            fmt::format("CLI: {}", CLI_VERSION),
            "Discovery: ok",
            "Backend: ready",
            fmt::format("API version: {}", version.api_version),
            fmt::format("App: {}", version.app_version),
            fmt::format("Ready: {}", yes_no(status.ready)),
            fmt::format("Projects: {}", status.project_count),
            processes_line(status.process_counts),
        };
        for (auto& line : status_detail_lines(status, replies->discovery_dir)) lines.push_back(std::move(line));
        text = join_lines(lines);
    }
    // The JSON data is one object with fixed cliVersion, discovery and backend fields, plus the
    // full version and status replies under their own keys.
    write_success_output(out, json, "doctor", text, [&](json::Writer& w) {
        w.begin_object();
        w.key("cliVersion").string(CLI_VERSION);
        w.key("discovery").string("ok");
        w.key("backend").string("ready");
        api::write_api_version_response_json(w, "version", version);
        api::write_api_status_response_json(w, "status", status);
        w.end_object();
    });
    return 0;
}

}  // namespace tyvo
