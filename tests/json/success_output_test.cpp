/*
 * Tests write_success_output. Given true, it writes the JSON envelope
 * {"ok":true,"command":...,"data":...}; given false, it writes the prepared or rendered text.
 * Either way a line feed follows. Data comes from a callback on json::Writer, and text comes from
 * a string or a callback on OutputBuffer. CountingStream records how many writes arrive, showing
 * that small output goes out in one write and output over OutputBuffer::kPiece goes out in
 * several. A data callback that returns an error replaces the envelope with an internal_error one.
 */
#include "json/success_output.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tyvo {
namespace {

// Counts writes so that tests can check that each output is one write.
class CountingStream final : public OutputStream {
public:
    // Each call counts as one write, and its text is appended so the combined output can be
    // checked too.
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
    // This is the rendering form: with false, the callback's text is written with a line feed
    // after it.
    write_success_output(s, false, "c", [](OutputBuffer& b) { b.append("rendered"); }, [](json::Writer& w) { w.null(); });
    EXPECT_EQ(s.writes, 3);
    EXPECT_EQ(s.all, "{\"ok\":true,\"command\":\"c\",\"data\":{}}\nt\nrendered\n");
}

TEST(SuccessOutputTest, TextIsThePreparedTextAndALineFeed) {
    StringStream out;
    bool called = false;
    write_success_output(out, false, "todos list", "ID: 3\nName: x", [&](json::Writer&) { called = true; });
    EXPECT_EQ(out.str(), "ID: 3\nName: x\n");
    // With false, the data callback is never called.
    EXPECT_FALSE(called);
}

TEST(SuccessOutputTest, JsonEnvelopeWithDataAndNulls) {
    StringStream out;
    write_success_output(out, true, "projects get", "ignored", [](json::Writer& w) {
        std::optional<std::string> display_name;
        w.begin_object().key("id").integer(-3).key("displayName");
        // An empty optional is written as null.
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
        // The half-written object is discarded, and the error message is escaped into the fallback
        // envelope.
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

// Output larger than one piece leaves in several writes and arrives whole: a long string
// is escaped slice by slice, a long rendered text bypasses the buffer.
TEST(SuccessOutputTest, LargeOutputLeavesInPiecesAndArrivesWhole) {
    // The text is 3 * kPiece + 7 characters long, with quotes every 4099 characters, so escapes
    // fall in every piece.
    std::string text(3 * OutputBuffer::kPiece + 7, 'a');
    for (std::size_t i = 0; i < text.size(); i += 4099) text[i] = '"';
    text[OutputBuffer::kPiece - 1] = '\n';  // an escape at the end of a slice
    text[OutputBuffer::kPiece] = '\x01';    // and at the start of the next

    std::string escaped;
    for (char c : text) {
        if (c == '"') escaped += "\\\"";
        else if (c == '\n') escaped += "\\n";
        else if (c == '\x01') escaped += "\\u0001";
        else escaped += c;
    }

    CountingStream json;
    write_success_output(json, true, "processes output", "", [&](json::Writer& w) {
        w.begin_object().key("text").string(text).key("n").integer(1).end_object();
    });
    // The escaped output exceeds three pieces, so it arrives in more than three writes.
    EXPECT_GT(json.writes, 3);
    EXPECT_EQ(json.all, "{\"ok\":true,\"command\":\"processes output\",\"data\":{\"text\":\"" + escaped +
                            "\",\"n\":1}}\n");

    // The same text kept as it was read, escapes and all, goes out the same.
    const json::EscapedText kept(escaped);
    CountingStream kept_json;
    write_success_output(kept_json, true, "processes output", "", [&](json::Writer& w) {
        w.begin_object().key("text").string(kept).key("n").integer(1).end_object();
    });
    EXPECT_GE(kept_json.writes, 3);  // in pieces, never whole
    EXPECT_EQ(kept_json.all, json.all);
    CountingStream kept_text;
    write_success_output(kept_text, false, "processes output", [&](OutputBuffer& b) { kept.append_to(b); },
                         [](json::Writer&) {});
    EXPECT_EQ(kept_text.all, text + "\n");

    CountingStream plain;
    write_success_output(
        plain, false, "processes output",
        [&](OutputBuffer& b) {
            b.append("head\n");
            b.append(text);
            // The 20000 formatted rows push the rendered text well past one piece.
            for (int i = 0; i < 20000; ++i) b.format("{}\t{}\n", i, "row");
            b.append("tail");
        },
        [](json::Writer&) {});
    EXPECT_GT(plain.writes, 3);
    std::string rows;
    for (int i = 0; i < 20000; ++i) rows += std::to_string(i) + "\trow\n";
    // The pieces arrive in order and together form the full rendered text.
    EXPECT_EQ(plain.all, "head\n" + text + rows + "tail\n");
}

}  // namespace
}  // namespace tyvo
