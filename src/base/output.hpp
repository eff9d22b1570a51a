#pragma once
// The output envelopes (text and JSON) that every command ends with. The `data` of a
// JSON success envelope is written by the layer above (json/success_output.hpp).
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>

#include "base/errors.hpp"
#include "base/output_buffer.hpp"
#include "base/stream.hpp"

namespace tyvo {

// What a data writer that can fail returns: on failure, the JSON writer's description.
using JsonWriteResult = std::expected<void, std::string>;

// `text` and a line feed, as one write.
void write_text_line(OutputStream& out, std::string_view text);

// {"ok":false,"error":{"code":"internal_error","message":"failed to serialize CLI JSON output: ..."}}
std::string serialization_fallback_json(std::string_view description);

// Writes the error as "tyvo: [command: ]message" or as the JSON error envelope.
void write_error_output(OutputStream& err, bool json, const ErrorOutput& output);

// The text of a success output: a ready text, or a renderer `void(OutputBuffer&)` whose
// output may be handed on in pieces. A line feed follows either.
template <class Text>
void write_success_text(OutputStream& out, Text&& text) {
    if constexpr (std::is_convertible_v<Text&&, std::string_view>) {
        out.write_line(std::string_view(text));
    } else {
        OutputBuffer buffer(out);
        text(buffer);
        buffer.push_back('\n');
        buffer.flush();
    }
}

namespace detail {
// {"ok":true,"command":<command>,"data":  -- the caller then writes the data value.
void begin_success_envelope(OutputBuffer& buffer, std::string_view command);
// Closes the envelope and writes it, or writes the fallback when the data writer failed.
void finish_success_envelope(OutputStream& out, OutputBuffer& buffer, const JsonWriteResult& data);
}  // namespace detail

}  // namespace tyvo
