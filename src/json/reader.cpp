/*
 * Reads JSON text from a byte range, either into a generic Value tree (any) or step by step
 * through calls such as string, number, next_key, colon and finish that callers combine to read
 * their own records. Errors are sticky: the first fail_peek or fail_here records a message and a
 * byte offset, and later failures keep it. error() turns that offset into a line and column.
 * Strings without escapes come back as views into the text; escaped ones are unescaped into
 * scratch_, a caller's string or an arena. Containers pass through enter and leave, and skip_value
 * walks nesting without recursion.
 */
#include "json/reader.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "base/utf8_text.hpp"
#include "json/float_format.hpp"
#include "base/json_string.hpp"

namespace tyvo::json {

namespace {

// Messages reused by several failure paths, so that each one is worded the same wherever it is
// raised.
constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kKeyMustBeString = "key must be a string";
constexpr std::string_view kTrailingComma = "trailing comma";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidEscape = "invalid escape";

using json_string::scan_plain;

// Unescaped bytes written into room made for them beforehand.
struct RoomOut {
    // A bare cursor into memory sized beforehand by escaped_length; nothing here checks the bound,
    // so the room must be reserved first.
    char* p;
    void push_back(char c) { *p++ = c; }
    void append(const char* from, const char* to) {
        const auto n = static_cast<std::size_t>(to - from);
        if (n != 0) std::memcpy(p, from, n);
        p += n;
    }
};

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }

// -1 marks a byte that is not a hex digit, which hex4 turns into an invalid escape.
inline int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `string "..."` as error messages show a found string: quote, backslash, line
// feed, carriage return, tab and NUL get short escapes, other controls \u{..}.
std::string describe_string(std::string_view s) {
    std::string out = "string \"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case 0: out += "\\0"; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += fmt::format("\\u{{{:x}}}", c);
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            // C1 controls U+0080..U+009F
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(s[i + 1]));
            ++i;
        } else {
            // Any other byte, including the rest of a multi-byte UTF-8 sequence, passes through
            // unchanged.
            out.push_back(static_cast<char>(c));
        }
    }
    out.push_back('"');
    return out;
}

}  // namespace

// Names a found number for an invalid-type message. Floats go through append_double so that they
// read as this program writes them, for example floating point `0.5`.
std::string describe_number(const Number& n) {
    switch (n.kind) {
    case Number::Kind::Unsigned: return fmt::format("integer `{}`", n.u);
    case Number::Kind::Signed: return fmt::format("integer `{}`", n.i);
    case Number::Kind::Float: break;
    }
    std::string out = "floating point `";
    append_double(out, n.d);
    out.push_back('`');
    return out;
}

// begin_ is kept apart from p_ so that error() can count lines over everything read so far.
Reader::Reader(std::string_view text, ReadOptions options)
    : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()),
      limit_skipped_(options.limit_skipped_nesting), arena_(options.arena) {}

ReadError Reader::error() const {
    ReadError e;
    e.message = message_;
    std::string_view seen(begin_, error_n_);
    e.line = 1 + static_cast<std::size_t>(std::count(seen.begin(), seen.end(), '\n'));
    auto last = seen.rfind('\n');
    e.column = last == std::string_view::npos ? error_n_ : error_n_ - last - 1;
    return e;
}

// Counts the peeked byte as seen, so the column names that byte in 1-based form (a bad byte at
// offset 0 gives column 1). The count is clamped to the text's length, and only the first failure
// is recorded.
bool Reader::fail_peek(std::string_view message) {
    if (!failed_) {
        failed_ = true;
        message_.assign(message);
        error_n_ = std::min(offset() + 1, static_cast<std::size_t>(end_ - begin_));
    }
    return false;
}

// Used once the offending byte has already been consumed, so the current offset already ends on
// it.
bool Reader::fail_here(std::string_view message) {
    if (!failed_) {
        failed_ = true;
        message_.assign(message);
        error_n_ = offset();
    }
    return false;
}

// --- Strings -------------------------------------------------------------------

