#include "json/success_output.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tyvo {
namespace {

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

TEST(SuccessOutputTest, SmallOutputIsOneWrite) {
    CountingStream s;
    write_success_output(s, true, "c", "t", [](json::Writer& w) { w.begin_object().end_object(); });
    write_success_output(s, false, "c", "t", [](json::Writer& w) { w.null(); });
    write_success_output(s, false, "c", [](OutputBuffer& b) { b.append("rendered"); }, [](json::Writer& w) { w.null(); });
    EXPECT_EQ(s.writes, 3);
    EXPECT_EQ(s.all, "{\"ok\":true,\"command\":\"c\",\"data\":{}}\nt\nrendered\n");
}

TEST(SuccessOutputTest, TextIsThePreparedTextAndALineFeed) {
    StringStream out;
    bool called = false;
    write_success_output(out, false, "todos list", "ID: 3\nName: x", [&](json::Writer&) { called = true; });
    EXPECT_EQ(out.str(), "ID: 3\nName: x\n");
    EXPECT_FALSE(called);
}

TEST(SuccessOutputTest, JsonEnvelopeWithDataAndNulls) {
    StringStream out;
    write_success_output(out, true, "projects get", "ignored", [](json::Writer& w) {
        std::optional<std::string> display_name;
        w.begin_object().key("id").integer(-3).key("displayName");
        if (display_name) w.string(*display_name);
        else w.null();
        w.key("ok").boolean(false).end_object();
    });
    EXPECT_EQ(out.str(),
              "{\"ok\":true,\"command\":\"projects get\",\"data\":{\"id\":-3,\"displayName\":null,\"ok\":false}}\n");
}

TEST(SuccessOutputTest, FailingDataWriterGivesTheFallback) {
    StringStream out;
    write_success_output(out, true, "agents get", "t", [](json::Writer& w) -> JsonWriteResult {
        w.begin_object().key("half");
        return std::unexpected(std::string("number out of range \"x\""));
    });
    EXPECT_EQ(out.str(),
              "{\"ok\":false,\"error\":{\"code\":\"internal_error\",\"message\":\"failed to serialize CLI JSON "
              "output: number out of range \\\"x\\\"\"}}\n");
}

TEST(SuccessOutputTest, SucceedingDataWriterWithResult) {
    StringStream out;
    write_success_output(out, true, "v", "t", [](json::Writer& w) -> JsonWriteResult {
        w.begin_array().end_array();
        return {};
    });
    EXPECT_EQ(out.str(), "{\"ok\":true,\"command\":\"v\",\"data\":[]}\n");
}

}  // namespace
}  // namespace tyvo
