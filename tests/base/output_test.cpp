/*
 * Checks write_error_output, which renders an ErrorOutput either as a "tyvo:" text line or as a
 * one-line JSON envelope. The tests pin the member order, the escaping rules, and that each call
 * makes a single write to the stream.
 */
#include "base/output.hpp"

#include <gtest/gtest.h>

namespace tyvo {
namespace {

TEST(ErrorOutputTest, TextForms) {
    StringStream err;
    // ErrorOutput is built from message, command and code, in that order.
    write_error_output(err, false, ErrorOutput{"boom", std::nullopt, "internal_error"});
    write_error_output(err, false, ErrorOutput{"boom", "todos list", "internal_error"});
    EXPECT_EQ(err.str(), "tyvo: boom\ntyvo: todos list: boom\n");
}

TEST(ErrorOutputTest, JsonEnvelopeMembersInOrder) {
    StringStream err;
    write_error_output(err, true, ErrorOutput{"m", std::nullopt, "missing_command"});
    // In JSON, code comes before message and command comes last. An absent command is left out.
    EXPECT_EQ(err.str(), "{\"ok\":false,\"error\":{\"code\":\"missing_command\",\"message\":\"m\"}}\n");
    err.clear();
    write_error_output(err, true, ErrorOutput{"m", "projects get", "unexpected_argument"});
    EXPECT_EQ(err.str(),
              "{\"ok\":false,\"error\":{\"code\":\"unexpected_argument\",\"message\":\"m\",\"command\":\"projects "
              "get\"}}\n");
}

TEST(ErrorOutputTest, JsonEscapesOnlyQuotesBackslashesAndControls) {
    const std::string message = "q\" b\\ t\t n\n u\x01 x\x1f del\x7f s/ \xC3\xA9 \b\f\r";
    StringStream json;
    write_error_output(json, true, ErrorOutput{message, "c\"md", "c"});
    EXPECT_EQ(json.str(),
              "{\"ok\":false,\"error\":{\"code\":\"c\",\"message\":\"q\\\" b\\\\ t\\t n\\n u\\u0001 x\\u001f "
              "del\x7f s/ \xC3\xA9 \\b\\f\\r\",\"command\":\"c\\\"md\"}}\n");

    StringStream text;
    write_error_output(text, false, ErrorOutput{message, std::nullopt, "c"});
    EXPECT_EQ(text.str(), "tyvo: " + message + "\n");
}

// Counts writes so that tests can check that each output is one write.
class CountingStream final : public OutputStream {
public:
    void write(std::string_view text) override {
        ++writes;
        all.append(text);
    }
    int writes = 0;
    std::string all;
};

// CountingStream counts write calls, so two outputs must give exactly two writes, one per format.
TEST(ErrorOutputTest, EachOutputIsOneWrite) {
    CountingStream s;
    write_error_output(s, true, ErrorOutput{"m", "c", "x"});
    write_error_output(s, false, ErrorOutput{"m", "c", "x"});
    EXPECT_EQ(s.writes, 2);
}

}  // namespace
}  // namespace tyvo