// A string from its opening quote: true for one without escapes, which is then read
// whole into `out`; otherwise p_ stands where its plain run ended.
inline bool Reader::plain_string(const char*& start, std::string_view& out) {
    // start is the first content byte. scan_plain stops at the first byte that cannot simply be
    // copied out of the string.
    start = ++p_;  // past the opening quote
    const char* q = scan_plain(p_, end_);
    if (q < end_ && *q == '"') {
        out = std::string_view(start, static_cast<std::size_t>(q - start));
        p_ = q + 1;
        return true;
    }
    // p_ is left where the plain run stopped, so the unescaping path can copy start..p_ and carry
    // on from there.
    p_ = q;
    return false;
}

bool Reader::string(std::string_view& out) {
    const char* start;
    // An escaped string lands in scratch_, so the view it gives lasts only until the next string
    // that is unescaped through this overload.
    if (plain_string(start, out)) return true;
    if (!unescape_rest(start, scratch_)) return false;
    out = scratch_;
    return true;
}

bool Reader::string(std::string& out) {
    const char* start;
    std::string_view plain;
    if (plain_string(start, plain)) {
        out.assign(plain);
        return true;
    }
    return unescape_rest(start, out);
}

bool Reader::kept_string(std::string_view& out) {
    // Gives a view that later reads do not overwrite: plain strings point into the text itself,
    // and escaped ones point into arena memory rather than scratch_.
    const char* start;
    if (plain_string(start, out)) return true;
    if (arena_ == nullptr) return fail_here("a string with escapes has no arena to be unescaped into");
    // Room for the escaped length, the most the string can take; the rest is given back.
    RoomOut room{arena_->allocate(escaped_length(start))};
    char* const first = room.p;
    // Copies the plain run already scanned before decoding the rest.
    room.append(start, p_);
    if (!unescape_tail(room)) return false;
    arena_->shrink_last(room.p);
    out = std::string_view(first, static_cast<std::size_t>(room.p - first));
    return true;
}

namespace {

// Takes unescaped bytes and keeps none: checking escapes without writing them anywhere.
struct Discard {
    void push_back(char) {}
    void append(const char*, const char*) {}
};

}  // namespace

// Gives the string as written, escapes still in place, after checking every escape through
// Discard; this is the form EscapedText expects.
bool Reader::raw_string(std::string_view& out) {
    const char* start;
    if (plain_string(start, out)) return true;
    Discard discard;
    if (!unescape_tail(discard)) return false;
    out = std::string_view(start, static_cast<std::size_t>(p_ - 1 - start));  // without the closing quote
    return true;
}

// The string from `start` (its first byte) with p_ at its first escape, or at whatever
// else ended its plain run, unescaped into `out`. Its room is reserved first, so that it
// neither moves while it grows nor keeps the slack of growing by doubling.
bool Reader::unescape_rest(const char* start, std::string& out) {
    out.clear();
    out.reserve(escaped_length(start));
    out.append(start, p_);
    return unescape_tail(out);
}

// The rest of a string from its first escape (or whatever else ended its plain run).
template <class Out>
bool Reader::unescape_tail(Out& out) {
    for (;;) {
        // Running out before the closing quote is an unterminated string.
        if (p_ == end_) return fail_here(kEofString);
        char c = *p_;
        if (c == '"') {
            ++p_;
            return true;
        }
        ++p_;
        if (c == '\\') {
            if (!escape(out)) return false;
        } else {
            // Any byte other than a quote or a backslash that stopped scan_plain is reported as a
            // control character.
            return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        }
        // After each escape, the next plain run is copied with one append rather than byte by
        // byte.
        const char* q = scan_plain(p_, end_);
        out.append(p_, q);
        p_ = q;
    }
}

// Length of the rest of the string from `from` as written, escapes included: the most
// its unescaped form can take, as unescaping never lengthens a text.
std::size_t Reader::escaped_length(const char* from) const {
    const char* q = from;
    for (;;) {
        q = scan_plain(q, end_);
        if (q == end_ || *q == '"') break;
        // Stepping over the byte after a backslash keeps \" from ending the scan. For a\"b
        // followed by the closing quote, the length is 4. The bound check stops a lone trailing
        // backslash from stepping past end_.
        q += *q == '\\' && q + 1 < end_ ? 2 : 1;  // an escaped byte never closes the string
    }
    return static_cast<std::size_t>(q - from);
}

