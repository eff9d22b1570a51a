#include "json/writer.hpp"

#include <array>
#include <charconv>
#include <cstring>

#include "json/float_format.hpp"

namespace tyvo::json {

namespace {

// 0: copied unchanged; otherwise the letter of a two-character escape, or 'u'.
constexpr auto kEscape = [] {
    std::array<char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = 'u';
    t['\b'] = 'b';
    t['\t'] = 't';
    t['\n'] = 'n';
    t['\f'] = 'f';
    t['\r'] = 'r';
    t['"'] = '"';
    t['\\'] = '\\';
    return t;
}();

// True when some byte of the 8-byte word is below 0x20, a quotation mark or a backslash.
inline bool word_needs_escape(std::uint64_t w) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    auto has_zero = [](std::uint64_t x) { return (x - ones) & ~x & high; };
    std::uint64_t below = (w - ones * 0x20) & ~w & high;
    return (below | has_zero(w ^ (ones * '"')) | has_zero(w ^ (ones * '\\'))) != 0;
}

}  // namespace

void append_escaped(std::string& out, std::string_view text) {
    out.reserve(out.size() + text.size() + 2);
    out.push_back('"');
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            if (!word_needs_escape(w)) {
                p += 8;
                continue;
            }
        }
        // Byte by byte through this word (or the tail).
        const char* stop = end - p >= 8 ? p + 8 : end;
        for (; p < stop; ++p) {
            char e = kEscape[static_cast<unsigned char>(*p)];
            if (e == 0) continue;
            out.append(run, p);
            if (e == 'u') {
                static constexpr char hex[] = "0123456789abcdef";
                auto c = static_cast<unsigned char>(*p);
                char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                out.append(esc, 6);
            } else {
                char esc[2] = {'\\', e};
                out.append(esc, 2);
            }
            run = p + 1;
        }
    }
    out.append(run, end);
    out.push_back('"');
}

void Writer::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (first_.back())
            first_.back() = false;
        else
            out_.push_back(',');
    }
}

Writer& Writer::begin_object() {
    before_value();
    out_.push_back('{');
    first_.push_back(true);
    return *this;
}

Writer& Writer::end_object() {
    out_.push_back('}');
    if (!first_.empty()) first_.pop_back();
    return *this;
}

Writer& Writer::begin_array() {
    before_value();
    out_.push_back('[');
    first_.push_back(true);
    return *this;
}

Writer& Writer::end_array() {
    out_.push_back(']');
    if (!first_.empty()) first_.pop_back();
    return *this;
}

Writer& Writer::key(std::string_view name) {
    before_value();
    append_escaped(out_, name);
    out_.push_back(':');
    after_key_ = true;
    return *this;
}

Writer& Writer::string(std::string_view text) {
    before_value();
    append_escaped(out_, text);
    return *this;
}

Writer& Writer::integer(std::int64_t v) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
    return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t v) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
    return *this;
}

Writer& Writer::floating(double v) {
    before_value();
    // NaN and infinities have no JSON form; null is the only honest stand-in.
    if (!append_double(out_, v)) out_.append("null");
    return *this;
}

Writer& Writer::boolean(bool v) {
    before_value();
    out_.append(v ? "true" : "false");
    return *this;
}

Writer& Writer::null() {
    before_value();
    out_.append("null");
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
    std::visit(Visit{*this}, v.data);
    return *this;
}

Writer& Writer::raw(std::string_view json) {
    before_value();
    out_.append(json);
    return *this;
}

std::string to_json(const Value& v) {
    Writer w;
    w.value(v);
    return w.take();
}

}  // namespace tyvo::json
