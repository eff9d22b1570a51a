/*
 * Turns an HTTP body's bytes into UTF-8 text. The encoding comes from a leading byte order mark,
 * else from the charset parameter of the content type, else defaults to UTF-8.
 * content_type_charset extracts the charset value, encoding_for_label maps it through the sorted
 * kLabels table to an encoding name, and decode_as dispatches on that name. UTF-8, UTF-16,
 * windows-1252, x-user-defined and replacement are decoded in this file, and every other encoding
 * goes through iconv. Undecodable input becomes kReplacement, so the decoders return text rather
 * than errors.
 */
#include "api/http_charset.hpp"

#include "base/utf8_text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <utility>

namespace tyvo::http {
namespace {

// Appended in place of each unit that cannot be decoded; it is already UTF-8, so it is added to
// the output as is.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Lowers ASCII letters only, without consulting the locale, so label and parameter matching does
// not depend on the environment.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_http_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Letters, digits and the listed symbols; used to check the media type, subtype and parameter
// name.
bool is_token_char(char c) {
    if (c >= 'a' && c <= 'z') return true;
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= '0' && c <= '9') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty string is never a token, so a content type such as 'text/' fails the subtype check.
bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

// Accepts tab and every byte from 0x20 up except 0x7F; because c is read as unsigned, bytes 0x80
// and above are accepted too.
bool is_quoted_string_char(char c) {
    auto u = static_cast<unsigned char>(c);
    return u == '\t' || (u >= 0x20 && u != 0x7F);
}

// Trims both ends only; whitespace inside the string is kept.
std::string_view trim_http_whitespace(std::string_view s) {
    while (!s.empty() && is_http_whitespace(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_http_whitespace(s.back())) s.remove_suffix(1);
    return s;
}

// label is the lowercased key that encoding_for_label searches for; encoding is the name that
// decode_as and iconv_name dispatch on.
struct LabelEntry {
    std::string_view label;
    std::string_view encoding;
};

// Every label of the encoding standard, sorted by label for binary search.
constexpr std::array kLabels = std::to_array<LabelEntry>({
    {"866", "IBM866"},
    {"ansi_x3.4-1968", "windows-1252"},
    {"arabic", "ISO-8859-6"},
    {"ascii", "windows-1252"},
    {"asmo-708", "ISO-8859-6"},
    {"big5", "Big5"},
    {"big5-hkscs", "Big5"},
    {"chinese", "GBK"},
    {"cn-big5", "Big5"},
    {"cp1250", "windows-1250"},
    {"cp1251", "windows-1251"},
    {"cp1252", "windows-1252"},
    {"cp1253", "windows-1253"},
    {"cp1254", "windows-1254"},
    {"cp1255", "windows-1255"},
    {"cp1256", "windows-1256"},
    {"cp1257", "windows-1257"},
    {"cp1258", "windows-1258"},
    {"cp819", "windows-1252"},
    {"cp866", "IBM866"},
    {"csbig5", "Big5"},
    {"cseuckr", "EUC-KR"},
    {"cseucpkdfmtjapanese", "EUC-JP"},
    {"csgb2312", "GBK"},
    {"csibm866", "IBM866"},
    {"csiso2022jp", "ISO-2022-JP"},
    {"csiso2022kr", "replacement"},
    {"csiso58gb231280", "GBK"},
    {"csiso88596e", "ISO-8859-6"},
    {"csiso88596i", "ISO-8859-6"},
    {"csiso88598e", "ISO-8859-8"},
    {"csiso88598i", "ISO-8859-8-I"},
    {"csisolatin1", "windows-1252"},
    {"csisolatin2", "ISO-8859-2"},
    {"csisolatin3", "ISO-8859-3"},
    {"csisolatin4", "ISO-8859-4"},
    {"csisolatin5", "windows-1254"},
    {"csisolatin6", "ISO-8859-10"},
    {"csisolatin9", "ISO-8859-15"},
    {"csisolatinarabic", "ISO-8859-6"},
    {"csisolatincyrillic", "ISO-8859-5"},
    {"csisolatingreek", "ISO-8859-7"},
    {"csisolatinhebrew", "ISO-8859-8"},
    {"cskoi8r", "KOI8-R"},
    {"csksc56011987", "EUC-KR"},
    {"csmacintosh", "macintosh"},
    {"csshiftjis", "Shift_JIS"},
    {"csunicode", "UTF-16LE"},
    {"cyrillic", "ISO-8859-5"},
    {"dos-874", "windows-874"},
    {"ecma-114", "ISO-8859-6"},
    {"ecma-118", "ISO-8859-7"},
    {"elot_928", "ISO-8859-7"},
    {"euc-jp", "EUC-JP"},
    {"euc-kr", "EUC-KR"},
    {"gb18030", "gb18030"},
    {"gb2312", "GBK"},
    {"gb_2312", "GBK"},
    {"gb_2312-80", "GBK"},
    {"gbk", "GBK"},
    {"greek", "ISO-8859-7"},
    {"greek8", "ISO-8859-7"},
    {"hebrew", "ISO-8859-8"},
    {"hz-gb-2312", "replacement"},
    {"ibm819", "windows-1252"},
    {"ibm866", "IBM866"},
    {"iso-10646-ucs-2", "UTF-16LE"},
    {"iso-2022-cn", "replacement"},
    {"iso-2022-cn-ext", "replacement"},
    {"iso-2022-jp", "ISO-2022-JP"},
    {"iso-2022-kr", "replacement"},
    {"iso-8859-1", "windows-1252"},
    {"iso-8859-10", "ISO-8859-10"},
    {"iso-8859-11", "windows-874"},
    {"iso-8859-13", "ISO-8859-13"},
    {"iso-8859-14", "ISO-8859-14"},
    {"iso-8859-15", "ISO-8859-15"},
    {"iso-8859-16", "ISO-8859-16"},
    {"iso-8859-2", "ISO-8859-2"},
    {"iso-8859-3", "ISO-8859-3"},
    {"iso-8859-4", "ISO-8859-4"},
    {"iso-8859-5", "ISO-8859-5"},
    {"iso-8859-6", "ISO-8859-6"},
    {"iso-8859-6-e", "ISO-8859-6"},
    {"iso-8859-6-i", "ISO-8859-6"},
    {"iso-8859-7", "ISO-8859-7"},
    {"iso-8859-8", "ISO-8859-8"},
    {"iso-8859-8-e", "ISO-8859-8"},
    {"iso-8859-8-i", "ISO-8859-8-I"},
    {"iso-8859-9", "windows-1254"},
    {"iso-ir-100", "windows-1252"},
    {"iso-ir-101", "ISO-8859-2"},
    {"iso-ir-109", "ISO-8859-3"},
    {"iso-ir-110", "ISO-8859-4"},
    {"iso-ir-126", "ISO-8859-7"},
    {"iso-ir-127", "ISO-8859-6"},
    {"iso-ir-138", "ISO-8859-8"},
    {"iso-ir-144", "ISO-8859-5"},
    {"iso-ir-148", "windows-1254"},
    {"iso-ir-149", "EUC-KR"},
    {"iso-ir-157", "ISO-8859-10"},
    {"iso-ir-58", "GBK"},
    {"iso8859-1", "windows-1252"},
    {"iso8859-10", "ISO-8859-10"},
    {"iso8859-11", "windows-874"},
    {"iso8859-13", "ISO-8859-13"},
    {"iso8859-14", "ISO-8859-14"},
    {"iso8859-15", "ISO-8859-15"},
    {"iso8859-2", "ISO-8859-2"},
    {"iso8859-3", "ISO-8859-3"},
    {"iso8859-4", "ISO-8859-4"},
    {"iso8859-5", "ISO-8859-5"},
    {"iso8859-6", "ISO-8859-6"},
    {"iso8859-7", "ISO-8859-7"},
    {"iso8859-8", "ISO-8859-8"},
    {"iso8859-9", "windows-1254"},
    {"iso88591", "windows-1252"},
    {"iso885910", "ISO-8859-10"},
    {"iso885911", "windows-874"},
    {"iso885913", "ISO-8859-13"},
    {"iso885914", "ISO-8859-14"},
    {"iso885915", "ISO-8859-15"},
    {"iso88592", "ISO-8859-2"},
    {"iso88593", "ISO-8859-3"},
    {"iso88594", "ISO-8859-4"},
    {"iso88595", "ISO-8859-5"},
    {"iso88596", "ISO-8859-6"},
    {"iso88597", "ISO-8859-7"},
    {"iso88598", "ISO-8859-8"},
    {"iso88599", "windows-1254"},
    {"iso_8859-1", "windows-1252"},
    {"iso_8859-15", "ISO-8859-15"},
    {"iso_8859-1:1987", "windows-1252"},
    {"iso_8859-2", "ISO-8859-2"},
    {"iso_8859-2:1987", "ISO-8859-2"},
    {"iso_8859-3", "ISO-8859-3"},
    {"iso_8859-3:1988", "ISO-8859-3"},
    {"iso_8859-4", "ISO-8859-4"},
    {"iso_8859-4:1988", "ISO-8859-4"},
    {"iso_8859-5", "ISO-8859-5"},
    {"iso_8859-5:1988", "ISO-8859-5"},
    {"iso_8859-6", "ISO-8859-6"},
    {"iso_8859-6:1987", "ISO-8859-6"},
    {"iso_8859-7", "ISO-8859-7"},
    {"iso_8859-7:1987", "ISO-8859-7"},
    {"iso_8859-8", "ISO-8859-8"},
    {"iso_8859-8:1988", "ISO-8859-8"},
    {"iso_8859-9", "windows-1254"},
    {"iso_8859-9:1989", "windows-1254"},
    {"koi", "KOI8-R"},
    {"koi8", "KOI8-R"},
    {"koi8-r", "KOI8-R"},
    {"koi8-ru", "KOI8-U"},
    {"koi8-u", "KOI8-U"},
    {"koi8_r", "KOI8-R"},
    {"korean", "EUC-KR"},
    {"ks_c_5601-1987", "EUC-KR"},
    {"ks_c_5601-1989", "EUC-KR"},
    {"ksc5601", "EUC-KR"},
    {"ksc_5601", "EUC-KR"},
    {"l1", "windows-1252"},
    {"l2", "ISO-8859-2"},
    {"l3", "ISO-8859-3"},
    {"l4", "ISO-8859-4"},
    {"l5", "windows-1254"},
    {"l6", "ISO-8859-10"},
    {"l9", "ISO-8859-15"},
    {"latin1", "windows-1252"},
    {"latin2", "ISO-8859-2"},
    {"latin3", "ISO-8859-3"},
    {"latin4", "ISO-8859-4"},
    {"latin5", "windows-1254"},
    {"latin6", "ISO-8859-10"},
    {"logical", "ISO-8859-8-I"},
    {"mac", "macintosh"},
    {"macintosh", "macintosh"},
    {"ms932", "Shift_JIS"},
    {"ms_kanji", "Shift_JIS"},
    {"replacement", "replacement"},
    {"shift-jis", "Shift_JIS"},
    {"shift_jis", "Shift_JIS"},
    {"sjis", "Shift_JIS"},
    {"sun_eu_greek", "ISO-8859-7"},
    {"tis-620", "windows-874"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"unicode-1-1-utf-8", "UTF-8"},
    {"unicode11utf8", "UTF-8"},
    {"unicode20utf8", "UTF-8"},
    {"unicodefeff", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
    {"us-ascii", "windows-1252"},
    {"utf-16", "UTF-16LE"},
    {"utf-16be", "UTF-16BE"},
    {"utf-16le", "UTF-16LE"},
    {"utf-8", "UTF-8"},
    {"utf8", "UTF-8"},
    {"visual", "ISO-8859-8"},
    {"windows-1250", "windows-1250"},
    {"windows-1251", "windows-1251"},
    {"windows-1252", "windows-1252"},
    {"windows-1253", "windows-1253"},
    {"windows-1254", "windows-1254"},
    {"windows-1255", "windows-1255"},
    {"windows-1256", "windows-1256"},
    {"windows-1257", "windows-1257"},
    {"windows-1258", "windows-1258"},
    {"windows-31j", "Shift_JIS"},
    {"windows-874", "windows-874"},
    {"windows-949", "EUC-KR"},
    {"x-cp1250", "windows-1250"},
    {"x-cp1251", "windows-1251"},
    {"x-cp1252", "windows-1252"},
    {"x-cp1253", "windows-1253"},
    {"x-cp1254", "windows-1254"},
    {"x-cp1255", "windows-1255"},
    {"x-cp1256", "windows-1256"},
    {"x-cp1257", "windows-1257"},
    {"x-cp1258", "windows-1258"},
    {"x-euc-jp", "EUC-JP"},
    {"x-gbk", "GBK"},
    {"x-mac-cyrillic", "x-mac-cyrillic"},
    {"x-mac-roman", "macintosh"},
    {"x-mac-ukrainian", "x-mac-cyrillic"},
    {"x-sjis", "Shift_JIS"},
    {"x-unicode20utf8", "UTF-8"},
    {"x-user-defined", "x-user-defined"},
    {"x-x-big5", "Big5"},
});

// encoding_for_label uses lower_bound, which needs this order. An entry added out of order fails
// compilation here instead of silently making lookups miss.
static_assert(std::is_sorted(kLabels.begin(), kLabels.end(),
                             [](const LabelEntry& a, const LabelEntry& b) { return a.label < b.label; }));

// The system converter's name for the legacy encodings decoded through iconv.
std::string_view iconv_name(std::string_view encoding) {
    // Encodings whose iconv name differs from their name in kLabels; for example, EUC-KR is opened
    // as CP949.
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"Big5", "BIG5-HKSCS"},       {"EUC-KR", "CP949"},        {"Shift_JIS", "CP932"},
        {"ISO-8859-8-I", "ISO-8859-8"}, {"x-mac-cyrillic", "MAC-CYRILLIC"}, {"windows-874", "CP874"},
        {"macintosh", "MACINTOSH"},   {"gb18030", "GB18030"},
    };
    // A table hit wins; for example, windows-874 becomes CP874 here before the windows- rule below
    // is reached.
    for (const auto& [name, converter] : names)
        if (name == encoding) return converter;
    // Other windows- names return empty, and decode_with_iconv then builds the name itself. Any
    // remaining name, such as ISO-8859-2, is passed to iconv unchanged.
    if (encoding.starts_with("windows-")) return {};  // handled below
    return encoding;
}

// windows-1252 code points for 0x80..0x9F; the rest of the byte range maps to itself.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Single-byte decoding: bytes below 0x80 are copied, 0x80..0x9F are looked up in kWindows1252High,
// and 0xA0..0xFF become the code point of the same value; for example, byte 0xE9 becomes U+00E9,
// written as two UTF-8 bytes.
std::string decode_windows_1252(std::string_view bytes) {
    std::string out;
    // The reserve is only a lower bound, because each byte at 0x80 or above grows to two or more
    // UTF-8 bytes.
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) out.push_back(c);
        else if (b < 0xA0) append_utf8(out, kWindows1252High[b - 0x80]);
        else append_utf8(out, b);
    }
    return out;
}

