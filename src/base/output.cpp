/*
 * Writes the final output of a command: plain "tyvo:" error lines or the JSON error envelope, and
 * the JSON success envelope around a data value written between begin_success_envelope and
 * finish_success_envelope. The envelope passes through an OutputBuffer, so some of it may already
 * be on the stream when the data writer fails. The finisher then drops what is pending and prints
 * the serialization fallback.
 */
#include "base/output.hpp"

#include <fmt/format.h>

#include "base/json_string.hpp"

namespace tyvo {

void write_text_line(OutputStream& out, std::string_view text) { out.write_line(text); }

std::string serialization_fallback_json(std::string_view description) {
    // The fallback is assembled from fixed text and one quoted message, without the JSON writer
    // whose failure it reports.
    std::string json = R"({"ok":false,"error":{"code":"internal_error","message":)";
    json_string::append_quoted(json, fmt::format("failed to serialize CLI JSON output: {}", description));
    json += "}}";
    return json;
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
    std::string line = R"({"ok":false,"error":{"code":)";
    json_string::append_quoted(line, output.code);
    line += R"(,"message":)";
    json_string::append_quoted(line, output.message);
    if (output.command) {
        line += R"(,"command":)";
        json_string::append_quoted(line, *output.command);
    }
    line += "}}";
    write_text_line(err, line);
}

namespace detail {

void begin_success_envelope(OutputBuffer& buffer, std::string_view command) {
    buffer.text() += R"({"ok":true,"command":)";
    json_string::append_quoted(buffer.text(), command);
    buffer.text() += R"(,"data":)";
}

void finish_success_envelope(OutputStream& out, OutputBuffer& buffer, const JsonWriteResult& data) {
    if (!data) {
        // The half-built document is dropped; the command still succeeds. Writers that can
        // fail do so before any of their output has been handed on.
        buffer.discard();
        // Bytes already handed on are ended with a line feed, so the fallback starts on its own
        // line.
        if (buffer.handed_on() > 0) out.write("\n");
        write_text_line(out, serialization_fallback_json(data.error()));
        return;
    }
    // The brace closes the object opened by begin_success_envelope, and the line feed ends the
    // output.
    buffer.text() += "}\n";
    buffer.flush();
}

}  // namespace detail

}  // namespace tyvo
