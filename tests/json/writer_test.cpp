/*
 * Checks the JSON writer's output text exactly. It covers string escaping through append_escaped,
 * including its sixteen-byte fast path, and EscapedText, a string kept in its read form, which
 * must be written the same as its unescaped text. It also covers chained Writer calls that open
 * and close containers and place commas, shortest round-trip formatting of doubles, and to_json on
 * a Value tree.
 */
#include "json/writer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/float_format.hpp"

namespace tyvo::json {
namespace {

TEST(Writer, EscapesOnlyQuoteBackslashAndControls) {
    std::string out;
    append_escaped(out, "a\tb\"c\x01\xC3\xA9/\x7F\\\b\f\n\r\x1F");
    EXPECT_EQ(out, "\"a\\tb\\\"c\\u0001\xC3\xA9/\x7F\\\\\\b\\f\\n\\r\\u001f\"");
}

TEST(Writer, EscapesInLongRunsAtEveryOffset) {
    // The fast path scans sixteen bytes at a time; put the escape at each offset.
    for (std::size_t at = 0; at < 40; ++at) {
        std::string in(40, 'x');
        in[at] = '"';
        std::string expect(1, '"');
        // The expected form is a quote, the x's before the offset, an escaped quote, the rest, and
        // a closing quote; at offset 0 the prefix is empty.
        expect.append(in, 0, at).append("\\\"").append(in, at + 1).push_back('"');
        std::string out;
        append_escaped(out, in);
        EXPECT_EQ(out, expect) << at;
    }
    std::string zero(1, '\0');
    std::string out;
    append_escaped(out, "abcdefgh" + zero + "ijklmnop");
    EXPECT_EQ(out, "\"abcdefgh\\u0000ijklmnop\"");
}

// A string kept as it was read goes out as its unescaped text would: escapes the writer
// does not use (\/, \u for printable characters, surrogate pairs) come out in its own form.
TEST(Writer, KeptEscapedTextIsWrittenAsItsUnescapedText) {
    struct Case {
        const char* raw;
        const char* text;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {R"(\"\\\/\b\f\n\r\t)", "\"\\/\b\f\n\r\t"},
        {R"(\u0041\u00e9\u20AC)", "A\xC3\xA9\xE2\x82\xAC"},
        {R"(\uD83D\uDE00 and \ud83d\ude00)", "\xF0\x9F\x98\x80 and \xF0\x9F\x98\x80"},
        {R"(a\u0000b\u001Fc\u007f)", "a\0b\x1F" "c\x7F"},
        {"caf\xC3\xA9 \\n", "caf\xC3\xA9 \n"},
        {R"(\\\\n)", "\\\\n"},
    };
    for (const Case& c : cases) {
        // Lengths from the raw form: "a\0b" holds a NUL.
        const std::string text = c.raw == std::string_view(R"(a\u0000b\u001Fc\u007f)")
                                     ? std::string("a\0b\x1F" "c\x7F", 6)
                                     : std::string(c.text);
        const EscapedText kept(c.raw);
        EXPECT_EQ(kept.unescaped(), text) << c.raw;
        EXPECT_EQ(kept.empty(), text.empty()) << c.raw;
        Writer from_kept;
        from_kept.string(kept);
        Writer from_text;
        from_text.string(text);
        EXPECT_EQ(from_kept.str(), from_text.str()) << c.raw;
    }
}

TEST(Writer, CompactContainersWithCommas) {
    Writer w;
    // Each value after the first in a container gets its comma without being asked. raw puts its
    // text in as given, as one value, and the largest unsigned 64-bit value is written in full.
    w.begin_object().key("a").integer(-5).key("b").begin_array();
    w.unsigned_integer(18446744073709551615ULL).boolean(true).null().begin_object().end_object();
    w.begin_array().end_array().end_array().key("c").string("x").key("d").raw("{\"q\":1}").end_object();
    EXPECT_EQ(w.str(), "{\"a\":-5,\"b\":[18446744073709551615,true,null,{},[]],\"c\":\"x\",\"d\":{\"q\":1}}");
}

TEST(Writer, FloatsShortestRoundTrip) {
    struct Case {
        double v;
        const char* text;
    };
    // Whole numbers keep a ".0". Plain notation holds up to 1e20 and down to 1e-7; beyond that,
    // exponents appear, with an explicit + when positive. 2^64 prints its shortest round-trip
    // digits padded with zeros.
    const Case cases[] = {
        {3.0, "3.0"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {0.1, "0.1"},
        {-1.5, "-1.5"},
        {100000.0, "100000.0"},
        {1e20, "100000000000000000000.0"},
        {1e21, "1e+21"},
        {1.5e300, "1.5e+300"},
        {1e-7, "0.0000001"},
        {1.5e-8, "1.5e-8"},
        {123.456, "123.456"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {18446744073709551616.0, "18446744073709552000.0"},
    };
    for (const auto& c : cases) {
        Writer w;
        w.floating(c.v);
        EXPECT_EQ(w.str(), c.text);
    }
    Writer w;
    // Infinity and NaN have no JSON form and are written as null.
    w.begin_array().floating(std::numeric_limits<double>::infinity()).floating(NAN).end_array();
    EXPECT_EQ(w.str(), "[null,null]");
}

TEST(Writer, AnyValueKeepsOrderAndKinds) {
    Value v(Object{{"z", Value(std::int64_t{-1})},
                   {"a", Value(Array{Value(2.0), Value(std::uint64_t{7}), Value("s\n"), Value(Null{})})},
                   {"m", Value(false)}});
    // Members stay in their given order z, a, m rather than being sorted; the double 2.0 keeps its
    // .0, while the unsigned 7 does not.
    EXPECT_EQ(to_json(v), "{\"z\":-1,\"a\":[2.0,7,\"s\\n\",null],\"m\":false}");
}

}  // namespace
}  // namespace tyvo::json