// Bytes below 0x80 are copied. Each higher byte b becomes code point 0xF780 + (b - 0x80), so 0x80
// gives 0xF780 and 0xFF gives 0xF7FF.
std::string decode_x_user_defined(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b < 0x80) out.push_back(c);
        else append_utf8(out, 0xF780 + b - 0x80);
    }
    return out;
}

// Reads 16-bit units in the given byte order and joins surrogate pairs. A lone high or low
// surrogate, or a final odd byte, yields kReplacement.
std::string decode_utf16(std::string_view bytes, bool big_endian) {
    std::string out;
    out.reserve(bytes.size());
    std::optional<std::uint16_t> lead;  // a high surrogate waiting for its partner
    std::size_t i = 0;
    // The loop stops before a final odd byte; i then stays below the size, and the check after the
    // loop emits kReplacement for it.
    for (; i + 1 < bytes.size(); i += 2) {
        auto b0 = static_cast<unsigned char>(bytes[i]);
        auto b1 = static_cast<unsigned char>(bytes[i + 1]);
        // With big_endian, b0 is the high byte, so bytes 0x00 0x41 give unit 0x0041; little endian
        // swaps the two bytes.
        std::uint16_t unit = big_endian ? static_cast<std::uint16_t>((b0 << 8) | b1)
                                        : static_cast<std::uint16_t>((b1 << 8) | b0);
        if (lead) {
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                // For example, lead 0xD83D followed by unit 0xDE00 gives 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600.
                append_utf8(out, 0x10000 + ((*lead - 0xD800u) << 10) + (unit - 0xDC00u));
                lead.reset();
                continue;
            }
            // The waiting high surrogate was not followed by a low one, so it becomes
            // kReplacement. The current unit is then handled on its own below rather than dropped.
            out += kReplacement;
            lead.reset();
        }
        // A high surrogate waits for the next unit; a low surrogate with no lead before it is
        // replaced.
        if (unit >= 0xD800 && unit <= 0xDBFF) lead = unit;
        else if (unit >= 0xDC00 && unit <= 0xDFFF) out += kReplacement;
        else append_utf8(out, unit);
    }
    // A high surrogate left at the end and a trailing odd byte can occur together, and together
    // they still yield a single kReplacement.
    if (lead || i < bytes.size()) out += kReplacement;
    return out;
}

