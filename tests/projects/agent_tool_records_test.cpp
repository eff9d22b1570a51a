/*
 * Tests how agent tool records are read from JSON text with json::read_record and written back
 * with json::Writer or agent_tool_config_pretty_text. Each test builds a configuration with
 * config_json, reads it, and compares what is written back. Together they pin down the rules. An
 * absent or null headlessCmd is always written as null. Capabilities keep their members, their
 * order and their values, though whitespace and number spelling are normalised. Member order in
 * the input does not matter, and unknown members are dropped. Each refused shape has an exact
 * error message.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/record.hpp"
#include "json/writer.hpp"
#include "projects/agent_tool_records.hpp"
#include "support/record_checks.hpp"

namespace tyvo {
namespace {

using test::read_error;

// A configuration with `capabilities` and `headlessCmd` filled in by the test.
std::string config_json(const std::string& tail) {
    // Every member except headlessCmd and capabilities is fixed here, so tail must start with a
    // comma. An empty tail leaves capabilities out, which the reader refuses.
    return R"({"id":7,"name":"Claude","command":"claude","defaultArgs":"--fast","icon":"c.svg","toolType":"claude",)"
           R"("toolTypeMode":"auto","position":2,"enabled":true,"promptMode":"stdin")" +
           tail + "}";
}

// Serializes compactly and hands back the writer's text, so results can be compared as whole
// strings.
std::string written(const ApiAgentToolConfig& config) {
    json::Writer w;
    write_api_agent_tool_config_json(config, w);
    return w.take();
}

TEST(AgentToolRecords, HeadlessCommandAbsentOrNullIsWrittenAsNull) {
    const std::string expected =
        R"({"id":7,"name":"Claude","command":"claude","defaultArgs":"--fast","icon":"c.svg","toolType":"claude",)"
        R"("toolTypeMode":"auto","position":2,"enabled":true,"headlessCmd":null,"promptMode":"stdin","capabilities":{}})";
    // Leaving headlessCmd out and sending it as null both give an empty optional. The writer still
    // emits "headlessCmd":null, placed between enabled and promptMode.
    for (const std::string tail : {R"(,"capabilities":{})", R"(,"headlessCmd":null,"capabilities":{})"}) {
        auto c = json::read_record<ApiAgentToolConfig>(config_json(tail));
        ASSERT_TRUE(c) << c.error().to_string();
        EXPECT_FALSE((*c)->headless_cmd);
        EXPECT_EQ(written(**c), expected);
    }
}

TEST(AgentToolRecords, CapabilitiesAreKeptAsReceived) {
    auto c = json::read_record<ApiAgentToolConfig>(
        config_json(R"(,"capabilities": { "b" : 1.5e300, "a" : [ true , null , "x\ty" ] , "n": -3})"));
    ASSERT_TRUE(c) << c.error().to_string();
    const std::string out = written(**c);
    // The output has no whitespace, 1.5e300 comes back as 1.5e+300, and the \t escape is kept. The
    // closing "}}" shows capabilities is the last member of the configuration.
    EXPECT_NE(out.find(R"("capabilities":{"b":1.5e+300,"a":[true,null,"x\ty"],"n":-3}})"), std::string::npos)
        << out;

    // A JSON null for capabilities is accepted and kept as null, unlike an absent member, which is
    // refused below.
    auto null_caps = json::read_record<ApiAgentToolConfig>(config_json(R"(,"capabilities":null)"));
    ASSERT_TRUE(null_caps);
    EXPECT_TRUE((*null_caps)->capabilities.is_null());
    EXPECT_NE(written(**null_caps).find(R"("capabilities":null})"), std::string::npos);

    EXPECT_EQ(read_error<ApiAgentToolConfig>(config_json("")), "missing field `capabilities`");
}

TEST(AgentToolRecords, ConfigurationReadsInAnyMemberOrder) {
    // All members are given in reverse, with an extra nested unknown member. The output follows
    // declaration order, drops the unknown member, and shows that capabilities may be an array.
    auto c = json::read_record<ApiAgentToolConfig>(
        R"({"capabilities":[],"promptMode":"p","headlessCmd":"h","enabled":false,"position":-1,"toolTypeMode":"m",)"
        R"("toolType":"t","icon":"","defaultArgs":"","command":"c","name":"n","id":1,"unknown":{"deep":[1,2]}})");
    ASSERT_TRUE(c) << c.error().to_string();
    EXPECT_EQ(written(**c),
              R"({"id":1,"name":"n","command":"c","defaultArgs":"","icon":"","toolType":"t","toolTypeMode":"m",)"
              R"("position":-1,"enabled":false,"headlessCmd":"h","promptMode":"p","capabilities":[]})");
}

TEST(AgentToolRecords, RefusedMembers) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Each case differs from a valid configuration in one member only. 9223372036854775808 is one
    // more than the largest i64. The 2.0 case shows that an integral floating value is still
    // refused.
    const Case cases[] = {
        {R"({"id":7,"name":"n","command":"c","defaultArgs":["a"],"icon":"","toolType":"t","toolTypeMode":"m","position":1,"enabled":true,"promptMode":"p","capabilities":{}})",
         "invalid type: sequence, expected a string"},
        {R"({"id":7,"name":"n","command":"c","defaultArgs":"","icon":"","toolType":"t","toolTypeMode":"m","position":2.0,"enabled":true,"promptMode":"p","capabilities":{}})",
         "invalid type: floating point `2.0`, expected i64"},
        {R"({"id":9223372036854775808,"name":"n","command":"c","defaultArgs":"","icon":"","toolType":"t","toolTypeMode":"m","position":2,"enabled":true,"promptMode":"p","capabilities":{}})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"id":7,"name":"n","command":"c","defaultArgs":"","icon":"","toolType":"t","toolTypeMode":"m","position":2,"enabled":null,"promptMode":"p","capabilities":{}})",
         "invalid type: null, expected a boolean"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<ApiAgentToolConfig>(c.text), c.message) << c.text;

    // The delete reply needs detachedProcessIds even when the other members are present.
    EXPECT_EQ(read_error<ApiAgentToolDeleteResponse>(R"({"id":1,"deleted":true})"),
              "missing field `detachedProcessIds`");
    // A null agentTool is refused, with the message naming the expected struct.
    EXPECT_EQ(read_error<ApiAgentToolConfigResponse>(R"({"agentTool":null})"),
              "invalid type: null, expected struct ApiAgentToolConfig");
    // The first agentTool has capabilities 1, which is accepted because capabilities may hold any
    // JSON value. So the error comes only from the repeated key.
    EXPECT_EQ(read_error<ApiAgentToolConfigResponse>(R"({"agentTool":)" + config_json(R"(,"capabilities":1)") +
                                                     R"(,"agentTool":1})"),
              "duplicate field `agentTool`");
    EXPECT_EQ(read_error<ApiAgentToolConfigResponse>(R"({"tool":{}})"), "missing field `agentTool`");
    // A list row needs toolType, but it does not need icon or the other members of the full
    // configuration.
    EXPECT_EQ(read_error<ApiAgentToolListResponse>(R"({"agentTools":[{"id":1,"name":"n","command":"c","enabled":true}]})"),
              "missing field `toolType`");
}

TEST(AgentToolRecords, AcceptedShapes) {
    // An empty detachedProcessIds array is accepted and read as an empty vector.
    auto del = json::read_record<ApiAgentToolDeleteResponse>(R"({"id":1,"deleted":false,"detachedProcessIds":[]})");
    ASSERT_TRUE(del);
    EXPECT_TRUE(del->detached_process_ids.empty());

    // The single-tool reply also comes as an array of its one member.
    auto one = json::read_record<ApiAgentToolConfigResponse>(std::string("[").append(config_json(R"(,"capabilities":{})")).append("]"));
    ASSERT_TRUE(one) << one.error().to_string();
    EXPECT_EQ((*one)->agent_tool.id, 7);

    auto empty = json::read_record<ApiAgentToolConfigListResponse>(R"({"agentTools":[]})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE((*empty)->agent_tools.empty());

    // A row carrying members of the full configuration drops them.
    auto rows = json::read_record<ApiAgentToolListResponse>(
        R"({"agentTools":[{"id":2,"icon":"x","name":"n","command":"c","toolType":"t","enabled":false}]})");
    ASSERT_TRUE(rows) << rows.error().to_string();
    json::Writer w;
    // The list row writer emits only id, name, command, toolType and enabled, in that order,
    // whatever order the row arrived in.
    write_api_agent_tool_json((*rows)->agent_tools.at(0), w);
    EXPECT_EQ(w.str(), R"({"id":2,"name":"n","command":"c","toolType":"t","enabled":false})");
}

// Pretty text indents by two spaces and puts ": " after each key. Empty containers are written as
// {} and [] on one line, capabilities keep their received order b, a, e, and there is no trailing
// newline.
TEST(AgentToolRecords, PrettyTextFollowsDeclarationOrder) {
    auto c = json::read_record<ApiAgentToolConfig>(
        config_json(R"(,"headlessCmd":"claude -p","capabilities":{"b":{},"a":[1,{"x":null}],"e":[]})"));
    ASSERT_TRUE(c) << c.error().to_string();
    EXPECT_EQ(agent_tool_config_pretty_text(**c),
              "{\n"
              "  \"id\": 7,\n"
              "  \"name\": \"Claude\",\n"
              "  \"command\": \"claude\",\n"
              "  \"defaultArgs\": \"--fast\",\n"
              "  \"icon\": \"c.svg\",\n"
              "  \"toolType\": \"claude\",\n"
              "  \"toolTypeMode\": \"auto\",\n"
              "  \"position\": 2,\n"
              "  \"enabled\": true,\n"
              "  \"headlessCmd\": \"claude -p\",\n"
              "  \"promptMode\": \"stdin\",\n"
              "  \"capabilities\": {\n"
              "    \"b\": {},\n"
              "    \"a\": [\n"
              "      1,\n"
              "      {\n"
              "        \"x\": null\n"
              "      }\n"
              "    ],\n"
              "    \"e\": []\n"
              "  }\n"
              "}");
}

}  // namespace
}  // namespace tyvo