// Reads exactly four hex digits. It fails at the end of the text or at a non-hex byte, which has
// already been consumed.
bool Reader::hex4(unsigned& cp) {
    cp = 0;
    for (int i = 0; i < 4; ++i) {
        if (p_ == end_) return fail_here(kEofString);
        int h = hex_value(*p_++);
        if (h < 0) return fail_here(kInvalidEscape);
        cp = (cp << 4) | static_cast<unsigned>(h);
    }
    return true;
}

template <class Out>
bool Reader::escape(Out& out) {
    if (p_ == end_) return fail_here(kEofString);
    char c = *p_++;
    switch (c) {
    case '"': out.push_back('"'); return true;
    case '\\': out.push_back('\\'); return true;
    case '/': out.push_back('/'); return true;
    case 'b': out.push_back('\b'); return true;
    case 'f': out.push_back('\f'); return true;
    case 'n': out.push_back('\n'); return true;
    case 'r': out.push_back('\r'); return true;
    case 't': out.push_back('\t'); return true;
    case 'u': break;
    default: return fail_here(kInvalidEscape);
    }
    unsigned cp;
    if (!hex4(cp)) return false;
    // A low surrogate (DC00 to DFFF) cannot start a pair, so it is refused on its own.
    if (cp >= 0xDC00 && cp <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        for (char want : {'\\', 'u'}) {
            if (p_ == end_) return fail_here(kEofString);
            if (*p_++ != want) return fail_here("unexpected end of hex escape");
        }
        unsigned low;
        if (!hex4(low)) return false;
        if (low < 0xDC00 || low > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(out, cp);
    return true;
}

// --- Numbers and literals ----------------------------------------------------------

bool Reader::number(Number& out) {
    // Integers are built in a uint64 by hand. A fraction or exponent, an overflow, or a negative
    // value below int64's range goes to number_float with start, so that from_chars sees the whole
    // text, sign included.
    const char* start = p_;
    bool negative = false;
    if (*p_ == '-') {
        negative = true;
        ++p_;
    }
    if (p_ == end_) return fail_here(kEofValue);
    std::uint64_t value = 0;
    bool overflow = false;
    char c = *p_;
    if (c == '0') {
        ++p_;
        // A leading zero may not be followed by digits: 01 is refused, and the error points at the
        // 1.
        if (p_ < end_ && is_digit(*p_)) return fail_peek(kInvalidNumber);
    } else if (c >= '1' && c <= '9') {
        // Up to 19 digits always fit; check the rest.
        const char* stop = p_ + std::min<std::ptrdiff_t>(19, end_ - p_);
        while (p_ < stop && is_digit(*p_)) value = value * 10 + static_cast<unsigned>(*p_++ - '0');
        while (p_ < end_ && is_digit(*p_)) {
            unsigned d = static_cast<unsigned>(*p_++ - '0');
            // Checks value * 10 + d against the maximum before multiplying. 18446744073709551615
            // still fits, but 18446744073709551616 overflows, and its remaining digits are
            // skipped.
            if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
                overflow = true;
                while (p_ < end_ && is_digit(*p_)) ++p_;
                break;
            }
            value = value * 10 + d;
        }
    } else {
        // Only a '-' followed by a non-digit reaches this point; the byte is consumed so that the
        // error lands on it.
        ++p_;
        return fail_here(kInvalidNumber);
    }
    if (p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return number_float(start, negative, out);
    if (!overflow) {
        if (!negative) {
            out.kind = Number::Kind::Unsigned;
            out.u = value;
            return true;
        }
        // Negatives down to -2^63 fit int64, and 0 - value wraps to the matching two's-complement
        // bits, so 9223372036854775808 becomes INT64_MIN. -0 fails the value != 0 test and reads
        // as the float -0.0.
        if (value != 0 && value <= (std::uint64_t{1} << 63)) {
            out.kind = Number::Kind::Signed;
            out.i = static_cast<std::int64_t>(0 - value);
            return true;
        }
    }
    // Overflowing integers are read as floats: 18446744073709551616 becomes 1.8446744073709552e19.
    return number_float(start, negative, out);
}

bool Reader::number_float(const char* start, bool negative, Number& out) {
    // p_ stands after the integer part.
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        if (p_ == end_) return fail_here(kEofValue);
        // A decimal point needs at least one digit after it, so 1. is refused; at the very end of
        // the text it is reported as EOF instead.
        if (!is_digit(*p_)) return fail_peek(kInvalidNumber);
        while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ == end_) return fail_here(kEofValue);
        // An exponent needs digits: in 1e+x the x is consumed and refused.
        if (!is_digit(*p_)) {
            ++p_;
            return fail_here(kInvalidNumber);
        }
        while (p_ < end_ && is_digit(*p_)) ++p_;
    }
    double d = 0;
    // The whole text has been validated by now, so from_chars parses it at once.
    auto res = std::from_chars(start, p_, d);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large, or so small that it rounds to zero: find the decimal magnitude.
        const char* q = start + (negative ? 1 : 0);
        long magnitude = 0;  // power of ten of the leading nonzero digit, roughly
        bool nonzero = false;
        long int_digits = 0;
        while (q < p_ && is_digit(*q)) {
            if (*q != '0' || nonzero) {
                nonzero = true;
                ++int_digits;
            }
            ++q;
        }
        long frac_zeros = 0;
        if (q < p_ && *q == '.') {
            ++q;
            while (q < p_ && is_digit(*q)) {
                if (!nonzero) {
                    if (*q == '0')
                        ++frac_zeros;
                    else
                        nonzero = true;
                }
                ++q;
            }
        }
        long exponent = 0;
        if (q < p_ && (*q == 'e' || *q == 'E')) {
            ++q;
            bool eneg = false;
            if (*q == '+' || *q == '-') eneg = *q++ == '-';
            while (q < p_) {
                // The exponent stops growing at 100000000 so that a long run of digits cannot
                // overflow a long; an exponent that large is far past any double anyway.
                if (exponent < 100000000) exponent = exponent * 10 + (*q - '0');
                ++q;
            }
            if (eneg) exponent = -exponent;
        }
        // The magnitude is the power of ten of the leading nonzero digit. 1e400 gives 0 + 400 =
        // 400 and fails as out of range; 0.001e-400 gives -3 - 400 = -403, which underflowed and
        // becomes a zero keeping the sign.
        magnitude = (int_digits > 0 ? int_digits - 1 : -(frac_zeros + 1)) + exponent;
        if (magnitude > 0) return fail_here("number out of range");
        d = negative ? -0.0 : 0.0;
    }
    out.kind = Number::Kind::Float;
    out.d = d;
    return true;
}