// Converts through iconv into a 4096-byte chunk, appending the output after each pass. If no
// converter can be opened for the name, the bytes are read as lossy UTF-8 instead.
std::string decode_with_iconv(std::string_view bytes, std::string_view encoding) {
    std::string_view name = iconv_name(encoding);
    // An empty name means a windows- encoding without a table entry: for example,
    // 'windows-1250'.substr(8) is '1250', so iconv opens 'CP1250'.
    std::string from = name.empty() ? "CP" + std::string(encoding.substr(8)) : std::string(name);
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return decode_utf8(bytes);
    std::string out;
    std::array<char, 4096> chunk{};
    // The cast matches iconv's char** input parameter. in and in_left advance as input is
    // consumed.
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    while (in_left > 0) {
        // Each pass writes from the start of the chunk, so only the bytes up to o are new output.
        char* o = chunk.data();
        std::size_t o_left = chunk.size();
        // The output produced so far is appended before r is examined, so it is kept even when the
        // call fails part-way.
        std::size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        out.append(chunk.data(), static_cast<std::size_t>(o - chunk.data()));
        // A result other than the error value means all input was converted; in_left is then zero
        // and the loop ends.
        if (r != static_cast<std::size_t>(-1)) continue;
        // E2BIG only means the chunk filled up; the next pass continues the input with an empty
        // chunk.
        if (errno == E2BIG) continue;
        // Any other failure is marked with one kReplacement at that point in the output.
        out += kReplacement;
        if (errno == EINVAL) break;  // truncated sequence at the end
        ++in;                        // invalid byte: skip it and go on
        --in_left;
        // Returns the converter to its initial state so that a stateful encoding resumes cleanly
        // after the skipped byte.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a stateful encoding's closing shift sequence.
    char* o = chunk.data();
    std::size_t o_left = chunk.size();
    iconv(cd, nullptr, nullptr, &o, &o_left);
    out.append(chunk.data(), static_cast<std::size_t>(o - chunk.data()));
    iconv_close(cd);
    return out;
}

}  // namespace

