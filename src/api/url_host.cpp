// Host parsing: IPv6, IPv4 (with its hex, octal and short forms), opaque hosts of
// non-special schemes, and domains with a compact IDNA mapping and Punycode.
#include "api/url_host.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tyvo::url::detail {

namespace {

// hex_value assumes its byte is a hex digit; every caller in this file checks is_hex first.
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hex_value(unsigned char c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

std::unexpected<UrlError> fail(std::string message) { return std::unexpected(UrlError{std::move(message)}); }

// ---- percent-encode sets ------------------------------------------------

constexpr std::string_view kFragmentExtra = " \"<>`";
// In in_encode_set, Query, Path, Userinfo, Component and Form each add their bytes to the previous
// set's bytes. SpecialQuery adds "'" to Query, and Fragment stands alone.
constexpr std::string_view kQueryExtra = " \"#<>";
constexpr std::string_view kPathExtra = "?^`{}";
constexpr std::string_view kUserinfoExtra = "/:;=@[\\]|";
constexpr std::string_view kComponentExtra = "$%&+,";
constexpr std::string_view kFormExtra = "!'()~";

bool contains(std::string_view set, unsigned char c) { return set.find(static_cast<char>(c)) != std::string_view::npos; }

// ---- IPv4 ---------------------------------------------------------------

constexpr std::uint64_t kNumberCap = std::uint64_t{1} << 40;  // anything this large is out of range anyway

// An IPv4 number: decimal, 0x-prefixed hex or 0-prefixed octal. Values are
// capped so that long digit strings cannot overflow.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view s) {
    // Examples: "0x" alone is 0, "010" is octal 8, "0" is decimal 0, and "09" fails because 9 is
    // not an octal digit.
    if (s.empty()) return std::nullopt;
    unsigned radix = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        radix = 16;
    } else if (s.size() >= 2 && s[0] == '0') {
        s.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (unsigned char c : s) {
        unsigned digit = 0;
        if (radix == 16 && is_hex(c)) {
            digit = static_cast<unsigned>(hex_value(c));
        } else if (radix == 10 && is_digit(c)) {
            digit = c - '0';
        } else if (radix == 8 && c >= '0' && c <= '7') {
            digit = c - '0';
        } else {
            return std::nullopt;
        }
        value = value * radix + digit;
        // Capping after every digit keeps value * 16 + digit far below 2^64. Every capped value
        // still exceeds the 2^32 limit that parse_ipv4 enforces, so it is still rejected.
        if (value > kNumberCap) value = kNumberCap;
    }
    return value;
}

// Always returns at least one part: "" gives {""}, "a..b" gives {"a", "", "b"} and "a." gives
// {"a", ""}.
std::vector<std::string_view> split_dots(std::string_view s) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

// One trailing dot is ignored; then the last label counts if it is all digits or a valid hex or
// octal number. "1.2.3.4." and "a.0x1f" count, so the latter then fails as IPv4, while
// "example.com" does not count.
bool ends_in_a_number(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty()) {
        if (parts.size() == 1) return false;
        parts.pop_back();
    }
    std::string_view last = parts.back();
    if (!last.empty()) {
        bool all_digits = true;
        for (unsigned char c : last) all_digits = all_digits && is_digit(c);
        if (all_digits) return true;
    }
    return parse_ipv4_number(last).has_value();
}

// A label that is empty (other than one trailing label) or not numeric fails here.
std::expected<std::uint32_t, UrlError> parse_ipv4(std::string_view s) {
    auto parts = split_dots(s);
    if (parts.back().empty() && parts.size() > 1) parts.pop_back();
    if (parts.size() > 4) return fail("invalid IPv4 address: too many parts");
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto n = parse_ipv4_number(part);
        if (!n) return fail("invalid IPv4 address");
        numbers.push_back(*n);
    }
    // Every number but the last must fit in one byte; the last fills all the remaining bytes, so
    // "1.2" means 1.0.0.2.
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255) return fail("invalid IPv4 address: part out of range");
    }
    // With n numbers the last may use 5 - n bytes: the limit is 2^24 for two numbers and 2^32 for
    // one. Example "0x7f.1": 127 is shifted left by 24 and 1 is added, giving 127.0.0.1.
    std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return fail("invalid IPv4 address: out of range");
    std::uint64_t ipv4 = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) ipv4 += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(ipv4);
}