// The caller's peek matched the first byte; the rest must follow exactly, and a mismatch is
// reported after the wrong byte is consumed.
bool Reader::literal(std::string_view word) {
    ++p_;
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (p_ == end_) return fail_here(kEofValue);
        if (*p_++ != word[i]) return fail_here("expected ident");
    }
    return true;
}

// --- Containers ----------------------------------------------------------------

int Reader::next_element(bool& first) {
    // Returns 1 when an element is due, 0 at a closing bracket that it leaves in place, and -1 on
    // failure; first is cleared at the first element. fail_peek always returns false, so each ? 1
    // : -1 gives -1. In [1,] the trailing comma is reported at the ].
    int c = peek();
    if (c == ']') return 0;
    if (c == ',' && !first) {
        ++p_;
        c = peek();
        if (c == ']') return fail_peek(kTrailingComma) ? 1 : -1;
        if (c == -1) return fail_peek(kEofValue) ? 1 : -1;
        return 1;
    }
    if (c == -1) return fail_peek(kEofList) ? 1 : -1;
    if (first) {
        first = false;
        return 1;
    }
    return fail_peek("expected `,` or `]`") ? 1 : -1;
}

// The key at p_ (its opening quote): the expected one when it is written exactly so.
int Reader::key_here(std::string_view& key, std::string_view expected) {
    // p_ is at the opening quote, so expected is compared from that quote and holds the key with
    // its quotes, as in "\"id\"". A match is skipped without decoding and returns 2, and key is
    // left unset. The > (rather than >=) keeps at least one byte after the key.
    const std::size_t n = expected.size();
    if (n != 0 && static_cast<std::size_t>(end_ - p_) > n && std::memcmp(p_, expected.data(), n) == 0) {
        p_ += n;
        return 2;
    }
    return string(key) ? 1 : -1;
}

