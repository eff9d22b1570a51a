/*
 * Checks that pretty_json lays out parsed values with two-space indentation and one member or
 * element per line, while scalars, strings and empty containers stay on one line.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/reader.hpp"
#include "projects/pretty_json.hpp"

namespace tyvo::projects {
namespace {

// Reads the compact text through json::Reader, demanding a full value and nothing after it, then
// renders that value; a failed read is reported with the input text.
std::string pretty(const std::string& compact) {
    json::Reader reader(compact);
    json::Value value;
    EXPECT_TRUE(reader.any(value) && reader.finish()) << compact;
    return pretty_json(value);
}

TEST(PrettyJson, Layouts) {
    struct Case {
        const char* input;
        const char* expected;
    };
    const Case cases[] = {
        {"null", "null"},
        {"true", "true"},
        {"-12", "-12"},
        {"18446744073709551615", "18446744073709551615"},
        {R"("a\"b\\c\u0001/é")", R"("a\"b\\c\u0001/é")"},
        {"{}", "{}"},
        {"[]", "[]"},
        {R"({"z":1,"a":[]})", "{\n  \"z\": 1,\n  \"a\": []\n}"},
        {R"([[{}],{"k":[true,false]}])",
         "[\n  [\n    {}\n  ],\n  {\n    \"k\": [\n      true,\n      false\n    ]\n  }\n]"},
        {R"({"tab\there":"line\nfeed"})", "{\n  \"tab\\there\": \"line\\nfeed\"\n}"},
    };
    for (const auto& c : cases) EXPECT_EQ(pretty(c.input), c.expected) << c.input;
}

}  // namespace
}  // namespace tyvo::projects