std::string serialize_ipv4(std::uint32_t a) {
    return std::to_string(a >> 24) + '.' + std::to_string((a >> 16) & 0xFF) + '.' +
           std::to_string((a >> 8) & 0xFF) + '.' + std::to_string(a & 0xFF);
}

// ---- IPv6 ---------------------------------------------------------------

std::expected<std::array<std::uint16_t, 8>, UrlError> parse_ipv6(std::string_view in) {
    // Reads the text between the brackets into eight 16-bit pieces. `compress` records where "::"
    // stood, and the pieces read after it are moved to the end once parsing finishes.
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
    const auto bad = [] { return fail("invalid IPv6 address"); };

    // A leading ":" must be the start of "::"; a single ":" at the start fails.
    if (at(p) == ':') {
        if (at(p + 1) != ':') return bad();
        p += 2;
        ++piece;
        compress = piece;
    }
    while (at(p) != -1) {
        if (piece == 8) return bad();
        if (at(p) == ':') {
            if (compress) return bad();
            ++p;
            ++piece;
            compress = piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // At most four hex digits form a piece. A fifth digit leaves the pointer on a hex digit,
        // which fails below.
        while (length < 4 && at(p) != -1 && is_hex(static_cast<unsigned char>(at(p)))) {
            value = value * 16 + static_cast<unsigned>(hex_value(static_cast<unsigned char>(at(p))));
            ++p;
            ++length;
        }
        // A "." means the digits just read were the first IPv4 number. The pointer rewinds over
        // them, and the dotted part fills two pieces, which requires piece <= 6.
        if (at(p) == '.') {
            if (length == 0) return bad();
            p -= length;
            if (piece > 6) return bad();
            int numbers_seen = 0;
            while (at(p) != -1) {
                std::optional<unsigned> v4;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return bad();
                    }
                }
                if (at(p) == -1 || !is_digit(static_cast<unsigned char>(at(p)))) return bad();
                while (at(p) != -1 && is_digit(static_cast<unsigned char>(at(p)))) {
                    unsigned number = static_cast<unsigned>(at(p) - '0');
                    if (!v4) {
                        v4 = number;
                    } else if (*v4 == 0) {
                        return bad();
                    } else {
                        *v4 = *v4 * 10 + number;
                    }
                    if (*v4 > 255) return bad();
                    ++p;
                }
                // Each number is one byte: the first and third become a piece's high byte, the
                // second and fourth its low byte.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *v4);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return bad();
            break;
        }
        // A trailing single ":" fails, because nothing follows it.
        if (at(p) == ':') {
            ++p;
            if (at(p) == -1) return bad();
        } else if (at(p) != -1) {
            return bad();
        }
        address[piece] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    // Example "::1": the 1 lands in piece 1 and is swapped into piece 7, leaving pieces 0 to 6
    // zero. Without "::", exactly eight pieces are required.
    if (compress) {
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return bad();
    }
    return address;
}

// Example: {0,0,0,0,0,0,0,1} gives "::1" and {1,0,0,0,0,0,0,2} gives "1::2". A lone zero piece is
// written as "0", because `best` starts at 1.
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
    // Compress the first longest run of two or more zero pieces.
    std::optional<std::size_t> compress;
    std::size_t best = 1;
    for (std::size_t i = 0; i < 8;) {
        if (a[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && a[j] == 0) ++j;
        if (j - i > best) {
            best = j - i;
            compress = i;
        }
        i = j;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // ignore0 skips the zeros of the compressed run; the first non-zero piece after the run stops
    // the skipping.
    bool ignore0 = false;
    for (std::size_t i = 0; i < 8; ++i) {
        if (ignore0 && a[i] == 0) continue;
        ignore0 = false;
        if (compress && *compress == i) {
            // At index 0 the run needs both colons; elsewhere the previous piece has already
            // written one.
            out += (i == 0) ? "::" : ":";
            ignore0 = true;
            continue;
        }
        std::string piece;
        std::uint16_t v = a[i];
        // Writes lower-case hex without leading zeros; the do-loop still writes "0" for a zero
        // piece.
        do {
            piece.insert(piece.begin(), kHex[v & 0xF]);
            v = static_cast<std::uint16_t>(v >> 4);
        } while (v != 0);
        out += piece;
        if (i != 7) out += ':';
    }
    return out;
}

// ---- code points ----------------------------------------------------------

// UTF-8 decoding without BOM handling: every ill-formed sequence becomes U+FFFD.
std::u32string utf8_decode(std::string_view s) {
    std::u32string out;
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out += static_cast<char32_t>(b0);
            ++i;
            continue;
        }
        std::size_t need = 0;
        char32_t cp = 0;
        // lo and hi narrow only the first continuation byte. This rejects overlong forms (E0
        // 80..9F, F0 80..8F), surrogates (ED A0..BF) and values above U+10FFFF (F4 90..BF).
        unsigned char lo = 0x80, hi = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            need = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            need = 2;
            cp = b0 & 0x0F;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            need = 3;
            cp = b0 & 0x07;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            out += U'\uFFFD';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool ok = true;
        for (std::size_t k = 0; k < need; ++k, ++j) {
            if (j >= s.size()) {
                ok = false;
                break;
            }
            unsigned char b = static_cast<unsigned char>(s[j]);
            if (b < lo || b > hi) {
                ok = false;
                break;
            }
            lo = 0x80;
            hi = 0xBF;
            cp = (cp << 6) | (b & 0x3F);
        }
        out += ok ? cp : U'\uFFFD';
        // After a bad continuation, j still points at that byte, so it is decoded again as a new
        // lead: "\xE2\x82A" gives U+FFFD and then "A".
        i = j;
    }
    return out;
}

