#include "json/writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "json/float_format.hpp"
#include "json/scan.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

}  // namespace

// Copies the plain run at the start of [p, end) to d, scanning and copying in one pass;
// returns where the run ends. d must have room for end - p bytes.
static const char* copy_plain(const char* p, const char* end, char*& d) {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i max_control = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_max_epu8(v, max_control), max_control));
        if (_mm_movemask_epi8(hit) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
        p += 16;
        d += 16;
    }
#endif
    while (p < end && !detail::kStringStop[static_cast<unsigned char>(*p)]) *d++ = *p++;
    return p;
}

void append_escaped(std::string& out, std::string_view text) {
    const char* p = text.data();
    const char* end = p + text.size();
    // Room for the plain case; grow geometrically, as an exact reserve per string
    // would copy the whole output every time.
    std::size_t need = out.size() + text.size() + 2;
    if (need > out.capacity()) out.reserve(std::max(need, out.capacity() * 2));
    out.resize_and_overwrite(need, [&](char* buf, std::size_t n) {
        char* d = buf + n - text.size() - 2;
        *d++ = '"';
        p = copy_plain(p, end, d);
        if (p == end) *d++ = '"';
        return static_cast<std::size_t>(d - buf);
    });
    if (p == end) return;
    // Escapes from here on.
    for (;;) {
        auto c = static_cast<unsigned char>(*p);
        char e = kEscape[c];
        if (e == 'u') {
            static constexpr char hex[] = "0123456789abcdef";
            char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(esc, 6);
        } else {
            char esc[2] = {'\\', e};
            out.append(esc, 2);
        }
        ++p;
        const char* q = detail::scan_plain(p, end);
        out.append(p, q);
        p = q;
        if (p == end) break;
    }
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
