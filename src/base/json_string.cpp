#include "base/json_string.hpp"

#include <algorithm>

namespace tyvo::json_string {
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

// Copies the plain run at the start of [p, end) to d, scanning and copying in one pass;
// returns where the run ends. d must have room for end - p bytes.
const char* copy_plain(const char* p, const char* end, char*& d) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (stop_mask(v) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
        p += 16;
        d += 16;
    }
#endif
    while (p < end && !kStop[static_cast<unsigned char>(*p)]) *d++ = *p++;
    return p;
}

// Appends the plain case in one pass; returns how much of `text` is left (it starts at
// a byte to escape). `extra` bytes of room are kept after the run (the closing quote).
std::size_t append_plain(std::string& out, std::string_view text, std::size_t extra, char open) {
    const char* p = text.data();
    const char* end = p + text.size();
    const std::size_t lead = open ? 1 : 0;
    // Grow geometrically: an exact reserve per string would copy the whole output every time.
    std::size_t need = out.size() + lead + text.size() + extra;
    if (need > out.capacity()) out.reserve(std::max(need, out.capacity() * 2));
    out.resize_and_overwrite(need, [&](char* buf, std::size_t n) {
        char* d = buf + n - text.size() - extra - lead;
        if (open) *d++ = open;
        p = copy_plain(p, end, d);
        return static_cast<std::size_t>(d - buf);
    });
    return static_cast<std::size_t>(end - p);
}

void append_escapes(std::string& out, const char* p, const char* end) {
    while (p < end) {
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
        const char* q = scan_plain(p, end);
        out.append(p, q);
        p = q;
    }
}

}  // namespace

void append_quoted(std::string& out, std::string_view text) {
    std::size_t left = append_plain(out, text, 1, '"');
    append_escapes(out, text.data() + text.size() - left, text.data() + text.size());
    out.push_back('"');
}

void append_escaped_run(std::string& out, std::string_view text) {
    std::size_t left = append_plain(out, text, 0, 0);
    append_escapes(out, text.data() + text.size() - left, text.data() + text.size());
}

}  // namespace tyvo::json_string
