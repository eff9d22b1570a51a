/*
 * Runs the three project-wide batch commands through one template. batch_command maps each action
 * to its route verb and to the summary counts it shows. run_batch posts to projects/{id}/{verb},
 * reads the reply record, and prints either the text from batch_text or the record written as
 * JSON. The public functions only pick the template instance.
 */
#include "processes/batch_commands.hpp"

#include <fmt/format.h>

#include <array>
#include <span>
#include <utility>
#include <vector>

#include "api/command_runner.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "processes/batch_records.hpp"

namespace tyvo {
namespace {

// The lists of a batch reply that a summary part counts.
enum class BatchList { Stopped, Started, Skipped };

// The label shown in the summary, and the reply list whose size it counts.
struct BatchPart {
    std::string_view label;
    BatchList list;
};

// The three batches differ only in these.
struct BatchCommand {
    std::string_view verb;  // the last segment of the route
    std::span<const BatchPart> summary;
};

// The order in these arrays is the order of parts in the summary sentence; for example,
// restart-all gives "stopped 1 command, restarted 2 commands".
constexpr std::array kStopAllSummary{BatchPart{"stopped", BatchList::Stopped}};
constexpr std::array kStartAllSummary{BatchPart{"started", BatchList::Started},
                                      BatchPart{"skipped", BatchList::Skipped}};
constexpr std::array kRestartAllSummary{BatchPart{"stopped", BatchList::Stopped},
                                        BatchPart{"restarted", BatchList::Started},
                                        BatchPart{"skipped", BatchList::Skipped}};

constexpr BatchCommand batch_command(BatchAction action) {
    switch (action) {
        case BatchAction::StopAll: return {"stop-all", kStopAllSummary};
        case BatchAction::StartAll: return {"start-all", kStartAllSummary};
        case BatchAction::RestartAll: return {"restart-all", kRestartAllSummary};
    }
    // Reached only for a value outside the enum, and gives an empty verb and summary.
    return {};
}

// Maps a summary part to the size of its list; a StopAll reply leaves started and skipped empty.
template <BatchAction A>
std::uint64_t list_size(const ApiProcessBatchResponse<A>& reply, BatchList list) {
    switch (list) {
        case BatchList::Stopped: return reply.stopped.size();
        case BatchList::Started: return reply.started.size();
        case BatchList::Skipped: return reply.skipped.size();
    }
    return 0;
}

// The summary, then the skipped block (always empty for stop-all, whose reply has no
// such list), then the errors block.
template <BatchAction A>
std::string batch_text(const ApiProcessBatchResponse<A>& reply) {
    std::vector<BatchCount> counts;
    // Restart-all's "restarted" count reads reply.started, as set in its summary table.
    for (const BatchPart& part : batch_command(A).summary) counts.push_back({part.label, list_size(reply, part.list)});
    std::vector<std::string> lines{batch_summary_text(reply.project_id, counts)};
    batch_skipped_text(lines, reply.skipped);
    batch_errors_text(lines, reply.errors);
    // lines is never empty here because it starts with the summary, so front() is valid.
    std::string text = std::move(lines.front());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        text += '\n';
        text += lines[i];
    }
    return text;
}

template <BatchAction A>
int run_batch(std::int64_t project_id, bool json, std::string_view command, OutputStream& out, OutputStream& err,
              const std::optional<std::string>& app_data_dir_override) {
    using Reply = ApiProcessBatchResponse<A>;
    const api::CommandIo io{out, err, app_data_dir_override, json, command};
    return api::run_api_command<Reply>(
        io, api::ApiCall{"POST", fmt::format("projects/{}/{}", project_id, batch_command(A).verb)},
        read_api_process_batch_response<A>, [&](const Reply& reply) {
            // The text is built before print_success is called; the lambda writes the reply record
            // through json::write_record.
            api::print_success(io, batch_text(reply), [&](json::Writer& w) { json::write_record(w, reply); });
        });
}

}  // namespace

int run_commands_stop_all(std::int64_t project_id, bool json, std::string_view command, OutputStream& out,
                          OutputStream& err, const std::optional<std::string>& app_data_dir_override) {
    // Thin wrappers: each one only fixes the template's BatchAction.
    return run_batch<BatchAction::StopAll>(project_id, json, command, out, err, app_data_dir_override);
}

int run_commands_start_all(std::int64_t project_id, bool json, std::string_view command, OutputStream& out,
                           OutputStream& err, const std::optional<std::string>& app_data_dir_override) {
    return run_batch<BatchAction::StartAll>(project_id, json, command, out, err, app_data_dir_override);
}

int run_commands_restart_all(std::int64_t project_id, bool json, std::string_view command, OutputStream& out,
                             OutputStream& err, const std::optional<std::string>& app_data_dir_override) {
    return run_batch<BatchAction::RestartAll>(project_id, json, command, out, err, app_data_dir_override);
}

}  // namespace tyvo
