// The JSONTestSuite parsing files: y_ accepted, n_ refused, i_ outcomes recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace tyvo::json {
namespace {

// Record with one optional member, so in the wrapped text {"x":TEXT} the member x is not one of
// its members and TEXT is read only by the reader's path for unknown members; that reading is the
// as_skipped outcome.
struct Skipper {
    std::optional<bool> unused;
};
// Describes Skipper to read_record through a std::type_identity tag: the record name and its one
// optional member, which the suite texts never supply.
auto json_table(std::type_identity<Skipper>) { return record("Skipper", optional("unused", &Skipper::unused)); }

// The two readings of one suite text, each kept as "ok" or the error's full message, so a change
// in the message or its position shows up in the test output.
struct Outcomes {
    std::string as_value;    // the text read as any JSON value
    std::string as_skipped;  // the text as the value of an unknown member: {"x":TEXT}
};

// Reads the whole file in binary mode, so a byte-order mark, UTF-16 bytes or invalid UTF-8 reach
// the reader exactly as stored.
std::string text_of(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

Outcomes outcomes(const std::string& text) {
    auto a = read_record<Value>(text);
    auto b = read_record<Skipper>("{\"x\":" + text + "}");
    return {a ? "ok" : a.error().to_string(), b ? "ok" : b.error().to_string()};
}

// Collects the files in the test data's json directory whose names start with the given letter and
// an underscore; the size check leaves out a name of just two characters. Sorting fixes the order,
// which directory iteration does not.
std::vector<std::filesystem::path> suite_files(char kind) {
    std::vector<std::filesystem::path> out;
    // TYVO_TESTDATA_DIR must expand to a string literal, since it is joined to "/json" by literal
    // concatenation.
    for (const auto& e : std::filesystem::directory_iterator(TYVO_TESTDATA_DIR "/json")) {
        auto name = e.path().filename().string();
        if (name.size() > 2 && name[0] == kind && name[1] == '_') out.push_back(e.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(JsonTestSuite, AcceptsEveryWellFormedText) {
    auto files = suite_files('y');
    // An empty data set would leave the loop with nothing to check, and the test would pass.
    ASSERT_FALSE(files.empty());
    for (const auto& p : files) {
        auto o = outcomes(text_of(p));
        EXPECT_EQ(o.as_value, "ok") << p.filename();
        // Both readings must succeed; the file name is streamed into each failure so it names the
        // text.
        EXPECT_EQ(o.as_skipped, "ok") << p.filename();
    }
}

TEST(JsonTestSuite, RefusesEveryMalformedText) {
    auto files = suite_files('n');
    ASSERT_FALSE(files.empty());
    for (const auto& p : files) {
        auto o = outcomes(text_of(p));
        // Any error message counts as a refusal here; unlike the i_ files, the message and
        // position are not checked.
        EXPECT_NE(o.as_value, "ok") << p.filename();
        EXPECT_NE(o.as_skipped, "ok") << p.filename();
    }
}

TEST(JsonTestSuite, ImplementationDefinedOutcomes) {
    // Numbers: integers beyond 64 bits become floating point; magnitudes beyond the
    // double range are refused, tiny ones read as zero. Escapes: lone or broken
    // surrogate escapes are refused. Raw bytes: the reader is handed text already
    // decoded to UTF-8, so bytes inside strings are kept as they are; a byte-order mark
    // or UTF-16 text cannot start a value. Nesting: 500 levels exceed the allowance,
    // except in a skipped value.
    const std::map<std::string, Outcomes> expected = {
        {"i_number_double_huge_neg_exp.json",
         {"ok", "ok"}},
        {"i_number_huge_exp.json",
         {"number out of range at line 1 column 136", "number out of range at line 1 column 141"}},
        {"i_number_neg_int_huge_exp.json",
         {"number out of range at line 1 column 9", "number out of range at line 1 column 14"}},
        {"i_number_pos_double_huge_exp.json",
         {"number out of range at line 1 column 10", "number out of range at line 1 column 15"}},
        {"i_number_real_neg_overflow.json",
         {"number out of range at line 1 column 15", "number out of range at line 1 column 20"}},
        {"i_number_real_pos_overflow.json",
         {"number out of range at line 1 column 14", "number out of range at line 1 column 19"}},
        {"i_number_real_underflow.json",
         {"ok", "ok"}},
        {"i_number_too_big_neg_int.json",
         {"ok", "ok"}},
        {"i_number_too_big_pos_int.json",
         {"ok", "ok"}},
        {"i_number_very_big_negative_int.json",
         {"ok", "ok"}},
        {"i_object_key_lone_2nd_surrogate.json",
         {"lone leading surrogate in hex escape at line 1 column 8", "lone leading surrogate in hex escape at line 1 column 13"}},
        {"i_string_1st_surrogate_but_2nd_missing.json",
         {"unexpected end of hex escape at line 1 column 9", "unexpected end of hex escape at line 1 column 14"}},
        {"i_string_1st_valid_surrogate_2nd_invalid.json",
         {"lone leading surrogate in hex escape at line 1 column 14", "lone leading surrogate in hex escape at line 1 column 19"}},
        {"i_string_UTF-16LE_with_BOM.json",
         {"expected value at line 1 column 1", "expected value at line 1 column 6"}},
        {"i_string_UTF-8_invalid_sequence.json",
         {"ok", "ok"}},
        {"i_string_UTF8_surrogate_U+D800.json",
         {"ok", "ok"}},
        {"i_string_incomplete_surrogate_and_escape_valid.json",
         {"unexpected end of hex escape at line 1 column 10", "unexpected end of hex escape at line 1 column 15"}},
        {"i_string_incomplete_surrogate_pair.json",
         {"lone leading surrogate in hex escape at line 1 column 8", "lone leading surrogate in hex escape at line 1 column 13"}},
        {"i_string_incomplete_surrogates_escape_valid.json",
         {"lone leading surrogate in hex escape at line 1 column 14", "lone leading surrogate in hex escape at line 1 column 19"}},
        {"i_string_invalid_lonely_surrogate.json",
         {"unexpected end of hex escape at line 1 column 9", "unexpected end of hex escape at line 1 column 14"}},
        {"i_string_invalid_surrogate.json",
         {"unexpected end of hex escape at line 1 column 9", "unexpected end of hex escape at line 1 column 14"}},
        {"i_string_invalid_utf-8.json",
         {"ok", "ok"}},
        {"i_string_inverted_surrogates_U+1D11E.json",
         {"lone leading surrogate in hex escape at line 1 column 8", "lone leading surrogate in hex escape at line 1 column 13"}},
        {"i_string_iso_latin_1.json",
         {"ok", "ok"}},
        {"i_string_lone_second_surrogate.json",
         {"lone leading surrogate in hex escape at line 1 column 8", "lone leading surrogate in hex escape at line 1 column 13"}},
        {"i_string_lone_utf8_continuation_byte.json",
         {"ok", "ok"}},
        {"i_string_not_in_unicode_range.json",
         {"ok", "ok"}},
        {"i_string_overlong_sequence_2_bytes.json",
         {"ok", "ok"}},
        {"i_string_overlong_sequence_6_bytes.json",
         {"ok", "ok"}},
        {"i_string_overlong_sequence_6_bytes_null.json",
         {"ok", "ok"}},
        {"i_string_truncated-utf-8.json",
         {"ok", "ok"}},
        {"i_string_utf16BE_no_BOM.json",
         {"expected value at line 1 column 1", "expected value at line 1 column 6"}},
        {"i_string_utf16LE_no_BOM.json",
         {"expected value at line 1 column 2", "expected value at line 1 column 7"}},
        {"i_structure_500_nested_arrays.json",
         {"recursion limit exceeded at line 1 column 128", "ok"}},
        {"i_structure_UTF-8_BOM_empty_object.json",
         {"expected value at line 1 column 1", "expected value at line 1 column 6"}},
    };
    auto files = suite_files('i');
    // The count check catches recorded outcomes whose file is no longer present, which the lookup
    // below cannot see.
    EXPECT_EQ(files.size(), expected.size());
    for (const auto& p : files) {
        auto it = expected.find(p.filename().string());
        // ASSERT ends the test at the first i_ file with no recorded outcome, so a new suite file
        // needs an entry in the table.
        ASSERT_NE(it, expected.end()) << "no recorded outcome for " << p.filename();
        auto o = outcomes(text_of(p));
        // Both the accept-or-refuse result and the exact message, with its line and column, must
        // match the record.
        EXPECT_EQ(o.as_value, it->second.as_value) << p.filename();
        EXPECT_EQ(o.as_skipped, it->second.as_skipped) << p.filename();
    }
}

}  // namespace
}  // namespace tyvo::json
