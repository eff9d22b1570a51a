#pragma once
// The two output envelopes (text and JSON) that every command ends with.
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

#include "cli/errors.hpp"
#include "cli/stream.hpp"
#include "json/writer.hpp"
#include "projects/collection_scope.hpp"

namespace tyvo {

// What a data writer that can fail returns: on failure, the JSON writer's description.
using JsonWriteResult = std::expected<void, std::string>;

// `text` and a line feed, as one write.
void write_text_line(OutputStream& out, std::string_view text);

// A finished JSON document and a line feed, as one write.
void write_json_line(OutputStream& out, std::string_view document);

// {"ok":false,"error":{"code":"internal_error","message":"failed to serialize CLI JSON output: ..."}}
std::string serialization_fallback_json(std::string_view description);

// Writes the error as "tyvo: [command: ]message" or as the JSON error envelope.
void write_error_output(OutputStream& err, bool json, const ErrorOutput& output);

namespace detail {
// {"ok":true,"command":<command>,"data":  -- the caller then writes the data value.
void begin_success_envelope(json::Writer& writer, std::string_view command);
// Closes the envelope and writes it, or writes the fallback when the data writer failed.
void finish_success_envelope(OutputStream& out, json::Writer& writer, const JsonWriteResult& data);
}  // namespace detail

// Without JSON: the prepared text. With JSON: the success envelope, whose `data` value
// `write_data(json::Writer&)` writes; it returns void or a JsonWriteResult.
template <class WriteData>
void write_success_output(OutputStream& out, bool json, std::string_view command, std::string_view text,
                          WriteData&& write_data) {
    if (!json) {
        write_text_line(out, text);
        return;
    }
    json::Writer writer;
    detail::begin_success_envelope(writer, command);
    JsonWriteResult result;
    if constexpr (std::is_void_v<std::invoke_result_t<WriteData&, json::Writer&>>) {
        std::invoke(write_data, writer);
    } else {
        result = std::invoke(write_data, writer);
    }
    detail::finish_success_envelope(out, writer, result);
}

// The sentence of an empty list, e.g. "No todos in project \"Alpha\" (3)." or "No todos.".
std::string empty_list_text(std::string_view noun, const ApiCollectionScope& scope, bool project_form,
                            std::int64_t project_id);

}  // namespace tyvo
