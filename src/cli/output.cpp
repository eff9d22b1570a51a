/*
 * Formats CLI output lines for text and JSON modes. Errors go to the error stream either as a
 * "tyvo: ..." text line or as an {"ok":false,"error":{...}} JSON object. Successful JSON results
 * are built in two steps: begin_success_envelope opens the object up to the "data" key, and
 * finish_success_envelope closes it once the caller has written the data value. empty_list_text
 * builds the message shown when a listing returns nothing.
 */
#include "cli/output.hpp"

#include <fmt/format.h>

#include "cli/utf8_text.hpp"

namespace tyvo {

void write_text_line(OutputStream& out, std::string_view text) {
    // Builds the text and its newline in one buffer so the stream gets a single write call.
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    out.write(line);
}

void write_json_line(OutputStream& out, std::string_view document) { write_text_line(out, document); }

std::string serialization_fallback_json(std::string_view description) {
    json::Writer writer;
    writer.begin_object().key("ok").boolean(false).key("error").begin_object();
    writer.key("code").string("internal_error");
    writer.key("message").string(fmt::format("failed to serialize CLI JSON output: {}", description));
    writer.end_object().end_object();
    return writer.take();
}

void write_error_output(OutputStream& err, bool json, const ErrorOutput& output) {
    if (!json) {
        if (output.command) {
            write_text_line(err, fmt::format("tyvo: {}: {}", *output.command, output.message));
        } else {
            write_text_line(err, fmt::format("tyvo: {}", output.message));
        }
        return;
    }
    json::Writer writer;
    writer.begin_object().key("ok").boolean(false).key("error").begin_object();
    writer.key("code").string(output.code);
    writer.key("message").string(output.message);
    if (output.command) writer.key("command").string(*output.command);
    writer.end_object().end_object();
    write_json_line(err, writer.str());
}

namespace detail {

// Leaves the writer waiting for the value of "data", which the caller must write before calling
// finish_success_envelope.
void begin_success_envelope(json::Writer& writer, std::string_view command) {
    writer.begin_object().key("ok").boolean(true).key("command").string(command).key("data");
}

void finish_success_envelope(OutputStream& out, json::Writer& writer, const JsonWriteResult& data) {
    if (!data) {
        // The half-built document is dropped; the command still succeeds.
        write_json_line(out, serialization_fallback_json(data.error()));
        return;
    }
    writer.end_object();
    write_json_line(out, writer.str());
}

}  // namespace detail

std::string empty_list_text(std::string_view noun, const ApiCollectionScope& scope, bool project_form,
                            std::int64_t project_id) {
    if (!scope.project_id && !project_form) return fmt::format("No {}.", noun);
    // The scope's project id wins over the argument; e.g. noun "tasks", no scope id, project_form
    // true, id 7 and no name give "No tasks in project 7."
    const std::int64_t id = scope.project_id.value_or(project_id);
    // The display name wins when present, even when blank.
    const std::optional<std::string>& label =
        scope.project_display_name ? scope.project_display_name : scope.project_name;
    // A blank display name still shadows the project name, so output falls to the id-only form.
    if (label && !utf8::is_blank(*label)) return fmt::format("No {} in project \"{}\" ({}).", noun, *label, id);
    return fmt::format("No {} in project {}.", noun, id);
}

}  // namespace tyvo
