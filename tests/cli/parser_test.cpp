// Word classes, value rules and command word matching of the argument parser.
#include "cli/parser.hpp"

#include <gtest/gtest.h>

#include "parser_cases.hpp"

namespace tyvo {
namespace {

using namespace parser_test;

// In these rows a word is an option word when it starts with a dash, unless every character after
// the dash is an ASCII digit. So "-5" and "-007" stay plain words, while "-5a", "-1.5" and a dash
// before a non-ASCII digit are options. A lone "-" and "--" count as options. The empty word and
// words with a dash only later on do not.
TEST(ParserWordsTest, OptionWords) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"-", true},        {"--", true},        {"-x", true},      {"--json", true}, {"-5a", true},
        {"-1.5", true},     {"-\xD9\xA3", true},  // minus and an Arabic-Indic digit
        {"-5", false},      {"-007", false},     {"", false},       {"5", false},     {"x-", false},
    };
    for (const auto& [word, option] : cases) {
        // SCOPED_TRACE adds the word to any failure inside the loop, so a failing row is named in
        // the test output.
        SCOPED_TRACE(word);
        EXPECT_EQ(is_option_word(word), option);
    }
}

TEST(ParserWordsTest, BlankIsEmptyOrUnicodeWhiteSpaceOnly) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {" ", true},
        {"   ", true},
        {"\t\n\v\f\r", true},
        {"\xC2\x85", true},                  // next line
        {"\xC2\xA0", true},                  // no-break space
        {"\xE1\x9A\x80", true},              // ogham space mark
        {"\xE2\x80\x80\xE2\x80\x8A", true},  // en quad, hair space
        {"\xE2\x80\xA8\xE2\x80\xA9", true},  // line and paragraph separators
        {"\xE2\x80\xAF\xE2\x81\x9F", true},  // narrow no-break space, medium mathematical space
        {"\xE3\x80\x80", true},              // ideographic space
        {"\xE2\x80\x8B", false},             // zero width space is not White_Space
        {"\xE1\xA0\x8E", false},             // Mongolian vowel separator neither
        {"\x1C", false},                     // information separator: not White_Space
        {" a ", false},
        {"\xA0", false},  // a lone byte is not a no-break space
        {"-", false},
    };
    for (const auto& [text, blank] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(is_blank(text), blank);
    }
}

// Identifiers must be plain ASCII digits with no sign, spaces, radix prefix or fraction, and the
// value must lie from 1 to INT64_MAX. Leading zeros do not count against the range, so
// "0009223372036854775807" is still INT64_MAX, while "000" is zero and refused. One past the
// maximum, and values too long for any 64-bit type, are refused instead of wrapping.
TEST(ParserValuesTest, IdentifiersTakeAsciiDigitsFromOneToInt64Max) {
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
        {"1", 1},
        {"007", 7},
        {"9223372036854775807", INT64_MAX},
        {"0009223372036854775807", INT64_MAX},
        {"0", std::nullopt},
        {"000", std::nullopt},
        {"+5", std::nullopt},
        {"-5", std::nullopt},
        {"1.0", std::nullopt},
        {" 5", std::nullopt},
        {"5 ", std::nullopt},
        {" ", std::nullopt},
        {"", std::nullopt},
        {"\xEF\xBC\x91", std::nullopt},  // full-width digit one
        {"\xD9\xA3", std::nullopt},      // Arabic-Indic digit three
        {"9223372036854775808", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [word, value] : cases) {
        SCOPED_TRACE(word);
        auto got = parse_project_id(word);
        if (value) {
            ASSERT_TRUE(got.has_value());
            EXPECT_EQ(*got, *value);
        } else {
            ASSERT_FALSE(got.has_value());
            // A refused word comes back inside the error exactly as given, including the empty
            // string, because the expected error is built from the same word.
            EXPECT_EQ(got.error(), ParseError::invalid_project_id(word));
        }
    }
}

// All six identifier parsers share the digit rule. The table checks that each one reports its own
// error code and keeps the offending word in the error's first field.
TEST(ParserValuesTest, EachIdentifierHasItsOwnErrorKind) {
    using Parser = std::expected<std::int64_t, ParseError> (*)(std::string_view);
    const std::vector<std::pair<Parser, std::string>> cases = {
        {parse_project_id, "invalid_project_id"},     {parse_agent_tool_id, "invalid_agent_tool_id"},
        {parse_process_id, "invalid_process_id"},     {parse_todo_id, "invalid_todo_id"},
        {parse_scratchpad_id, "invalid_scratchpad_id"}, {parse_expected_revision, "invalid_expected_revision"},
    };
    for (const auto& [parse, code] : cases) {
        SCOPED_TRACE(code);
        // value() throws on an error result, so a parser that refused "12" fails this test with an
        // exception rather than a wrong comparison.
        EXPECT_EQ(parse("12").value(), 12);
        auto bad = parse("x1");
        ASSERT_FALSE(bad.has_value());
        EXPECT_EQ(bad.error().code(), code);
        EXPECT_EQ(bad.error().first, "x1");
    }
}

