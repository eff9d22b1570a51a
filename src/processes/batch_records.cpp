/*
 * Builds the text of a batch reply. command_count_text takes parts off the front of a span one at
 * a time, batch_summary_text joins them into one sentence, and append_block adds a heading and
 * item lines for each non-empty list.
 */
#include "processes/batch_records.hpp"

#include <fmt/format.h>

namespace tyvo {

std::optional<std::string> command_count_text(std::span<const BatchCount>& rest) {
    while (!rest.empty()) {
        const BatchCount entry = rest.front();
        rest = rest.subspan(1);
        // Example: {stopped 1, skipped 0} yields only "stopped 1 command"; a zero count under any
        // other label is still shown.
        if (entry.label == "skipped" && entry.count == 0) continue;
        return fmt::format("{} {} command{}", entry.label, entry.count, entry.count == 1 ? "" : "s");
    }
    return std::nullopt;
}

std::string batch_summary_text(std::int64_t project_id, std::span<const BatchCount> counts) {
    std::string text = fmt::format("Project {}: ", project_id);
    bool first = true;
    // counts is a by-value copy, so consuming it leaves the caller's span unchanged.
    while (auto part = command_count_text(counts)) {
        if (!first) text += ", ";
        text += *part;
        first = false;
    }
    text += '.';
    return text;
}

namespace {

template <class Item>
void append_block(std::vector<std::string>& lines, std::string_view heading, const std::vector<Item>& items) {
    if (items.empty()) return;
    lines.push_back(fmt::format("{}: {}", heading, items.size()));
    for (const auto& item : items)
        lines.push_back(fmt::format("- {} ({}): {}", item.process_name, item.process_id, item.message));
}

}  // namespace

void batch_skipped_text(std::vector<std::string>& lines, const std::vector<ApiProcessBatchSkippedCommand>& skipped) {
    append_block(lines, "Skipped", skipped);
}

void batch_errors_text(std::vector<std::string>& lines, const std::vector<ApiProcessBatchCommandError>& errors) {
    append_block(lines, "Errors", errors);
}

}  // namespace tyvo
