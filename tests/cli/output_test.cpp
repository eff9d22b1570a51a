/*
 * Tests the CLI output writers. write_error_output renders an ErrorOutput either as a "tyvo: "
 * text line or as a JSON envelope with ok false. write_success_output emits either the prepared
 * text or an envelope whose data comes from a caller-supplied json::Writer callback. The tests run
 * both writers through StringStream and a counting OutputStream to pin the exact bytes, the member
 * order, the escaping, and that each call makes one write. empty_list_text is checked on its own
 * for how it picks a project label.
 */
#include "cli/output.hpp"

#include <gtest/gtest.h>

namespace tyvo {
namespace {

// When the command label is present it sits between the "tyvo: " prefix and the message; when it
// is absent the message follows the prefix directly.
TEST(ErrorOutputTest, TextForms) {
    StringStream err;
    write_error_output(err, false, ErrorOutput{"boom", std::nullopt, "internal_error"});
    write_error_output(err, false, ErrorOutput{"boom", "todos list", "internal_error"});
    EXPECT_EQ(err.str(), "tyvo: boom\ntyvo: todos list: boom\n");
}

// The envelope member order is fixed: ok, then error, and inside error: code, message, and command
// only when a label is set.
TEST(ErrorOutputTest, JsonEnvelopeMembersInOrder) {
    StringStream err;
    write_error_output(err, true, ErrorOutput{"m", std::nullopt, "missing_command"});
    EXPECT_EQ(err.str(), "{\"ok\":false,\"error\":{\"code\":\"missing_command\",\"message\":\"m\"}}\n");
    // Clearing the stream lets the second expectation see only the second envelope.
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

    // Text mode writes the message bytes as given, control bytes included, with no escaping.
    StringStream text;
    write_error_output(text, false, ErrorOutput{message, std::nullopt, "c"});
    EXPECT_EQ(text.str(), "tyvo: " + message + "\n");
}

// Counts writes so that tests can check that each output is one write.
class CountingStream final : public OutputStream {
public:
    // Each call is counted separately, so an output assembled from several write calls would push
    // the count above one per output.
    void write(std::string_view text) override {
        ++writes;
        all.append(text);
    }
    int writes = 0;
    std::string all;
};

// Four outputs, covering both writers in both modes, must total exactly four writes.
TEST(ErrorOutputTest, EachOutputIsOneWrite) {
    CountingStream s;
    write_error_output(s, true, ErrorOutput{"m", "c", "x"});
    write_error_output(s, false, ErrorOutput{"m", "c", "x"});
    write_success_output(s, true, "c", "t", [](json::Writer& w) { w.begin_object().end_object(); });
    write_success_output(s, false, "c", "t", [](json::Writer& w) { w.null(); });
    EXPECT_EQ(s.writes, 4);
}

// In text mode the data callback is never invoked; only the prepared text and one line feed are
// written.
TEST(SuccessOutputTest, TextIsThePreparedTextAndALineFeed) {
    StringStream out;
    bool called = false;
    write_success_output(out, false, "todos list", "ID: 3\nName: x", [&](json::Writer&) { called = true; });
    EXPECT_EQ(out.str(), "ID: 3\nName: x\n");
    EXPECT_FALSE(called);
}

// JSON mode ignores the prepared text and places whatever the callback writes under data. A key
// named ok inside data does not clash with the envelope's own ok.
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

// When the callback returns an error, the data it had already begun is dropped. The whole output
// becomes an internal_error envelope whose message is the fixed prefix followed by the callback's
// error, with its quotes escaped. No command member appears, even though a label was passed.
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

// A callback returning a successful JsonWriteResult gives the same envelope as a void callback
// would.
TEST(SuccessOutputTest, SucceedingDataWriterWithResult) {
    StringStream out;
    write_success_output(out, true, "v", "t", [](json::Writer& w) -> JsonWriteResult {
        w.begin_array().end_array();
        return {};
    });
    EXPECT_EQ(out.str(), "{\"ok\":true,\"command\":\"v\",\"data\":[]}\n");
}

// The last two members are passed as the project-form flag and the project id arguments of
// empty_list_text.
TEST(EmptyListTextTest, Forms) {
    struct Case {
        const char* name;
        ApiCollectionScope scope;
        bool project_form;
        std::int64_t project_id;
        std::string expected;
    };
    // Builds a Project scope with id 3 and the given display name and name.
    auto project = [](std::optional<std::string> display, std::optional<std::string> name) {
        ApiCollectionScope s;
        s.type = CollectionScopeType::Project;
        s.project_id = 3;
        s.project_display_name = std::move(display);
        s.project_name = std::move(name);
        return s;
    };
    const Case cases[] = {
        {"display name", project("Alpha", "alpha"), false, 0, "No todos in project \"Alpha\" (3)."},
        {"name only", project(std::nullopt, "alpha"), false, 0, "No todos in project \"alpha\" (3)."},
        {"blank display name does not fall back", project("   ", "alpha"), false, 0, "No todos in project 3."},
        {"unicode blank display name", project("\xE2\x80\x83\xC2\xA0", "alpha"), false, 0, "No todos in project 3."},
        {"empty name", project(std::nullopt, ""), false, 0, "No todos in project 3."},
        {"no label", project(std::nullopt, std::nullopt), false, 0, "No todos in project 3."},
        {"scope id wins", project("A", std::nullopt), true, 9, "No todos in project \"A\" (3)."},
        {"no project, flag off", ApiCollectionScope{}, false, 9, "No todos."},
        {"no project, flag on", ApiCollectionScope{}, true, 9, "No todos in project 9."},
    };
    // SCOPED_TRACE tags any failure with the case name, since all rows share one loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(empty_list_text("todos", c.scope, c.project_form, c.project_id), c.expected);
    }
}

}  // namespace
}  // namespace tyvo