// Limit and offset share one rule: at most one leading plus, then ASCII digits up to UINT64_MAX.
// They differ only at zero, which an offset accepts and a limit refuses, and "+0" splits the same
// way. A bare or doubled plus, a trailing plus, spaces and exponent notation are refused by both.
TEST(ParserValuesTest, LimitAndOffset) {
    struct Case {
        std::string word;
        std::optional<std::uint64_t> limit;
        std::optional<std::uint64_t> offset;
    };
    const std::vector<Case> cases = {
        {"5", 5, 5},
        {"+5", 5, 5},
        {"007", 7, 7},
        {"0", std::nullopt, 0},
        {"+0", std::nullopt, 0},
        {"18446744073709551615", UINT64_MAX, UINT64_MAX},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt},
        {"++5", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {" 5", std::nullopt, std::nullopt},
        {"5+", std::nullopt, std::nullopt},
        {"1e3", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        auto limit = parse_limit(c.word);
        auto offset = parse_offset(c.word);
        if (c.limit) EXPECT_EQ(limit.value(), *c.limit);
        else EXPECT_EQ(limit.error(), ParseError::invalid_limit(c.word));
        if (c.offset) EXPECT_EQ(offset.value(), *c.offset);
        else EXPECT_EQ(offset.error(), ParseError::invalid_offset(c.word));
    }
}

// The single-word commands accept nothing but an optional --json. The first offending word decides
// the error, so "extra --bogus" reports the argument and "--bogus extra" reports the flag. An
// empty word and "-5" are not option words, so they are unexpected arguments, while "-" and
// "--json=true" are unknown flags. The last field of each row is the command label the error
// carries.
TEST(ParserCommandWordsTest, SingleCommandsTakeOnlyJson) {
    expect_accepts({
        {{"version"}, VersionCommand{false}},
        {{"version", "--json"}, VersionCommand{true}},
        {{"status"}, StatusCommand{false}},
        {{"status", "--json"}, StatusCommand{true}},
        {{"doctor"}, DoctorCommand{false}},
        {{"doctor", "--json"}, DoctorCommand{true}},
    });
    expect_rejects({
        {{"status", "--json", "--json"}, "duplicate_flag", "duplicate flag: --json", "status"},
        {{"status", "extra"}, "unexpected_argument", "unexpected argument: extra", "status"},
        {{"status", "--bogus"}, "unknown_flag", "unknown flag: --bogus", "status"},
        {{"status", "extra", "--bogus"}, "unexpected_argument", "unexpected argument: extra", "status"},
        {{"status", "--bogus", "extra"}, "unknown_flag", "unknown flag: --bogus", "status"},
        {{"status", ""}, "unexpected_argument", "unexpected argument: ", "status"},
        {{"version", "-5"}, "unexpected_argument", "unexpected argument: -5", "version"},
        {{"doctor", "-"}, "unknown_flag", "unknown flag: -", "doctor"},
        {{"doctor", "--json", "x"}, "unexpected_argument", "unexpected argument: x", "doctor"},
        {{"version", "--json=true"}, "unknown_flag", "unknown flag: --json=true", "version"},
    });
}

// A first word that matches no command is an unknown command with no label. Matching is
// case-sensitive, and "-5" counts as a command word while "-" and "--title" are flags. A group
// word with nothing after it is a missing command whose message points at that group's help.
// Inside a group, a sub-command word of another group is still unknown, and the error is labelled
// with the group.
TEST(ParserCommandWordsTest, UnknownAndMissingCommandWords) {
    expect_rejects({
        {{"frob"}, "unknown_command", "unknown command: frob", std::nullopt},
        {{"frob", "bar"}, "unknown_command", "unknown command: frob", std::nullopt},
        {{"Status"}, "unknown_command", "unknown command: Status", std::nullopt},
        {{"-5"}, "unknown_command", "unknown command: -5", std::nullopt},
        {{"-"}, "unknown_flag", "unknown flag: -", std::nullopt},
        {{"--title", "x", "todos"}, "unknown_flag", "unknown flag: --title", std::nullopt},
        {{""}, "unknown_command", "unknown command: ", std::nullopt},
        {{"projects"}, "missing_command",
         "missing command after projects. Run `tyvo projects --help` to see available commands.", "projects"},
        {{"routine"}, "missing_command",
         "missing command after routine. Run `tyvo routine --help` to see available commands.", "routine"},
        {{"scratchpads"}, "missing_command",
         "missing command after scratchpads. Run `tyvo scratchpads --help` to see available commands.",
         "scratchpads"},
        // The global JSON switch arrives as a trailing word, so it stands where the sub-command would.
        {{"projects", "--json"}, "unknown_flag", "unknown flag: --json", "projects"},
        {{"todos", "--json"}, "unknown_flag", "unknown flag: --json", "todos"},
        {{"scratchpads", "--json"}, "unknown_flag", "unknown flag: --json", "scratchpads"},
        {{"processes", "--raw"}, "unknown_flag", "unknown flag: --raw", "processes"},
        {{"projects", "List"}, "unknown_command", "unknown command: List", "projects"},
        {{"projects", "-5"}, "unknown_command", "unknown command: -5", std::nullopt},
        {{"projects", ""}, "unknown_command", "unknown command: ", "projects"},
        {{"projects", "-"}, "unknown_flag", "unknown flag: -", "projects"},
        {{"routine", "bundles"}, "unknown_command", "unknown command: bundles", "routine"},
        {{"commands", "start"}, "unknown_command", "unknown command: start", "commands"},
        {{"agents", "frob"}, "unknown_command", "unknown command: frob", "agents"},
        {{"processes", "status"}, "unknown_command", "unknown command: status", "processes"},
        {{"todos", "archive"}, "unknown_command", "unknown command: archive", "todos"},
        {{"scratchpads", "show"}, "unknown_command", "unknown command: show", "scratchpads"},
        {{"scratchpads", "-5"}, "unknown_command", "unknown command: -5", std::nullopt},
        {{"scratchpads", "--x"}, "unknown_flag", "unknown flag: --x", "scratchpads"},
        // A sub-command word of another group is no sub-command here.
        {{"todos", "spawn"}, "unknown_command", "unknown command: spawn", "todos"},
        {{"processes", "bundle"}, "unknown_command", "unknown command: bundle", "processes"},
    });
}

}  // namespace
}  // namespace tyvo