// Only "%" followed by two hex digits is decoded; "%4" and "%zz" stay as typed. Example: "%41b"
// gives "Ab".
std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '%' && i + 2 < s.size() && is_hex(static_cast<unsigned char>(s[i + 1])) &&
            is_hex(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(hex_value(static_cast<unsigned char>(s[i + 1])) * 16 +
                                     hex_value(static_cast<unsigned char>(s[i + 2])));
            i += 2;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ---- IDNA -----------------------------------------------------------------
// A compact subset of the UTS #46 mapping (non-transitional): ASCII, Latin-1,
// Latin Extended-A, basic Greek and Cyrillic case folding, full-width forms,
// mathematical letters and digits, the ideographic full stops, ignored
// code points and the disallowed ranges that matter most. Other code points
// pass unchanged and NFC normalisation is not applied.

bool in_range(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

bool is_ignored(char32_t c) {
    return c == 0x00AD || c == 0x034F || in_range(c, 0x180B, 0x180D) || c == 0x180F || c == 0x200B ||
           c == 0x2060 || c == 0x2064 || in_range(c, 0xFE00, 0xFE0F) || c == 0xFEFF ||
           in_range(c, 0x1BCA0, 0x1BCA3) || in_range(c, 0xE0100, 0xE01EF);
}

// A domain holding any of these fails. The check comes before the mappings below, so a disallowed
// input is never mapped to something else.
bool is_disallowed(char32_t c) {
    return in_range(c, 0x0080, 0x009F) || c == 0x1806 || in_range(c, 0x200E, 0x200F) ||
           in_range(c, 0x2028, 0x202E) || in_range(c, 0x2061, 0x2063) || in_range(c, 0x2066, 0x206F) ||
           in_range(c, 0xD800, 0xDFFF) || in_range(c, 0xE000, 0xF8FF) || in_range(c, 0xFDD0, 0xFDEF) ||
           (c & 0xFFFE) == 0xFFFE || in_range(c, 0xFFF9, 0xFFFD) || in_range(c, 0xE0000, 0xE00FF) ||
           in_range(c, 0xF0000, 0x10FFFF) || c > 0x10FFFF;
}

// These map to U+0020, which is_forbidden_domain later rejects, so a domain containing them fails
// after mapping.
bool is_space_like(char32_t c) {
    return c == 0x00A0 || in_range(c, 0x2000, 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Unassigned code points inside the mathematical alphanumeric letters block.
bool is_math_letter_hole(char32_t c) {
    static constexpr char32_t kHoles[] = {0x1D455, 0x1D49D, 0x1D4A0, 0x1D4A1, 0x1D4A3, 0x1D4A4, 0x1D4A7, 0x1D4A8,
                                          0x1D4AD, 0x1D4BA, 0x1D4BC, 0x1D4C4, 0x1D506, 0x1D50B, 0x1D50C, 0x1D515,
                                          0x1D51D, 0x1D53A, 0x1D53F, 0x1D545, 0x1D547, 0x1D548, 0x1D549, 0x1D551};
    for (char32_t h : kHoles) {
        if (c == h) return true;
    }
    return false;
}

// Maps one code point onto `out`; false when it is disallowed.
bool map_code_point(char32_t c, std::u32string& out) {
    // ASCII is only lower-cased here, and "." passes through, so domain_to_ascii can split labels
    // after mapping.
    if (c < 0x80) {
        out += (c >= 'A' && c <= 'Z') ? c + 0x20 : c;
        return true;
    }
    if (is_ignored(c)) return true;
    if (is_disallowed(c)) return false;
    if (is_space_like(c)) {
        out += U' ';
        return true;
    }
    if (c == 0x3002 || c == 0xFF0E || c == 0xFF61) {
        out += U'.';
        return true;
    }
    // Full-width ASCII forms move down by 0xFEE0 and are mapped again, so U+FF21 ends as "a".
    if (in_range(c, 0xFF01, 0xFF5E)) return map_code_point(c - 0xFEE0, out);
    // Latin-1
    if ((in_range(c, 0x00C0, 0x00DE) && c != 0x00D7)) {
        out += c + 0x20;
        return true;
    }
    switch (c) {
        case 0x00AA: out += U'a'; return true;
        case 0x00BA: out += U'o'; return true;
        case 0x00B2: out += U'2'; return true;
        case 0x00B3: out += U'3'; return true;
        case 0x00B9: out += U'1'; return true;
        case 0x00B5: out += char32_t{0x03BC}; return true;
        // Latin Extended-A specials
        case 0x0130: out += U"i\u0307"; return true;
        case 0x0132: case 0x0133: out += U"ij"; return true;
        case 0x013F: case 0x0140: out += U"l\u00B7"; return true;
        case 0x0149: out += U"\u02BCn"; return true;
        case 0x0178: out += char32_t{0x00FF}; return true;
        case 0x017F: out += U's'; return true;
        // Greek accented capitals
        case 0x0386: out += char32_t{0x03AC}; return true;
        case 0x038C: out += char32_t{0x03CC}; return true;
        default: break;
    }
    // In these Latin Extended-A runs the capital is the even code point and its lower case the
    // next one, so U+0100 maps to U+0101.
    if (in_range(c, 0x0100, 0x0137) || in_range(c, 0x014A, 0x0177)) {
        out += (c % 2 == 0) ? c + 1 : c;
        return true;
    }
    // Here the pairing is shifted by one: the odd code point is the capital, so U+0139 maps to
    // U+013A.
    if (in_range(c, 0x0139, 0x0148) || in_range(c, 0x0179, 0x017E)) {
        out += (c % 2 == 1) ? c + 1 : c;
        return true;
    }
    if (in_range(c, 0x0388, 0x038A)) {
        out += c + 0x25;
        return true;
    }
    if (in_range(c, 0x038E, 0x038F)) {
        out += c + 0x3F;
        return true;
    }
    if (in_range(c, 0x0391, 0x03A9)) {
        // U+03A2 lies inside the capital range but is unassigned, so it is rejected.
        if (c == 0x03A2) return false;
        out += c + 0x20;
        return true;
    }
    if (in_range(c, 0x0400, 0x040F)) {
        out += c + 0x50;
        return true;
    }
    if (in_range(c, 0x0410, 0x042F)) {
        out += c + 0x20;
        return true;
    }
    // The block repeats 52-letter alphabets (26 capitals, then 26 small letters), one per style,
    // so the offset modulo 52 and then 26 picks the letter. U+1D41A has offset 26 and maps to "a";
    // the holes fail.
    if (in_range(c, 0x1D400, 0x1D6A3)) {
        if (is_math_letter_hole(c)) return false;
        out += U'a' + (c - 0x1D400) % 52 % 26;
        return true;
    }
    // Five runs of ten digits, so U+1D7CF maps to "1".
    if (in_range(c, 0x1D7CE, 0x1D7FF)) {
        out += U'0' + (c - 0x1D7CE) % 10;
        return true;
    }
    // Everything else, including scripts with no folding here, passes unchanged.
    out += c;
    return true;
}

// Used only to reject a label whose first code point is one of these.
bool is_combining_mark(char32_t c) {
    return in_range(c, 0x0300, 0x036F) || in_range(c, 0x0483, 0x0489) || in_range(c, 0x0591, 0x05BD) ||
           in_range(c, 0x0610, 0x061A) || in_range(c, 0x064B, 0x065F) || in_range(c, 0x1AB0, 0x1AFF) ||
           in_range(c, 0x1DC0, 0x1DFF) || in_range(c, 0x20D0, 0x20FF) || in_range(c, 0xFE20, 0xFE2F);
}

// U+200C and U+200D are accepted only directly after one of these code points.
bool is_virama(char32_t c) {
    static constexpr char32_t kViramas[] = {0x094D, 0x09CD, 0x0A4D, 0x0ACD, 0x0B4D, 0x0BCD, 0x0C4D, 0x0CCD,
                                            0x0D3B, 0x0D3C, 0x0D4D, 0x0DCA, 0x0E3A, 0x0EBA, 0x0F84, 0x1039,
                                            0x103A, 0x1714, 0x1734, 0x17D2, 0x1A60, 0x1B44, 0x1BAA, 0x1BAB,
                                            0x1BF2, 0x1BF3, 0x2D7F, 0xA806, 0xA8C4, 0xA953, 0xA9C0, 0xAAF6,
                                            0xABED};
    for (char32_t v : kViramas) {
        if (c == v) return true;
    }
    return false;
}

// ---- Punycode (RFC 3492) ------------------------------------------------

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 128;
constexpr std::uint64_t kMaxInt = 0xFFFFFFFFu;

// The first adaptation divides delta by kDamp and later ones by 2. The loop then counts the kBase
// steps needed to bring delta to 455 or below.
std::uint32_t adapt(std::uint64_t delta, std::uint64_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return static_cast<std::uint32_t>(k + (kBase - kTMin + 1) * delta / (delta + kSkew));
}

// 0 to 25 give "a" to "z"; 26 to 35 give "0" to "9".
char encode_digit(std::uint64_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// Clamps k - bias to the range kTMin to kTMax, that is 1 to 26.
std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) return kTMin;
    if (k >= bias + kTMax) return kTMax;
    return k - bias;
}

// Example: "bücher" gives "bcher-kva": the basic letters come first, then "-", then digits that
// encode where "ü" is inserted. Returns nullopt once delta would pass 2^32 - 1.
std::optional<std::string> punycode_encode(const std::u32string& input) {
    std::string out;
    for (char32_t c : input) {
        if (c < 0x80) out += static_cast<char>(c);
    }
    const std::uint64_t b = out.size();
    std::uint64_t h = b;
    if (b > 0) out += '-';
    std::uint64_t n = kInitialN, delta = 0;
    std::uint32_t bias = kInitialBias;
    while (h < input.size()) {
        // m becomes the smallest code point not yet encoded; one exists, because h < input.size().
        std::uint64_t m = kMaxInt + 1;
        for (char32_t c : input) {
            if (c >= n && c < m) m = c;
        }
        // Checking before multiplying keeps delta within kMaxInt.
        if ((m - n) > (kMaxInt - delta) / (h + 1)) return std::nullopt;
        delta += (m - n) * (h + 1);
        n = m;
        for (char32_t c : input) {
            if (c < n && ++delta > kMaxInt) return std::nullopt;
            if (c == n) {
                std::uint64_t q = delta;
                for (std::uint32_t k = kBase;; k += kBase) {
                    std::uint32_t t = threshold(k, bias);
                    if (q < t) break;
                    out += encode_digit(t + (q - t) % (kBase - t));
                    q = (q - t) / (kBase - t);
                }
                out += encode_digit(q);
                // The first adaptation after the basic code points (h == b) uses the damped form.
                bias = adapt(delta, h + 1, h == b);
                delta = 0;
                ++h;
            }
        }
        ++delta;
        ++n;
    }
    return out;
}

// Splits at the last "-": the bytes before it are copied as code points, and the rest are read as
// variable-length integers with case-insensitive digits. Overflow, an unfinished integer, or a
// code point below U+0080, above U+10FFFF or among the surrogates gives nullopt.
std::optional<std::u32string> punycode_decode(std::string_view in) {
    std::u32string out;
    std::size_t start = 0;
    if (auto dash = in.rfind('-'); dash != std::string_view::npos) {
        for (std::size_t i = 0; i < dash; ++i) out += static_cast<char32_t>(static_cast<unsigned char>(in[i]));
        start = dash + 1;
    }
    std::uint64_t n = kInitialN, i = 0;
    std::uint32_t bias = kInitialBias;
    std::size_t pos = start;
    while (pos < in.size()) {
        std::uint64_t old_i = i, w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (pos >= in.size()) return std::nullopt;
            unsigned char c = static_cast<unsigned char>(in[pos++]);
            std::uint64_t digit;
            if (c >= 'a' && c <= 'z') {
                digit = c - 'a';
            } else if (c >= 'A' && c <= 'Z') {
                digit = c - 'A';
            } else if (is_digit(c)) {
                digit = c - '0' + 26;
            } else {
                return std::nullopt;
            }
            if (digit > (kMaxInt - i) / w) return std::nullopt;
            i += digit * w;
            std::uint32_t t = threshold(k, bias);
            if (digit < t) break;
            if (w > kMaxInt / (kBase - t)) return std::nullopt;
            w *= kBase - t;
        }
        // Each integer i encodes both the code point increase (i / len) and the insertion position
        // (i % len) in the output once it has grown by one.
        std::uint64_t len = out.size() + 1;
        bias = adapt(i - old_i, len, old_i == 0);
        if (i / len > kMaxInt - n) return std::nullopt;
        n += i / len;
        i %= len;
        if (n < 0x80 || n > 0x10FFFF || in_range(static_cast<char32_t>(n), 0xD800, 0xDFFF)) return std::nullopt;
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
        ++i;
    }
    return out;
}

bool starts_with_xn(std::u32string_view label) {
    return label.size() >= 4 && label[0] == U'x' && label[1] == U'n' && label[2] == U'-' && label[3] == U'-';
}

// A decoded "xn--" label must hold only code points that map to themselves,
// and at least one that is not ASCII.
bool is_valid_decoded_label(const std::u32string& label) {
    // "xn--" with nothing after it decodes to an empty label, which fails because it has no
    // non-ASCII code point.
    bool any_non_ascii = false;
    for (char32_t c : label) {
        std::u32string mapped;
        if (!map_code_point(c, mapped) || mapped.size() != 1 || mapped[0] != c) return false;
        any_non_ascii = any_non_ascii || c >= 0x80;
    }
    return any_non_ascii;
}

// Non-ASCII names are mapped as a whole, split on ".", and each non-ASCII label is converted with
// Punycode. Example: "Bücher.example" maps to "bücher.example" and gives "xn--bcher-kva.example".
std::expected<std::string, UrlError> domain_to_ascii(std::string_view bytes) {
    const auto domain = utf8_decode(bytes);
    bool ascii = true;
    for (char32_t c : domain) ascii = ascii && c < 0x80;
    std::string result;
    if (ascii) {
        // ASCII names are only lower-cased; their labels are not checked as IDNA.
        for (char32_t c : domain) {
            result += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 0x20 : c);
        }
    } else {
        std::u32string mapped;
        for (char32_t c : domain) {
            if (!map_code_point(c, mapped)) return fail("invalid international domain name");
        }
        std::size_t start = 0;
        while (true) {
            std::size_t dot = mapped.find(U'.', start);
            std::u32string_view label(mapped.data() + start,
                                      (dot == std::u32string::npos ? mapped.size() : dot) - start);
            bool label_ascii = true;
            for (char32_t c : label) label_ascii = label_ascii && c < 0x80;
            // An "xn--" label is checked by decoding it, but is kept as written, already
            // lower-cased by the mapping.
            if (starts_with_xn(label)) {
                if (!label_ascii) return fail("invalid international domain name");
                std::string text(label.begin(), label.end());
                auto decoded = punycode_decode(std::string_view(text).substr(4));
                if (!decoded || !is_valid_decoded_label(*decoded)) return fail("invalid international domain name");
                result += text;
            } else if (label_ascii) {
                result.append(label.begin(), label.end());
            } else {
                if (is_combining_mark(label.front())) return fail("invalid international domain name");
                for (std::size_t i = 0; i < label.size(); ++i) {
                    // U+200C or U+200D is accepted only directly after a virama; at position 0 it
                    // always fails.
                    if ((label[i] == 0x200C || label[i] == 0x200D) && (i == 0 || !is_virama(label[i - 1]))) {
                        return fail("invalid international domain name");
                    }
                }
                auto encoded = punycode_encode(std::u32string(label));
                if (!encoded) return fail("invalid international domain name");
                result += "xn--" + *encoded;
            }
            if (dot == std::u32string::npos) break;
            result += '.';
            start = dot + 1;
        }
    }
    // Example: an input made only of ignored code points maps to nothing and fails here.
    if (result.empty()) return fail("empty host");
    return result;
}

// parse_host checks these bytes on the raw input of opaque hosts and, through is_forbidden_domain,
// on the ASCII result of domains.
bool is_forbidden_host(unsigned char c) {
    switch (c) {
        case 0x00: case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':': case '<':
        case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

// Adds the C0 controls, "%" and DEL. A "%" still present after percent_decode, or a space produced
// by mapping, makes the domain fail.
bool is_forbidden_domain(unsigned char c) { return is_forbidden_host(c) || c <= 0x1F || c == '%' || c == 0x7F; }

}  // namespace

// Bytes below 0x20 or above 0x7E are encoded in every set, so each byte of a non-ASCII UTF-8
// sequence gets its own %XX.
bool in_encode_set(unsigned char c, EncodeSet set) {
    if (c < 0x20 || c > 0x7E) return true;
    switch (set) {
        case EncodeSet::C0Control:
            return false;
        case EncodeSet::Fragment:
            return contains(kFragmentExtra, c);
        case EncodeSet::Query:
            return contains(kQueryExtra, c);
        case EncodeSet::SpecialQuery:
            return contains(kQueryExtra, c) || c == '\'';
        case EncodeSet::Path:
            return contains(kQueryExtra, c) || contains(kPathExtra, c);
        case EncodeSet::Userinfo:
            return contains(kQueryExtra, c) || contains(kPathExtra, c) || contains(kUserinfoExtra, c);
        case EncodeSet::Component:
            return contains(kQueryExtra, c) || contains(kPathExtra, c) || contains(kUserinfoExtra, c) ||
                   contains(kComponentExtra, c);
        case EncodeSet::Form:
            return contains(kQueryExtra, c) || contains(kPathExtra, c) || contains(kUserinfoExtra, c) ||
                   contains(kComponentExtra, c) || contains(kFormExtra, c);
    }
    return true;
}

// Writes upper-case hex, one escape per byte, so "é" (C3 A9) gives "%C3%A9".
void append_encoded(std::string& out, unsigned char c, EncodeSet set) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    if (in_encode_set(c, set)) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    } else {
        out += static_cast<char>(c);
    }
}

