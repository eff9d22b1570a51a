#pragma once
// The success output of a command: its text, or the JSON envelope whose `data` a
// json::Writer writes straight into the output, piece by piece.
#include <functional>
#include <string_view>
#include <type_traits>

#include "base/output.hpp"
#include "json/writer.hpp"

namespace tyvo {

// Without JSON: `text` (a ready text or a renderer `void(OutputBuffer&)`) and a line feed.
// With JSON: the envelope, whose `data` value `write_data(json::Writer&)` writes; it
// returns void or a JsonWriteResult.
template <class Text, class WriteData>
void write_success_output(OutputStream& out, bool json, std::string_view command, Text&& text,
                          WriteData&& write_data) {
    if (!json) {
        write_success_text(out, std::forward<Text>(text));
        return;
    }
    OutputBuffer buffer(out);
    detail::begin_success_envelope(buffer, command);
    json::Writer writer(buffer);
    JsonWriteResult result;
    if constexpr (std::is_void_v<std::invoke_result_t<WriteData&, json::Writer&>>) {
        std::invoke(write_data, writer);
    } else {
        result = std::invoke(write_data, writer);
    }
    detail::finish_success_envelope(out, buffer, result);
}

}  // namespace tyvo
