/*
 * Unescapes JSON strings piece by piece: find_escape finds each backslash with memchr,
 * unescape_one decodes one escape into at most four bytes, and the header's for_each_piece
 * alternates the plain runs with those decoded escapes. unescaped joins the pieces into one
 * string.
 */
#include "json/escaped_text.hpp"

#include <cstring>

#include "base/utf8_text.hpp"

namespace tyvo::json {
namespace {

unsigned hex4(const char* p) {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        // Setting bit 0x20 lowercases a letter, so 'A' and 'a' both give 10; digits are not
        // checked, as the text was already accepted by a reader.
        v = (v << 4) | static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
}

// Room for one escape's bytes.
struct Bytes {
    char* p;
    std::size_t n = 0;
    void push_back(char c) { p[n++] = c; }
};

}  // namespace

const char* EscapedText::find_escape(const char* p, const char* end) {
    const void* q = std::memchr(p, '\\', static_cast<std::size_t>(end - p));
    return q ? static_cast<const char*>(q) : end;
}

const char* EscapedText::unescape_one(const char* backslash, char (&out)[4], std::size_t& n) {
    const char* p = backslash + 1;
    char c = *p++;
    switch (c) {
    case 'b': c = '\b'; break;
    case 'f': c = '\f'; break;
    case 'n': c = '\n'; break;
    case 'r': c = '\r'; break;
    case 't': c = '\t'; break;
    case 'u': {
        char32_t cp = hex4(p);
        p += 4;
        if (cp >= 0xD800 && cp <= 0xDBFF) {  // a pair, as the reader checked
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4(p + 2) - 0xDC00);
            p += 6;
        }
        Bytes bytes{out};
        append_utf8(bytes, cp);
        n = bytes.n;
        return p;
    }
    default: break;  // '"', '\\' and '/' stand for themselves
    }
    out[0] = c;
    n = 1;
    return p;
}

std::string EscapedText::unescaped() const {
    std::string out;
    out.reserve(raw_.size());
    for_each_piece([&](std::string_view piece) { out.append(piece); });
    return out;
}

}  // namespace tyvo::json
