#pragma once
// JSON string text: the fast scan over its plain runs (used when reading) and quoting
// (used by every JSON writer, including the output envelopes of this layer). Only the
// quotation mark, the backslash and control characters are escaped; every other byte,
// non-ASCII included, is copied unchanged.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tyvo::json_string {

// True for the bytes that end a plain run: '"', '\\' and the controls 0x00-0x1F.
inline constexpr auto kStop = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = true;
    t['"'] = true;
    t['\\'] = true;
    return t;
}();

#if defined(__SSE2__)
// One bit per byte of `v` that ends a plain run.
inline int stop_mask(__m128i v) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i max_control = _mm_set1_epi8(0x1F);
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash));
    hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_max_epu8(v, max_control), max_control));
    return _mm_movemask_epi8(hit);
}
#endif

// First byte in [p, end) that ends a plain run, or end.
inline const char* scan_plain(const char* p, const char* end) {
#if defined(__SSE2__)
    while (end - p >= 16) {
        int mask = stop_mask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p < end && !kStop[static_cast<unsigned char>(*p)]) ++p;
    return p;
}

// Appends `text` as a quoted, escaped JSON string.
void append_quoted(std::string& out, std::string_view text);

// Appends the escaped form of `text` without quotation marks; a long text may be
// escaped in slices, as no escape spans two bytes of the input.
void append_escaped_run(std::string& out, std::string_view text);

}  // namespace tyvo::json_string
