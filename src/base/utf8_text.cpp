#include "base/utf8_text.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tyvo::utf8 {
namespace {

// Decodes one well-formed sequence at `pos`. Returns its length, or 0 when the bytes there
// do not start a well-formed sequence; `bad_len` then receives the length of the maximal
// ill-formed subpart (at least 1) so that callers can replace it as a whole.
std::size_t decode(std::string_view s, std::size_t pos, char32_t& cp, std::size_t& bad_len) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    const std::size_t left = s.size() - pos;
    const unsigned char b0 = p[0];
    bad_len = 1;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;       // no overlong forms
        else if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        else if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < need; ++i) {
        if (i >= left) {
            bad_len = i;
            return 0;
        }
        const unsigned char b = p[i];
        const unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
        if (b < l || b > h) {
            bad_len = i;
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    return need;
}

// End of the ASCII run that starts at `pos`.
std::size_t skip_ascii(std::string_view s, std::size_t pos) {
#if defined(__SSE2__)
    while (s.size() - pos >= 16) {
        const int high = _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + pos)));
        if (high != 0) return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        pos += 16;
    }
#endif
    while (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) ++pos;
    return pos;
}

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the well-formed sequence at `pos` (not ASCII), or 0. Text in other scripts
// than Latin has these all the time, so they are checked here without decoding.
std::size_t sequence_length(std::string_view s, std::size_t pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    const std::size_t left = s.size() - pos;
    const unsigned char b0 = p[0];
    if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && continuation(p[1]) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3) return 0;
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        return p[1] >= lo && p[1] <= hi && continuation(p[2]) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4) return 0;
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return p[1] >= lo && p[1] <= hi && continuation(p[2]) && continuation(p[3]) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::size_t valid_prefix(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // Plain ASCII runs are the common case; they are checked 16 bytes at a time.
        pos = skip_ascii(bytes, pos);
        if (pos == bytes.size()) break;
        const std::size_t n = sequence_length(bytes, pos);
        if (n == 0) return pos;
        pos += n;
    }
    return bytes.size();
}

std::string to_lossy(std::string_view bytes) {
    // Reply bodies can be large and are almost always valid: copy the valid prefix at once.
    std::size_t pos = valid_prefix(bytes);
    std::string out(bytes.substr(0, pos));
    if (pos == bytes.size()) return out;
    out.reserve(bytes.size() + 2);
    while (pos < bytes.size()) {
        char32_t cp;
        std::size_t bad;
        std::size_t n = decode(bytes, pos, cp, bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            pos += bad;
        } else {
            out.append(bytes.substr(pos, n));
            pos += n;
        }
    }
    return out;
}

bool is_white_space(char32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

bool is_blank(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t cp;
        std::size_t bad;
        std::size_t n = decode(text, pos, cp, bad);
        if (n == 0 || !is_white_space(cp)) return false;
        pos += n;
    }
    return true;
}

}  // namespace tyvo::utf8