// Lossy UTF-8 through utf8::to_lossy; this is also the fallback when iconv cannot open a
// converter.
std::string decode_utf8(std::string_view bytes) { return utf8::to_lossy(bytes); }

// Parses 'type/subtype' and its ';'-separated parameters, and returns the first charset parameter
// whose value is acceptable. For example, 'text/html; charset="utf-8"' gives utf-8. Returns
// nullopt when the type or subtype is not a token, or when no such parameter exists.
std::optional<std::string> content_type_charset(std::string_view content_type) {
    std::string_view s = trim_http_whitespace(content_type);
    std::size_t slash = s.find('/');
    // The type runs up to the first '/' and must be a token, so 'text /html' is rejected.
    if (slash == std::string_view::npos || !is_token(s.substr(0, slash))) return std::nullopt;
    std::size_t pos = slash + 1;
    std::size_t semi = s.find(';', pos);
    // The subtype runs to the first ';' or to the end. Trailing whitespace is trimmed but leading
    // whitespace is not, so 'text/ html' fails the token check.
    std::string_view subtype = s.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
    while (!subtype.empty() && is_http_whitespace(subtype.back())) subtype.remove_suffix(1);
    if (!is_token(subtype)) return std::nullopt;
    // From here, pos sits on the ';' that opens each parameter, or is npos when no parameter is
    // left.
    pos = semi;
    while (pos != std::string_view::npos && pos < s.size()) {
        ++pos;  // past ';'
        while (pos < s.size() && is_http_whitespace(s[pos])) ++pos;
        std::size_t name_end = pos;
        while (name_end < s.size() && s[name_end] != ';' && s[name_end] != '=') ++name_end;
        std::string name;
        for (std::size_t k = pos; k < name_end; ++k) name.push_back(ascii_lower(s[k]));
        pos = name_end;
        // A name that runs to the end of the string without '=' ends the scan.
        if (pos >= s.size()) break;
        // A parameter without '=' is skipped, and the scan moves on to the next one.
        if (s[pos] == ';') continue;
        ++pos;  // past '='
        std::string value;
        // Quoted value: a backslash makes the next character literal, and the value ends at the
        // closing quote or at the end of the string. Text after the quote, up to the next ';', is
        // ignored.
        if (pos < s.size() && s[pos] == '"') {
            ++pos;
            while (pos < s.size() && s[pos] != '"') {
                if (s[pos] == '\\' && pos + 1 < s.size()) ++pos;
                value.push_back(s[pos]);
                ++pos;
            }
            pos = s.find(';', pos);
        } else {
            // Unquoted value: it runs to the next ';' with trailing whitespace trimmed, and an
            // empty value is skipped.
            std::size_t end = s.find(';', pos);
            std::string_view raw = s.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            while (!raw.empty() && is_http_whitespace(raw.back())) raw.remove_suffix(1);
            value = raw;
            pos = end;
            if (value.empty()) continue;
        }
        // A charset value containing a control character is passed over, and later parameters are
        // still tried; an empty quoted value is returned as is.
        if (name == "charset" && is_token(name) &&
            std::all_of(value.begin(), value.end(), is_quoted_string_char))
            return value;
    }
    return std::nullopt;
}