// Works like next_element, and also returns 2 for the expected key. After a comma, only a key may
// follow.
int Reader::next_key(bool& first, std::string_view& key, std::string_view expected) {
    int c = peek();
    if (c == '}') return 0;
    if (c == ',' && !first) {
        ++p_;
        c = peek();
        if (c == '"') return key_here(key, expected);
        if (c == '}') return fail_peek(kTrailingComma) ? 1 : -1;
        if (c == -1) return fail_peek(kEofValue) ? 1 : -1;
        return fail_peek(kKeyMustBeString) ? 1 : -1;
    }
    if (c == -1) return fail_peek(kEofObject) ? 1 : -1;
    if (first) {
        first = false;
        if (c == '"') return key_here(key, expected);
        return fail_peek(kKeyMustBeString) ? 1 : -1;
    }
    return fail_peek("expected `,` or `}`") ? 1 : -1;
}

// Consumes the ':' after a key; running out of text is reported as an unfinished object.
bool Reader::colon() {
    int c = peek();
    if (c == ':') {
        ++p_;
        return true;
    }
    if (c == -1) return fail_peek(kEofObject);
    return fail_peek("expected `:`");
}

// Closes an array read as a fixed record: any further element, not only a trailing comma, counts
// as trailing characters.
bool Reader::end_record_array() {
    int c = peek();
    if (c == ']') {
        ++p_;
        return true;
    }
    if (c == ',') {
        ++p_;
        if (peek() == ']') return fail_peek(kTrailingComma);
        return fail_peek("trailing characters");
    }
    if (c == -1) return fail_peek(kEofList);
    return fail_peek("trailing characters");
}

// An earlier failure is reported first; otherwise peek must find the end of the text.
bool Reader::finish() {
    if (failed_) return false;
    if (peek() != -1) return fail_peek("trailing characters");
    return true;
}

// --- Whole values ----------------------------------------------------------------

