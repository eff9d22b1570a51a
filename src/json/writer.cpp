/*
 * Writes compact JSON into an OutputBuffer: every value first calls before_value, which settles
 * pending output and places a comma unless a key was just written. open and close track the
 * nesting depth so that commas appear only inside containers. Long strings are escaped in kPiece
 * slices with a settle after each, which keeps the pending text small when streaming.
 */
#include "json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "base/json_string.hpp"
#include "json/float_format.hpp"

namespace tyvo::json {

void append_escaped(std::string& out, std::string_view text) { json_string::append_quoted(out, text); }

// Example: in an array that already holds one element, comma_ is true, so the next integer gets
// ',' first; key() also goes through here, so the comma lands before the key and the value after
// it adds none.
void Writer::before_value() {
    out_->settle();
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (comma_) text().push_back(',');
    // At depth 0 no comma is set, so a top-level value is never followed by a separator.
    comma_ = depth_ > 0;
}

void Writer::open(char bracket) {
    before_value();
    text().push_back(bracket);
    ++depth_;
    // Cleared so that the first member or element of the new container gets no comma.
    comma_ = false;
}

void Writer::close(char bracket) {
    text().push_back(bracket);
    out_->settle();
    // The guard keeps an unmatched close from wrapping depth_ below zero.
    if (depth_ > 0) --depth_;
    // The container was a value of the one around it.
    comma_ = depth_ > 0;
}

Writer& Writer::begin_object() {
    open('{');
    return *this;
}

Writer& Writer::end_object() {
    close('}');
    return *this;
}

Writer& Writer::begin_array() {
    open('[');
    return *this;
}

Writer& Writer::end_array() {
    close(']');
    return *this;
}

Writer& Writer::key(std::string_view name) {
    before_value();
    json_string::append_quoted(text(), name);
    text().push_back(':');
    after_key_ = true;
    return *this;
}

Writer& Writer::quoted_key(std::string_view quoted) {
    before_value();
    text().append(quoted);
    after_key_ = true;
    return *this;
}

Writer& Writer::string(std::string_view s) {
    before_value();
    // Short strings, or any string when the writer keeps its text, are escaped whole in one call.
    if (!out_->streaming() || s.size() < OutputBuffer::kPiece) {
        json_string::append_quoted(text(), s);
        out_->settle();
        return *this;
    }
    // A long string is escaped a piece at a time, so the buffer stays small.
    text().push_back('"');
    while (!s.empty()) {
        // Each slice is at most kPiece bytes, and the settle after it lets the buffer pass the
        // finished text on.
        std::string_view slice = s.substr(0, OutputBuffer::kPiece);
        json_string::append_escaped_run(text(), slice);
        s.remove_prefix(slice.size());
        out_->settle();
    }
    text().push_back('"');
    return *this;
}

Writer& Writer::string(const EscapedText& t) {
    before_value();
    text().push_back('"');
    // Escaped again as it is unescaped, a piece at a time: never held unescaped whole.
    t.for_each_piece([&](std::string_view piece) {
        json_string::append_escaped_run(text(), piece);
        out_->settle();
    });
    text().push_back('"');
    out_->settle();
    return *this;
}

Writer& Writer::integer(std::int64_t v) {
    before_value();
    char buf[24];
    // 24 bytes hold any 64-bit value in decimal: at most 19 digits and a sign, or 20 digits
    // unsigned.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    text().append(buf, r.ptr);
    return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t v) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    text().append(buf, r.ptr);
    return *this;
}

Writer& Writer::floating(double v) {
    before_value();
    // NaN and infinities have no JSON form; null is the only honest stand-in.
    if (!append_double(text(), v)) text().append("null");
    return *this;
}

Writer& Writer::boolean(bool v) {
    before_value();
    text().append(v ? "true" : "false");
    return *this;
}

Writer& Writer::null() {
    before_value();
    text().append("null");
    return *this;
}

Writer& Writer::value(const Value& v) {
    struct Visit {
        Writer& w;
        void operator()(Null) const { w.null(); }
        void operator()(bool b) const { w.boolean(b); }
        void operator()(std::int64_t i) const { w.integer(i); }
        void operator()(std::uint64_t u) const { w.unsigned_integer(u); }
        void operator()(double d) const { w.floating(d); }
        void operator()(const std::string& s) const { w.string(s); }
        void operator()(const Array& a) const {
            w.begin_array();
            for (const auto& e : a) w.value(e);
            w.end_array();
        }
        void operator()(const Object& o) const {
            w.begin_object();
            for (const auto& [k, e] : o) {
                w.key(k);
                w.value(e);
            }
            w.end_object();
        }
    };
    // Each alternative goes through the public methods, so commas and depth are handled as for
    // calls made directly.
    std::visit(Visit{*this}, v.data);
    return *this;
}

// The text is appended unchecked as one value; a comma is still placed before it when needed.
Writer& Writer::raw(std::string_view json) {
    before_value();
    text().append(json);
    out_->settle();
    return *this;
}

std::string to_json(const Value& v) {
    // A default Writer keeps its text in own_, so take returns the whole document.
    Writer w;
    w.value(v);
    return w.take();
}

}  // namespace tyvo::json