// Normalizes the label by trimming HTTP whitespace, dropping form feeds wherever they occur and
// lowering ASCII, then binary-searches kLabels. For example, ' Latin1 ' becomes 'latin1' and maps
// to windows-1252; unknown labels give nullopt.
std::optional<std::string_view> encoding_for_label(std::string_view label) {
    std::string key;
    for (char c : trim_http_whitespace(label)) {
        if (c == '\f') continue;
        key.push_back(ascii_lower(c));
    }
    auto it = std::lower_bound(kLabels.begin(), kLabels.end(), key,
                               [](const LabelEntry& e, const std::string& k) { return e.label < k; });
    // lower_bound only finds the first entry not less than the key, so the equality check is
    // needed to reject near misses such as 'utf', which lands on 'utf-16'.
    if (it == kLabels.end() || it->label != key) return std::nullopt;
    return it->encoding;
}

// Names handled here never reach iconv; every other name from kLabels goes to decode_with_iconv.
std::string decode_as(std::string_view bytes, std::string_view encoding) {
    if (encoding == "UTF-8") return decode_utf8(bytes);
    if (encoding == "UTF-16LE") return decode_utf16(bytes, false);
    if (encoding == "UTF-16BE") return decode_utf16(bytes, true);
    if (encoding == "windows-1252") return decode_windows_1252(bytes);
    if (encoding == "x-user-defined") return decode_x_user_defined(bytes);
    // The replacement encoding turns any non-empty input into a single kReplacement and empty
    // input into empty text.
    if (encoding == "replacement") return bytes.empty() ? std::string() : std::string(kReplacement);
    return decode_with_iconv(bytes, encoding);
}