// Brackets select IPv6, and non-special schemes get an opaque host. Special schemes go through
// percent-decoding, IDNA, the forbidden-byte check and finally IPv4 detection.
std::expected<Host, UrlError> parse_host(std::string_view input, bool not_special) {
    if (!input.empty() && input.front() == '[') {
        // "[" alone, or a missing "]", fails before any IPv6 parsing.
        if (input.size() < 2 || input.back() != ']') return fail("invalid IPv6 address");
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::unexpected(address.error());
        std::string bracketed = "[";  // appended, not "[" + ...: g++ 12 warns falsely on that at -O3
        bracketed += serialize_ipv6(*address);
        bracketed += ']';
        return Host{std::move(bracketed), HostKind::Ipv6};
    }
    // Opaque hosts are neither decoded nor lower-cased: forbidden bytes fail, only bytes outside
    // 0x20..0x7E are encoded, and an empty input gives an Empty host.
    if (not_special) {
        std::string out;
        for (unsigned char c : input) {
            if (is_forbidden_host(c)) return fail("invalid host character");
            append_encoded(out, c, EncodeSet::C0Control);
        }
        return Host{out, out.empty() ? HostKind::Empty : HostKind::Opaque};
    }
    // An empty special host fails; file_host_state handles an empty file host itself before it
    // calls here.
    if (input.empty()) return fail("empty host");
    // Percent-decoding comes first, so "%41.com" is read as "a.com" and "%2e" acts as a dot.
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii) return std::unexpected(ascii.error());
    for (unsigned char c : *ascii) {
        if (is_forbidden_domain(c)) return fail("invalid domain character");
    }
    if (ends_in_a_number(*ascii)) {
        auto v4 = parse_ipv4(*ascii);
        if (!v4) return std::unexpected(v4.error());
        return Host{serialize_ipv4(*v4), HostKind::Ipv4};
    }
    return Host{std::move(*ascii), HostKind::Domain};
}

}  // namespace tyvo::url::detail
