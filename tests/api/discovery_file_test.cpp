/*
 * Tests read_raw_discovery, which parses the discovery file's text into a RawDiscovery of nine
 * known members and skips any other members. It accepts either an object or a nine-element array
 * and reports the first failure as a single message with line and column. Only JSON shape and
 * types are checked here; value rules such as refusing empty capabilities come later. Cases cover
 * optional members absent or null, u32 and u16 ranges, duplicates, trailing data and a nesting
 * limit inside skipped members.
 */
#include "api/discovery_file.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tyvo {
namespace {

// Same reduction as in the scope tests: "ok" or the full error text.
std::string outcome(std::string_view text) {
    auto r = read_raw_discovery(text);
    return r ? std::string("ok") : r.error().to_string();
}

// The capabilities repeat an entry and the token holds an escaped tab; the read keeps both as they
// are.
const std::string kFull =
    R"({"schemaVersion":2,"apiVersion":"1","appVersion":"0.9.0","baseUrl":"http://127.0.0.1:4567/api/",)"
    R"("apiBaseUrl":"http://127.0.0.1:4568/api/","token":"t\tok","capabilities":["version","status","version"],)"
    R"("pid":4242,"port":4568})";

TEST(DiscoveryFile, ReadsAllNineMembersAndSkipsOthers) {
    std::string text = kFull;
    // An unknown member with nested arrays, objects and null is put right after the opening brace,
    // so skipping must handle each value kind before the real members follow.
    text.insert(1, R"("note":{"a":[1,{"b":[]}],"c":null}, )");
    // Trailing whitespace after the object, carriage return and tab included, is accepted.
    auto r = read_raw_discovery(text + "\n \r\n\t");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->schema_version, 2u);
    EXPECT_EQ(r->api_version, "1");
    EXPECT_EQ(r->app_version, "0.9.0");
    EXPECT_EQ(r->base_url, "http://127.0.0.1:4567/api/");
    EXPECT_EQ(r->api_base_url, "http://127.0.0.1:4568/api/");
    EXPECT_EQ(r->token, "t\tok");  // escapes decoded, nothing trimmed
    EXPECT_EQ(r->capabilities, (std::vector<std::string>{"version", "status", "version"}));
    EXPECT_EQ(r->pid, 4242u);
    EXPECT_EQ(r->port, 4568);
}

TEST(DiscoveryFile, OptionalMembersAbsentOrNull) {
    // Zero, empty and blank values all pass this stage, because only shape and type are checked.
    const char* text =
        R"({"schemaVersion":0,"apiVersion":"","appVersion":" ","baseUrl":"x","apiBaseUrl":null,"token":"",)"
        R"("capabilities":[],"pid":0,"port":null})";
    auto r = read_raw_discovery(text);
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_FALSE(r->api_base_url);
    EXPECT_FALSE(r->port);
    EXPECT_TRUE(r->capabilities.empty());  // refused later, not here

    // apiBaseUrl and port left out entirely behave the same as null.
    auto a = read_raw_discovery(R"({"schemaVersion":1,"apiVersion":"1","appVersion":"a","baseUrl":"b","token":"t",)"
                                R"("capabilities":["version"],"pid":1})");
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->api_base_url);
    EXPECT_FALSE(a->port);
}

TEST(DiscoveryFile, ArrayFormReadsLikeTheObject) {
    // Array order is schemaVersion, apiVersion, appVersion, baseUrl, apiBaseUrl, token,
    // capabilities, pid, port. A trailing 0 is a present port, not none.
    auto r = read_raw_discovery(R"([3,"1","v","http://b/api/",null,"tok",["version"],17,0])");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->schema_version, 3u);
    EXPECT_EQ(r->token, "tok");
    EXPECT_EQ(r->pid, 17u);
    EXPECT_EQ(r->port, 0);
    EXPECT_FALSE(r->api_base_url);
}

TEST(DiscoveryFile, Failures) {
    // Holds the seven required members and neither optional one, so cases can append port or
    // apiBaseUrl to build duplicates.
    const std::string members =
        R"("schemaVersion":1,"apiVersion":"1","appVersion":"a","baseUrl":"b","token":"t","capabilities":[],"pid":1)";
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"\xEF\xBB\xBF{" + members + "}", "expected value at line 1 column 1"},
        {"\"file\"", "invalid type: string \"file\", expected struct RawDiscovery at line 1 column 6"},
        {"null", "invalid type: null, expected struct RawDiscovery at line 1 column 4"},
        {"7", "invalid type: integer `7`, expected struct RawDiscovery at line 1 column 1"},
        {"{" + members + ",\"port\":null,\"port\":4567}", "duplicate field `port` at line 1 column 123"},
        {"{\"apiBaseUrl\":null," + members + ",\"apiBaseUrl\":\"x\"}", "duplicate field `apiBaseUrl` at line 1 column 135"},
        {"{\"pid\":1,\"pid\":2}", "duplicate field `pid` at line 1 column 14"},
        {R"({"schemaVersion":1,"apiVersion":"1","appVersion":"a","baseUrl":"b","capabilities":[]})",
         "missing field `token` at line 1 column 85"},
        {R"({"PID":1})", "missing field `schemaVersion` at line 1 column 9"},
        {"{" + members + "}\n{}", "trailing characters at line 2 column 1"},
        {"{" + members + ",\"extra\":[1,]}", "trailing comma at line 1 column 117"},
        {R"({"pid":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 9"},
        {R"({"pid":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 17"},
        {R"({"schemaVersion":1.0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 20"},
        {R"({"schemaVersion":1e0})", "invalid type: floating point `1.0`, expected u32 at line 1 column 20"},
        {R"({"port":65536})", "invalid value: integer `65536`, expected u16 at line 1 column 13"},
        {R"({"capabilities":null})", "invalid type: null, expected a sequence at line 1 column 20"},
        {R"({"capabilities":["version",1]})", "invalid type: integer `1`, expected a string at line 1 column 28"},
        {R"({"token":"a)" "\x01" R"("})", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 12"},
        {R"({"apiVersion":1})", "invalid type: integer `1`, expected a string at line 1 column 15"},
        {R"([1,"1","v","b",null,"t",[],17])", "invalid length 8, expected struct RawDiscovery with 9 elements at line 1 column 30"},
        {R"([1,"1","v","b",null,"t",[],17,null,0])", "trailing characters at line 1 column 36"},
        {R"([1,"1","v","b",null,"t",[],17,null,])", "trailing comma at line 1 column 36"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.text), c.expected) << c.text;
    // Port 0 is read as a present value; this reader does not refuse it.
    auto with_port = read_raw_discovery("{" + members + ",\"port\":0}");
    ASSERT_TRUE(with_port);
    EXPECT_EQ(with_port->port, 0);
}

TEST(DiscoveryFile, NestingInIgnoredMembersIsLimited) {
    // Builds n opening brackets followed by n closing ones.
    auto nest = [](int n) {
        return std::string(static_cast<std::size_t>(n), '[') + std::string(static_cast<std::size_t>(n), ']');
    };
    const std::string members =
        R"("schemaVersion":1,"apiVersion":"1","appVersion":"a","baseUrl":"b","token":"t","capabilities":[],"pid":1)";
    // 126 arrays nested inside the object are within the limit, but 127 are not. The error falls
    // at the 127th bracket, column 5 + 127 = 132.
    EXPECT_EQ(outcome("{" + members + ",\"x\":" + nest(126) + "}"), "ok");
    EXPECT_EQ(outcome("{\"x\":" + nest(127) + "}"), "recursion limit exceeded at line 1 column 132");
}

}  // namespace
}  // namespace tyvo