namespace {

// The same three prefixes that decode_body checks; used to keep the move fast path from returning
// a body that still begins with one.
bool has_byte_order_mark(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xFF\xFE");
}

// The encoding the content type names, UTF-8 when it names none that is known.
std::string_view body_encoding(std::optional<std::string_view> content_type) {
    // Any step can come up empty: no content type, no charset parameter, or a label not in
    // kLabels. Each of these falls back to UTF-8.
    if (content_type)
        if (auto charset = content_type_charset(*content_type))
            if (auto found = encoding_for_label(*charset)) return *found;
    return "UTF-8";
}

}  // namespace

// A byte order mark overrides the content type and is stripped. The three-byte prefix selects
// UTF-8, FE FF selects big-endian UTF-16, and FF FE selects little-endian UTF-16.
std::string decode_body(std::string_view bytes, std::optional<std::string_view> content_type) {
    if (bytes.starts_with("\xEF\xBB\xBF")) return decode_utf8(bytes.substr(3));
    if (bytes.starts_with("\xFE\xFF")) return decode_utf16(bytes.substr(2), true);
    if (bytes.starts_with("\xFF\xFE")) return decode_utf16(bytes.substr(2), false);
    return decode_as(bytes, body_encoding(content_type));
}

// Returns the buffer itself, with no copy, when it has no byte order mark, its encoding resolves
// to UTF-8 and it is already valid UTF-8. Every other body goes through the view overload.
std::string decode_body(std::string&& bytes, std::optional<std::string_view> content_type) {
    // The mark check is needed because a UTF-8 mark is itself valid UTF-8 and would otherwise stay
    // in the returned text.
    if (!has_byte_order_mark(bytes) && body_encoding(content_type) == "UTF-8" && utf8::is_valid(bytes))
        return std::move(bytes);
    return decode_body(std::string_view(bytes), content_type);
}

}  // namespace tyvo::http