bool Reader::skip_value() {
    // Iterative, so that deep nesting costs no stack; skip_stack_ holds the open brackets.
    skip_stack_.clear();
    // Each pass reads one value. A container pushes its bracket and goes on into its first
    // element, or past its first key and colon, so the next pass reads that value.
    for (;;) {
        // A value is due.
        int c = peek();
        switch (c) {
        case -1: return fail_peek(kEofValue);
        case 'n':
            if (!literal("null")) return false;
            break;
        case 't':
            if (!literal("true")) return false;
            break;
        case 'f':
            if (!literal("false")) return false;
            break;
        case '"': {
            std::string_view s;
            if (!string(s)) return false;
            break;
        }
        case '[':
        case '{': {
            // Nesting is counted only when limit_skipped_ is set, and each enter here is matched
            // by a leave when that container closes.
            if (limit_skipped_ && !enter()) return false;
            ++p_;
            skip_stack_.push_back(static_cast<char>(c));
            int d = peek();
            if (c == '[') {
                if (d == -1) return fail_peek(kEofList);
                if (d != ']') continue;  // first element
            } else {
                if (d == '"') {
                    std::string_view key;
                    if (!string(key) || !colon()) return false;
                    continue;
                }
                if (d == -1) return fail_peek(kEofObject);
                if (d != '}') return fail_peek(kKeyMustBeString);
            }
            ++p_;  // empty container
            skip_stack_.pop_back();
            if (limit_skipped_) leave();
            break;
        }
        default:
            if (c == '-' || is_digit(c)) {
                Number n;
                if (!number(n)) return false;
                break;
            }
            return fail_peek(kExpectedValue);
        }
        // A value has ended: close containers until one continues.
        for (;;) {
            // With no container left open, the top-level value is done.
            if (skip_stack_.empty()) return true;
            char open = skip_stack_.back();
            int d = peek();
            if (d == ',') {
                ++p_;
                int e = peek();
                if (open == '[') {
                    if (e == ']') return fail_peek(kTrailingComma);
                    break;  // next element
                }
                if (e == '"') {
                    std::string_view key;
                    if (!string(key) || !colon()) return false;
                    break;
                }
                if (e == '}') return fail_peek(kTrailingComma);
                if (e == -1) return fail_peek(kEofValue);
                return fail_peek(kKeyMustBeString);
            }
            // The matching closer pops one level and loops, since the closed container is itself a
            // value that may be followed by a comma or another closer.
            if (d == (open == '[' ? ']' : '}')) {
                ++p_;
                skip_stack_.pop_back();
                if (limit_skipped_) leave();
                continue;
            }
            if (d == -1) return fail_peek(open == '[' ? kEofList : kEofObject);
            return fail_peek(open == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        }
    }
}

bool Reader::any(Value& out) {
    int c = peek();
    switch (c) {
    case -1: return fail_peek(kEofValue);
    case 'n':
        out.data = Null{};
        return literal("null");
    case 't':
        out.data = true;
        return literal("true");
    case 'f':
        out.data = false;
        return literal("false");
    case '"': {
        std::string_view s;
        if (!string(s)) return false;
        // The string is copied, since the view may point into scratch_ or into the text.
        out.data = std::string(s);
        return true;
    }
    case '[':
    case '{': return any_container(out, c);
    default: break;
    }
    if (c == '-' || is_digit(c)) {
        Number n;
        if (!number(n)) return false;
        switch (n.kind) {
        case Number::Kind::Unsigned:
            // Integers that fit int64 are held as Int.
            if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                out.data = static_cast<std::int64_t>(n.u);
            else
                out.data = n.u;
            break;
        case Number::Kind::Signed: out.data = n.i; break;
        case Number::Kind::Float: out.data = n.d; break;
        }
        return true;
    }
    return fail_peek(kExpectedValue);
}

bool Reader::any_container(Value& out, int open) {
    if (!enter()) return false;
    ++p_;
    bool first = true;
    if (open == '[') {
        Array arr;
        for (;;) {
            int e = next_element(first);
            if (e < 0) return false;
            if (e == 0) break;
            arr.emplace_back();
            if (!any(arr.back())) return false;
        }
        // Consumes the ] that next_element found but left in place.
        ++p_;
        leave();
        out.data = std::move(arr);
        return true;
    }
    Object obj;
    // A repeated key keeps its first place and takes the last value; large objects
    // get an index so that this stays linear.
    std::unordered_map<std::string, std::size_t> index;
    std::string_view key;
    for (;;) {
        int k = next_key(first, key);
        if (k < 0) return false;
        if (k == 0) break;
        std::string name(key);
        if (!colon()) return false;
        std::size_t at = obj.size();
        // Small objects search their entries for a repeated key. From 16 entries on, a hash index
        // is built once from the entries read so far, and each later new key is added to it.
        if (obj.size() < 16) {
            for (std::size_t i = 0; i < obj.size(); ++i)
                if (obj[i].first == name) {
                    at = i;
                    break;
                }
        } else {
            if (index.empty())
                for (std::size_t i = 0; i < obj.size(); ++i) index.emplace(obj[i].first, i);
            auto [it, inserted] = index.emplace(name, obj.size());
            if (!inserted) at = it->second;
        }
        Value v;
        if (!any(v)) return false;
        // A new key is appended; a repeated one replaces the value in place, so
        // {"a":1,"b":2,"a":3} reads as a:3, b:2.
        if (at == obj.size())
            obj.emplace_back(std::move(name), std::move(v));
        else
            obj[at].second = std::move(v);
    }
    // Consumes the } left in place by next_key.
    ++p_;
    leave();
    out.data = std::move(obj);
    return true;
}

// Reads the offending value in order to name it, then reports after it with fail_here. Containers
// are named without being read, so for them the error points at the opening bracket.
bool Reader::invalid_type(std::string_view expected) {
    int c = peek();
    std::string found;
    switch (c) {
    case -1: return fail_peek(kEofValue);
    case 'n':
        if (!literal("null")) return false;
        found = "null";
        break;
    case 't':
        if (!literal("true")) return false;
        found = "boolean `true`";
        break;
    case 'f':
        if (!literal("false")) return false;
        found = "boolean `false`";
        break;
    case '"': {
        std::string_view s;
        if (!string(s)) return false;
        found = describe_string(s);
        break;
    }
    case '[': found = "sequence"; break;  // named before its bracket is read
    case '{': found = "map"; break;
    default:
        if (c == '-' || is_digit(c)) {
            Number n;
            if (!number(n)) return false;
            found = describe_number(n);
            break;
        }
        return fail_peek(kExpectedValue);
    }
    // A 5 where a string is due gives: invalid type: integer `5`, expected followed by the
    // caller's text.
    return fail_here(fmt::format("invalid type: {}, expected {}", found, expected));
}

}  // namespace tyvo::json
