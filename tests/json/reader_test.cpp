/*
 * Checks the JSON reader's error messages and positions, the kinds of number it produces, how it
 * unescapes strings, and how strings land in records, views, an arena and kept-escaped text. It
 * also checks how duplicate object keys are merged, how read values are written back, the nesting
 * allowance and the text of type and error messages. The kSyntaxCases table is shared by two
 * tests: one reads each text as a bare value, and the other wraps it as the value of an unknown
 * member. Most checks compare the one string from outcome, so a success and a failure can be
 * tested the same way.
 */
#include "json/reader.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "json/writer.hpp"

namespace tyvo::json {
namespace {

// "ok" or the error's text form.
template <class T>
std::string outcome(const std::expected<T, ReadError>& r) {
    // Turning both results into one string lets a test compare a success and any failure with a
    // single EXPECT_EQ.
    return r ? std::string("ok") : r.error().to_string();
}

// Value is read as a generic JSON value, so only faults in the text itself can make this fail.
std::string read_any(std::string_view text) { return outcome(read_record<Value>(text)); }

struct SyntaxCase {
    const char* text;
    // The full error text, position included, exactly as to_string gives it.
    const char* expected;
    bool inside_value;  // the fault lies inside the value, so it shows the same when skipped
};

// Positions: at the byte looked at for misplaced punctuation, after the breaking byte
// inside literals, numbers and strings.
const SyntaxCase kSyntaxCases[] = {
    {"", "EOF while parsing a value at line 1 column 0", false},
    {"   ", "EOF while parsing a value at line 1 column 3", false},
    {"nul", "EOF while parsing a value at line 1 column 3", false},
    {"nulx", "expected ident at line 1 column 4", true},
    {"True", "expected value at line 1 column 1", true},
    {"fals e", "expected ident at line 1 column 5", true},
    {"[1,]", "trailing comma at line 1 column 4", true},
    {"[1,\n  ]", "trailing comma at line 2 column 3", true},
    {"{\"a\":1,}", "trailing comma at line 1 column 8", true},
    {"[1 2]", "expected `,` or `]` at line 1 column 4", true},
    {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8", true},
    {"{\"a\" 1}", "expected `:` at line 1 column 6", true},
    {"{1:2}", "key must be a string at line 1 column 2", true},
    {"{\"a\":1,2:3}", "key must be a string at line 1 column 8", true},
    {"[,1]", "expected value at line 1 column 2", true},
    {"[", "EOF while parsing a list at line 1 column 1", false},
    {"[1", "EOF while parsing a list at line 1 column 2", false},
    {"[1,", "EOF while parsing a value at line 1 column 3", false},
    {"{", "EOF while parsing an object at line 1 column 1", false},
    {"{\"a\"", "EOF while parsing an object at line 1 column 4", false},
    {"{\"a\":", "EOF while parsing a value at line 1 column 5", false},
    {"{\"a\":1,", "EOF while parsing a value at line 1 column 7", false},
    {"\"abc", "EOF while parsing a string at line 1 column 4", false},
    {"\"a\\", "EOF while parsing a string at line 1 column 3", false},
    {"\"\\u12", "EOF while parsing a string at line 1 column 5", false},
    {"\"a\\x\"", "invalid escape at line 1 column 4", true},
    {"\"\\u12G4\"", "invalid escape at line 1 column 6", true},
    {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7", true},
    {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8", true},
    {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9", true},
    {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13", true},
    {"\"\\uD800\\uD800\"", "lone leading surrogate in hex escape at line 1 column 13", true},
    {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3", true},
    {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0", true},
    {"01", "invalid number at line 1 column 2", true},
    {"-01", "invalid number at line 1 column 3", true},
    {"-", "EOF while parsing a value at line 1 column 1", false},
    {"-a", "invalid number at line 1 column 2", true},
    {"+1", "expected value at line 1 column 1", true},
    {".5", "expected value at line 1 column 1", true},
    {"1.", "EOF while parsing a value at line 1 column 2", false},
    {"1.e5", "invalid number at line 1 column 3", true},
    {"1e", "EOF while parsing a value at line 1 column 2", false},
    {"1e+x", "invalid number at line 1 column 4", true},
    {"1e400", "number out of range at line 1 column 5", false},
    {"-1.5e400", "number out of range at line 1 column 8", false},
    {"1 2", "trailing characters at line 1 column 3", false},
    {"[1]\n x", "trailing characters at line 2 column 2", false},
    {"x", "expected value at line 1 column 1", true},
    {"\n\n  ]", "expected value at line 3 column 3", false},
    {"\xEF\xBB\xBF{}", "expected value at line 1 column 1", true},
};

// The text is streamed after a failure so the failing case can be found in the log.
TEST(ReaderSyntax, MessagesAndPositions) {
    for (const auto& c : kSyntaxCases) EXPECT_EQ(read_any(c.text), c.expected) << "text: " << c.text;
}

// An unknown member's value is held to the same text rules.
struct Empty {
    // Any key other than "unused" is unknown to this record, so its value is skipped rather than
    // read.
    std::optional<bool> unused;
};
auto json_table(std::type_identity<Empty>) { return record("Empty", optional("unused", &Empty::unused)); }

TEST(ReaderSyntax, SkippedValuesKeepTheTextRules) {
    const std::string prefix = "{\"zz\":";
    for (const auto& c : kSyntaxCases) {
        // Faults outside the value, such as EOF or trailing characters, read differently once the
        // text is followed by the closing brace, so they are left out here.
        if (!c.inside_value) continue;
        std::string expected = c.expected;
        // Same message, six columns further when on the first line.
        auto at = expected.find(" at line 1 column ");
        if (at != std::string::npos) {
            auto col = std::stoul(expected.substr(at + 18));
            expected = expected.substr(0, at + 18) + std::to_string(col + prefix.size());
        }
        // The closing brace is added so the object is complete once the skipped value ends.
        EXPECT_EQ(outcome(read_record<Empty>(prefix + c.text + "}")), expected) << "text: " << c.text;
    }
}

// The list mixes values just inside and just outside the int64 and uint64 ranges, signed zeros, an
// underflowing exponent and a huge exponent on zero.
TEST(ReaderNumbers, KindsAndValues) {
    auto v = read_record<Value>("[0,-0,18446744073709551615,18446744073709551616,-9223372036854775808,"
                                "-9223372036854775809,9223372036854775807,9223372036854775808,1.5,"
                                "1E2,1e-400,-1e-400,0e99999999999999999999]");
    ASSERT_TRUE(v) << v.error().to_string();
    const auto& a = v->get<Array>();
    EXPECT_EQ(a[0], Value(std::int64_t{0}));
    // -0 is read as a double rather than an integer, so its sign bit survives.
    ASSERT_TRUE(a[1].is<double>());
    EXPECT_TRUE(std::signbit(a[1].get<double>()));
    EXPECT_EQ(a[2], Value(std::uint64_t{18446744073709551615ULL}));
    // One past the uint64 maximum cannot stay an integer and falls back to a double.
    EXPECT_EQ(a[3], Value(18446744073709551616.0));
    EXPECT_EQ(a[4], Value(std::int64_t{INT64_MIN}));
    // One below the int64 minimum also falls back to a double.
    EXPECT_EQ(a[5], Value(-9223372036854775809.0));
    EXPECT_EQ(a[6], Value(std::int64_t{INT64_MAX}));
    // One past the int64 maximum still fits in uint64, so it stays an integer.
    EXPECT_EQ(a[7], Value(std::uint64_t{9223372036854775808ULL}));
    EXPECT_EQ(a[8], Value(1.5));
    EXPECT_EQ(a[9], Value(100.0));
    // 1e-400 underflows to zero instead of failing the way 1e400 does with "number out of range".
    EXPECT_EQ(a[10], Value(0.0));
    EXPECT_TRUE(std::signbit(a[11].get<double>()));
    // A mantissa of zero gives zero however long its exponent is.
    EXPECT_EQ(a[12], Value(0.0));
}

TEST(ReaderStrings, EscapesAndSurrogates) {
    // The raw literal passes every JSON escape to the reader untouched.
    auto v = read_record<Value>(R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20AC", "\uD83D\uDE00", "plain", "a\u0000b"])");
    ASSERT_TRUE(v) << v.error().to_string();
    const auto& a = v->get<Array>();
    EXPECT_EQ(a[0].get<std::string>(), "\"\\/\b\f\n\r\t");
    EXPECT_EQ(a[1].get<std::string>(), "\xC3\xA9\xE2\x82\xAC");
    // A high and low surrogate pair combine into a single four-byte sequence.
    EXPECT_EQ(a[2].get<std::string>(), "\xF0\x9F\x98\x80");
    EXPECT_EQ(a[3].get<std::string>(), "plain");
    // The expected string is built with an explicit length of 3 because the literal would
    // otherwise end at the NUL.
    EXPECT_EQ(a[4].get<std::string>(), std::string("a\0b", 3));
}

TEST(ReaderStrings, LongStringsAcrossTheFastScan) {
    // Escapes and the closing quote at every offset of a 16-byte block.
    for (int at = 0; at < 40; ++at) {
        // Lengths 0 to 39 put the escape and the closing quote at each offset across more than two
        // blocks.
        std::string body(static_cast<std::size_t>(at), 'x');
        auto v = read_record<Value>("\"" + body + "\\n" + body + "\"");
        ASSERT_TRUE(v);
        EXPECT_EQ(v->get<std::string>(), body + "\n" + body);
        // The raw 0x01 sits at byte at + 2: the quote is byte 1 and the body takes bytes 2 to at +
        // 1. Errors are placed after the breaking byte, so at = 0 reports column 2.
        std::string raw = "\"" + body + "\x01\"";
        EXPECT_EQ(read_any(raw), "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " +
                                     std::to_string(at + 2));
    }
}

// Strings read into records, whose room is reserved from a scan ahead: short and long
// ones, escapes early, late and throughout, and faults far into a long string.
TEST(ReaderStrings, StringsOfAnyLengthIntoRecords) {
    struct Piece {
        std::string raw;
        std::string text;
    };
    const Piece pieces[] = {{"plain words ", "plain words "}, {"\\n", "\n"}, {"\\\"q\\\"", "\"q\""},
                            {"\\\\", "\\"}, {"\\u00e9", "\xC3\xA9"}, {"\\uD83D\\uDE00", "\xF0\x9F\x98\x80"},
                            {"caf\xC3\xA9 ", "caf\xC3\xA9 "}};
    // `n` pieces taken in turn, starting from a plain prefix of `prefix` bytes.
    auto make = [&](std::size_t prefix, std::size_t n) {
        // For example, make(2, 3) gives raw "pp" + "plain words " + "\n" + "\"q\"" escaped, and
        // text "pp" + "plain words " followed by a real newline and "q" in quotes.
        Piece out{std::string(prefix, 'p'), std::string(prefix, 'p')};
        for (std::size_t i = 0; i < n; ++i) {
            out.raw += pieces[i % std::size(pieces)].raw;
            out.text += pieces[i % std::size(pieces)].text;
        }
        return out;
    };
    struct Case {
        const char* name;
        Piece piece;
    };
    // 2 << 20 and 3 << 20 are plain prefixes of 2 MiB and 3 MiB, which put the escapes far past
    // the start.
    const Case cases[] = {
        {"short", make(0, 9)},
        {"escapes throughout a long string", make(0, 400000)},
        {"a long plain run before the first escape", make(2 << 20, 3)},
        {"one escape at the very end", make(3 << 20, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string json = "\"" + c.piece.raw + "\"";
        // Reading into std::string takes the record path, where room is reserved from the scan
        // ahead.
        auto into_record = read_record<std::string>(json);
        ASSERT_TRUE(into_record) << into_record.error().to_string();
        EXPECT_TRUE(*into_record == c.piece.text);
        auto as_value = read_record<Value>(json);  // through the scratch buffer
        ASSERT_TRUE(as_value);
        EXPECT_TRUE(as_value->get<std::string>() == c.piece.text);
        auto as_view = read_record<std::string_view>(json);  // into the arena
        ASSERT_TRUE(as_view) << as_view.error().to_string();
        EXPECT_TRUE(**as_view == c.piece.text);
        // EscapedText must hand back the raw bytes unchanged and also give the same unescaped text
        // as the other readers.
        auto as_written = read_record<EscapedText>(json);  // kept escaped, unescaped when used
        ASSERT_TRUE(as_written) << as_written.error().to_string();
        EXPECT_TRUE((*as_written)->raw() == c.piece.raw);
        EXPECT_TRUE((*as_written)->unescaped() == c.piece.text);
    }

    const Piece long_one = make(0, 300000);
    // The quote is column 1 and the raw bytes take columns 2 to size + 1, so the 0x01 breaks at
    // size + 2.
    const std::string col = std::to_string(long_one.raw.size() + 2);
    const std::string bad_control = "\"" + long_one.raw + "\x01\"";
    const std::string bad_escape = "\"" + long_one.raw + "\\x\"";
    const std::string unended = "\"" + long_one.raw;
    EXPECT_EQ(outcome(read_record<std::string>(bad_control)),
              "control character (\\u0000-\\u001F) found while parsing a string at line 1 column " + col);
    // The backslash is at size + 2 and the breaking x is at size + 3.
    EXPECT_EQ(outcome(read_record<std::string>(bad_escape)),
              "invalid escape at line 1 column " + std::to_string(long_one.raw.size() + 3));
    // The text ends on its last byte, so EOF is reported at column size + 1.
    EXPECT_EQ(outcome(read_record<std::string>(unended)),
              "EOF while parsing a string at line 1 column " + std::to_string(long_one.raw.size() + 1));
    // Every target type must report each of the three faults with the same text and position as
    // std::string does.
    for (const std::string* text : {&bad_control, &bad_escape, &unended}) {
        EXPECT_EQ(outcome(read_record<std::string_view>(*text)), outcome(read_record<std::string>(*text)));
        EXPECT_EQ(outcome(read_record<EscapedText>(*text)), outcome(read_record<std::string>(*text)));
    }
    // Every fault an escape can have shows as it does when the string is unescaped.
    for (const char* bad : {R"("\u12")", R"("\u12G4")", R"("\uDC00")", R"("\uD800")", R"("\uD800\u0041")",
                            R"("\uD800x")", R"("ab\)", "\"a\tb\""})
        EXPECT_EQ(outcome(read_record<EscapedText>(bad)), outcome(read_record<std::string>(bad))) << bad;
}

// A kept string is a view into the text when it has no escapes, else into the arena, where
// it stays in place however many strings follow it.
TEST(ReaderStrings, KeptStringsPointIntoTheTextOrIntoTheArena) {
    std::string text = "[";
    std::vector<std::string> expected;
    // Even entries are plain and odd entries have escapes. The i % 90 padding varies the length of
    // each unescaped string in the arena.
    for (int i = 0; i < 5000; ++i) {
        if (i > 0) text += ',';
        if (i % 2 == 0) {
            text += fmt::format(R"("plain {}")", i);
            expected.push_back(fmt::format("plain {}", i));
        } else {
            text += fmt::format(R"("esc\"aped\n\u00e9 {}{}")", i, std::string(static_cast<std::size_t>(i % 90), 'x'));
            expected.push_back(fmt::format("esc\"aped\n\xC3\xA9 {}{}", i, std::string(static_cast<std::size_t>(i % 90), 'x')));
        }
    }
    // The last string has an even index but ends in an escape, so it is unescaped into the arena,
    // and it is longer than a shared block.
    text += ",\"" + std::string(40000, 'y') + "\\t\"]";  // longer than a shared block
    expected.push_back(std::string(40000, 'y') + "\t");

    StringArena arena;
    // The reader is driven by hand so every string goes through kept_string with this arena.
    Reader r(text, ReadOptions{.arena = &arena});
    ASSERT_EQ(r.peek(), '[');
    // bump consumes the '[' that peek only looked at.
    r.bump();
    std::vector<std::string_view> views;
    bool first = true;
    for (;;) {
        // A result of 0 ends the list and a negative one is a failure.
        int e = r.next_element(first);
        ASSERT_GE(e, 0);
        if (e == 0) break;
        ASSERT_EQ(r.peek(), '"');
        // emplace_back makes the slot that kept_string writes the view into.
        ASSERT_TRUE(r.kept_string(views.emplace_back())) << r.error().to_string();
    }
    ASSERT_EQ(views.size(), expected.size());
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (std::size_t i = 0; i < views.size(); ++i) {
        EXPECT_TRUE(views[i] == expected[i]) << i;
        const bool in_text = views[i].data() >= begin && views[i].data() < end;
        // There are 5001 views. Index 5000 is even but holds an escape, so i + 1 < views.size()
        // excludes it from the strings that point into the text.
        EXPECT_EQ(in_text, i % 2 == 0 && i + 1 < views.size()) << i;
    }

    // Without an arena a string with escapes cannot be kept; a plain one still can.
    Reader plain(R"("abc")");
    std::string_view v;
    ASSERT_EQ(plain.peek(), '"');
    EXPECT_TRUE(plain.kept_string(v));
    EXPECT_EQ(v, "abc");
    Reader escaped(R"("a\nc")");
    ASSERT_EQ(escaped.peek(), '"');
    // Without an arena, a string with escapes is refused and error() says why.
    EXPECT_FALSE(escaped.kept_string(v));
    EXPECT_EQ(escaped.error().to_string(), "a string with escapes has no arena to be unescaped into at line 1 column 2");
}

TEST(ReaderAny, ObjectsKeepFirstPlaceAndLastValue) {
    auto v = read_record<Value>(R"( {"b":1,"a":{"x":[true,false,null]},"b":"two"} )");
    ASSERT_TRUE(v) << v.error().to_string();
    // "b" keeps its first place in the object but takes its last value, "two".
    EXPECT_EQ(to_json(*v), R"({"b":"two","a":{"x":[true,false,null]}})");

    // Enough keys to use the index, with repeats.
    std::string text = "{";
    // This builds 40 distinct keys, k0 to k39, before k3 and k39 are repeated.
    for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    text += "\"k3\":\"again\",\"k39\":null}";
    auto big = read_record<Value>(text);
    ASSERT_TRUE(big);
    const auto& obj = big->get<Object>();
    // The repeats replace values in place, so the size stays at 40.
    ASSERT_EQ(obj.size(), 40u);
    EXPECT_EQ(obj[3].second, Value("again"));
    EXPECT_TRUE(obj[39].second.is_null());
}

TEST(ReaderAny, WrittenBackCompactly) {
    auto v = read_record<Value>("[ 1.0 , -0 , 1e300 , 2.5E-10 , 123456789012345678901234 , \"\\u0001\\t\" ]");
    ASSERT_TRUE(v);
    EXPECT_EQ(to_json(*v), "[1.0,-0.0,1e+300,2.5e-10,1.2345678901234569e+23,\"\\u0001\\t\"]");
}

TEST(ReaderNesting, AllowanceOf127OpenBrackets) {
    // nest(n) is n opening brackets followed by n closing ones.
    auto nest = [](int n) { return std::string(static_cast<std::size_t>(n), '[') + std::string(static_cast<std::size_t>(n), ']'); };
    EXPECT_EQ(read_any(nest(127)), "ok");
    // The 128th open bracket breaks the allowance and is reported at its own column, 128.
    EXPECT_EQ(read_any(nest(128)), "recursion limit exceeded at line 1 column 128");
    // Skipped values take no allowance ...
    EXPECT_EQ(outcome(read_record<Empty>("{\"deep\":" + nest(5000) + "}")), "ok");
    // ... unless asked to, as the discovery file is.
    EXPECT_EQ(outcome(read_record<Empty>("{\"deep\":" + nest(126) + "}", ReadOptions{true})), "ok");
    // With ReadOptions{true}, the outer object counts as one level, so 126 inner brackets pass and
    // 127 fail. The prefix {"deep": is 8 bytes, which puts the 127th inner bracket at column 135.
    EXPECT_EQ(outcome(read_record<Empty>("{\"deep\":" + nest(127) + "}", ReadOptions{true})),
              "recursion limit exceeded at line 1 column 135");
}

TEST(ReaderInvalidType, NamesWhatWasFound) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Scalars are reported at the column after their last byte. Lists and maps are reported at the
    // count of bytes before their bracket on its line, as with "  [1]" at column 2. Numbers are
    // shown in normal form, so 1.50 shows as 1.5 and 2e0 shows as 2.0.
    const Case cases[] = {
        {"null", "invalid type: null, expected a string at line 1 column 4"},
        {"true", "invalid type: boolean `true`, expected a string at line 1 column 4"},
        {" false", "invalid type: boolean `false`, expected a string at line 1 column 6"},
        {"12", "invalid type: integer `12`, expected a string at line 1 column 2"},
        {"-12", "invalid type: integer `-12`, expected a string at line 1 column 3"},
        {"1.50", "invalid type: floating point `1.5`, expected a string at line 1 column 4"},
        {"2e0", "invalid type: floating point `2.0`, expected a string at line 1 column 3"},
        {"  [1]", "invalid type: sequence, expected a string at line 1 column 2"},
        {"{\"a\":1}", "invalid type: map, expected a string at line 1 column 0"},
        {"\n {}", "invalid type: map, expected a string at line 2 column 1"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(read_record<std::string>(c.text)), c.expected) << c.text;

    // Found strings are shown with short escapes for quote, backslash, \n, \r, \t and NUL.
    EXPECT_EQ(outcome(read_record<bool>(R"("a\"b\\c\n\r\t\u0000\u0001\u007f\u0085é")")),
              "invalid type: string \"a\\\"b\\\\c\\n\\r\\t\\0\\u{1}\\u{7f}\\u{85}\xC3\xA9\", expected a boolean at line 1 "
              "column 41");
}

TEST(ReaderError, TextForm) {
    // A ReadError is built from a message, a line and a column, and to_string appends the position
    // after the message.
    ReadError e{"missing field `token`", 1, 180};
    EXPECT_EQ(e.to_string(), "missing field `token` at line 1 column 180");
}

}  // namespace
}  // namespace tyvo::json
