#pragma once
// Compact JSON writer. Escapes only the quotation mark, the backslash and control
// characters; everything else, non-ASCII included, goes out as its UTF-8 bytes.
//
// A writer either keeps its text (str(), take()) or writes into an OutputBuffer that
// hands it on to a stream in pieces, so a large document is never held whole.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/output_buffer.hpp"
#include "json/escaped_text.hpp"
#include "json/value.hpp"

namespace tyvo::json {

class Writer {
public:
    Writer() : out_(&own_) {}
    explicit Writer(OutputBuffer& out) : out_(&out) {}
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    // Containers: commas between members and elements are inserted automatically.
    Writer& begin_object();
    Writer& end_object();
    Writer& begin_array();
    Writer& end_array();
    Writer& key(std::string_view name);  // inside an object, before each value
    // A key already written as a JSON string with its colon, e.g. "\"id\":".
    Writer& quoted_key(std::string_view quoted);

    Writer& string(std::string_view text);
    Writer& string(const EscapedText& text);  // unescaped, then escaped as every string is
    Writer& integer(std::int64_t v);
    Writer& unsigned_integer(std::uint64_t v);
    Writer& floating(double v);  // shortest round-trip form, always with "." or an exponent
    Writer& boolean(bool v);
    Writer& null();
    Writer& value(const Value& v);       // any JSON value, compact
    Writer& raw(std::string_view json);  // an already serialised value

    // The text so far (of a writer that keeps its text, or what is still pending).
    const std::string& str() const { return out_->str(); }
    std::string take() { return out_->take(); }

private:
    void before_value();
    void open(char bracket);
    void close(char bracket);
    std::string& text() { return out_->text(); }

    OutputBuffer own_;
    OutputBuffer* out_;
    std::size_t depth_ = 0;  // open containers
    bool comma_ = false;     // the open container holds a value: a comma comes first
    bool after_key_ = false;
};

// Appends `text` as a quoted, escaped JSON string.
void append_escaped(std::string& out, std::string_view text);
std::string to_json(const Value& v);

}  // namespace tyvo::json
