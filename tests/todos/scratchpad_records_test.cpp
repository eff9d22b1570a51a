/*
 * Tests reading and writing the scratchpad reply records through json::read_record and
 * json::write_record. A record is accepted either as a JSON object, where missing optional members
 * read as absent and unknown members are skipped, or as an array of every field in declared order.
 * The shown cases always write it back as an object in declared order. The error cases pin the
 * reader's exact messages for missing and duplicate fields, wrong array lengths, unknown variants
 * and out-of-range numbers. kPad and kMeta are minimal inputs, and kPadOut and kMetaOut are their
 * written forms.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/record.hpp"
#include "json/writer.hpp"
#include "todos/scratchpad_records.hpp"
#include "support/record_checks.hpp"

namespace tyvo {
namespace {

using test::read_error;
using test::round_trip;

// Omits both updatedBy actor members, which are optional.
constexpr const char* kPad =
    R"({"id":5,"projectId":3,"name":"notes","content":"a\nb","revision":2,"archived":false,"tags":[],"updatedAt":"u"})";
// The written form inserts the actors as null between tags and updatedAt, following declared order
// rather than input order.
constexpr const char* kPadOut =
    R"({"id":5,"projectId":3,"name":"notes","content":"a\nb","revision":2,"archived":false,"tags":[],)"
    R"("updatedByActorId":null,"updatedByActorName":null,"updatedAt":"u"})";

// Omits limit, nextOffset, requestedMode, sectionHeading and hint.
constexpr const char* kMeta =
    R"({"totalLines":2,"offset":0,"limitMode":"unbounded","hasMore":false,"effectiveMode":"full","mode":"full"})";
// Four of the omitted members are written as null, but hint is left out entirely when absent.
constexpr const char* kMetaOut =
    R"({"totalLines":2,"offset":0,"limit":null,"limitMode":"unbounded","hasMore":false,"nextOffset":null,)"
    R"("requestedMode":null,"effectiveMode":"full","mode":"full","sectionHeading":null})";

TEST(ScratchpadRecord, OptionalActorsAreWrittenAsNull) {
    EXPECT_EQ(round_trip<ApiScratchpad>(kPad), kPadOut);
    // Members may come in any order, and the unknown member "extra" is skipped. Tags keep their
    // case and spaces, and a negative revision is accepted.
    EXPECT_EQ(round_trip<ApiScratchpad>(
                  R"({"updatedByActorName":null,"updatedByActorId":"x","id":5,"projectId":3,"name":"n","content":"",)"
                  R"("revision":-2,"archived":true,"tags":["B"," a "],"updatedAt":"u","extra":{}})"),
              R"({"id":5,"projectId":3,"name":"n","content":"","revision":-2,"archived":true,"tags":["B"," a "],)"
              R"("updatedByActorId":"x","updatedByActorName":null,"updatedAt":"u"})");
    // The array form needs all ten fields in declared order, with null for the two actors.
    EXPECT_EQ(round_trip<ApiScratchpad>(R"([5,3,"notes","a\nb",2,false,[],null,null,"u"])"), kPadOut);

    // tags has no default, so leaving it out fails.
    EXPECT_EQ(read_error<ApiScratchpad>(R"({"id":5,"projectId":3,"name":"n","content":"","revision":2,"archived":false,"updatedAt":"u"})"),
              "missing field `tags`");
    // ApiScratchpad itself does not take scratchpadId for id. Only the response records tested
    // below do.
    EXPECT_EQ(read_error<ApiScratchpad>(R"({"scratchpadId":5,"projectId":3,"name":"n","content":"","revision":2,"archived":false,"tags":[],"updatedAt":"u"})"),
              "missing field `id`");
    // Nine elements, because updatedAt is missing.
    EXPECT_EQ(read_error<ApiScratchpad>(R"([5,3,"n","",2,false,[],null,null])"),
              "invalid length 9, expected struct ApiScratchpad with 10 elements");
    // An eleventh element is reported as trailing characters, not as a length error.
    EXPECT_EQ(read_error<ApiScratchpad>(R"([5,3,"n","",2,false,[],null,null,"u",1])"), "trailing characters");
    EXPECT_EQ(read_error<ApiScratchpad>("false"), "invalid type: boolean `false`, expected struct ApiScratchpad");

    // The list entry has no content; a content member there is skipped.
    EXPECT_EQ(round_trip<ApiScratchpadListEntry>(kPad),
              R"({"id":5,"projectId":3,"name":"notes","revision":2,"archived":false,"tags":[],)"
              R"("updatedByActorId":null,"updatedByActorName":null,"updatedAt":"u"})");
    // The list entry's array form has nine elements, one fewer than ApiScratchpad, because it has
    // no content.
    EXPECT_EQ(read_error<ApiScratchpadListEntry>(R"([5,3,"n",2,false,[],null,null])"),
              "invalid length 8, expected struct ApiScratchpadListEntry with 9 elements");
}

TEST(ScratchpadRecord, ReadMetaModesAndHint) {
    // The same holds with the optional members given explicitly as null. A null hint is still not
    // written.
    EXPECT_EQ(round_trip<ApiScratchpadReadMeta>(kMeta), kMetaOut);
    std::string with_nulls = kMeta;
    with_nulls.insert(1, R"("limit":null,"nextOffset":null,"requestedMode":null,"sectionHeading":null,"hint":null,)");
    EXPECT_EQ(round_trip<ApiScratchpadReadMeta>(with_nulls), kMetaOut);

    // limitMode and effectiveMode also accept the object form {"variant":null}, even with spaces,
    // and are written back as plain strings. An empty hint is present, so it is written.
    EXPECT_EQ(round_trip<ApiScratchpadReadMeta>(
                  R"({"hint":"","totalLines":0,"offset":4,"limit":10,"limitMode":{"bounded":null},"hasMore":true,)"
                  R"("nextOffset":14,"requestedMode":"section","effectiveMode":{ "section" : null },"mode":"headings",)"
                  R"("sectionHeading":"## A"})"),
              R"({"totalLines":0,"offset":4,"limit":10,"limitMode":"bounded","hasMore":true,"nextOffset":14,)"
              R"("requestedMode":"section","effectiveMode":"section","mode":"headings","sectionHeading":"## A","hint":""})");
    // The array form has eleven elements with hint last. The expected text appends "hint":"h"
    // before kMetaOut's closing brace.
    EXPECT_EQ(round_trip<ApiScratchpadReadMeta>(R"([2,0,null,"unbounded",false,null,null,"full","full",null,"h"])"),
              std::string(kMetaOut).insert(std::string(kMetaOut).size() - 1, R"(,"hint":"h")"));

    struct Case {
        std::string from;
        std::string to;
        std::string message;
    };
    const Case cases[] = {
        {R"("mode":"full")", R"("mode":"Full")", "unknown variant `Full`, expected one of `full`, `content`, `headings`, `section`"},
        {R"("limitMode":"unbounded")", R"("limitMode":"none")", "unknown variant `none`, expected `bounded` or `unbounded`"},
        {R"("mode":"full")", R"("mode":null)", "expected value"},
        {R"(,"mode":"full")", "", "missing field `mode`"},
        {R"("mode":"full")", R"("mode":{"full":1})", "invalid type: integer `1`, expected unit"},
        {R"("mode":"full")", R"("mode":{"full":null,"x":null})", "expected value"},
        {R"("totalLines":2)", R"("totalLines":-1)", "invalid value: integer `-1`, expected usize"},
        {R"("offset":0)", R"("offset":-3)", "invalid value: integer `-3`, expected usize"},
        {R"("offset":0)", R"("offset":0.5)", "invalid type: floating point `0.5`, expected usize"},
    };
    // Each case replaces the first match of `from` in kMeta. For "mode" that is the final member,
    // because "effectiveMode" has a capital M and no quote before it.
    for (const auto& c : cases) {
        std::string text = kMeta;
        text.replace(text.find(c.from), c.from.size(), c.to);
        EXPECT_EQ(read_error<ApiScratchpadReadMeta>(text), c.message) << text;
    }
    // Ten elements, because hint has no default in the array form.
    EXPECT_EQ(read_error<ApiScratchpadReadMeta>(R"([2,0,null,"unbounded",false,null,null,"full","full",null])"),
              "invalid length 10, expected struct ApiScratchpadReadMeta with 11 elements");
}

// Response records read scratchpadId as id. Both members together count as a duplicate id.
TEST(ScratchpadReplies, IdIsAlsoReadAsScratchpadId) {
    const std::string pad = kPad;
    auto read = json::read_record<ApiScratchpadReadResponse>(R"({"scratchpadId":8,"scope":{"type":"project"},"projectId":3,"scratchpad":)" +
                                                             pad + R"(,"meta":)" + kMeta + "}");
    ASSERT_TRUE(read) << read.error().to_string();
    EXPECT_EQ((*read)->id, 8);

    struct Case {
        std::string message;
        std::string (*read)(const std::string&);
        std::string text;
    };
    // Each case pairs an expected message with the reader instantiated for one response type.
    const Case cases[] = {
        {"duplicate field `id`", read_error<ApiScratchpadReadResponse>,
         R"({"id":1,"scratchpadId":1,"scope":{"type":"project"}})"},
        {"duplicate field `id`", read_error<ApiScratchpadCreateResponse>, R"({"scratchpadId":1,"id":1})"},
        {"missing field `id`", read_error<ApiScratchpadWriteResponse>, R"({"projectId":1,"changed":true,"scratchpad":)" + pad + "}"},
        {"missing field `changed`", read_error<ApiScratchpadMutationResponse>, R"({"id":1,"projectId":1,"scratchpad":)" + pad + "}"},
        {"missing field `scratchpad`", read_error<ApiScratchpadMutationResponse>, R"({"id":1,"projectId":1,"changed":true})"},
        {"missing field `newName`", read_error<ApiScratchpadRenameResponse>,
         R"({"id":1,"projectId":1,"oldName":"a","changed":true,"scratchpad":)" + pad + "}"},
        {"missing field `deleted`", read_error<ApiScratchpadDeleteResponse>, R"({"scratchpadId":1,"projectId":1})"},
        {"missing field `archived`", read_error<ApiScratchpadArchiveResponse>,
         R"({"id":1,"projectId":1,"changed":true,"scratchpad":)" + pad + "}"},
        {"invalid length 2, expected struct ApiScratchpadDeleteResponse with 3 elements",
         read_error<ApiScratchpadDeleteResponse>, "[1,2]"},
        {"invalid length 3, expected struct ApiScratchpadWriteResponse with 4 elements",
         read_error<ApiScratchpadWriteResponse>, "[1,2,true]"},
        {"invalid length 3, expected struct ApiScratchpadCreateResponse with 4 elements",
         read_error<ApiScratchpadCreateResponse>, "[1,2,true]"},
        {"invalid length 3, expected struct ApiScratchpadMutationResponse with 4 elements",
         read_error<ApiScratchpadMutationResponse>, "[1,2,true]"},
        {"invalid length 5, expected struct ApiScratchpadRenameResponse with 6 elements",
         read_error<ApiScratchpadRenameResponse>, R"([1,2,"a","b",true])"},
        {"invalid length 4, expected struct ApiScratchpadArchiveResponse with 5 elements",
         read_error<ApiScratchpadArchiveResponse>, "[1,2,true,true]"},
        {"invalid length 4, expected struct ApiScratchpadReadResponse with 5 elements",
         read_error<ApiScratchpadReadResponse>, R"([1,{"type":"project"},3,)" + pad + "]"},
        {"invalid type: null, expected struct ApiScratchpadListResponse", read_error<ApiScratchpadListResponse>, "null"},
        {"invalid length 6, expected struct ApiScratchpadListResponse with 8 elements",
         read_error<ApiScratchpadListResponse>, R"([{"type":"project"},[],0,0,5])"},
        {"invalid type: null, expected a boolean", read_error<ApiScratchpadListResponse>,
         R"({"scope":{"type":"project"},"scratchpads":[],"totalCount":0,"offset":0,"limit":5,"limitClamped":null,"hasMore":false})"},
        {"missing field `id`", read_error<ApiScratchpadListResponse>,
         R"({"scope":{"type":"project"},"scratchpads":[{"scratchpadId":1,"projectId":1,"name":"n","revision":1,"archived":false,"tags":[],"updatedAt":"u"}]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(c.text), c.message) << c.text;

    // The archive response writes id rather than scratchpadId, and its nested scratchpad comes out
    // as kPadOut.
    EXPECT_EQ(round_trip<ApiScratchpadArchiveResponse>(R"({"scratchpadId":1,"projectId":2,"changed":false,"archived":true,"scratchpad":)" +
                                                       pad + "}"),
              R"({"id":1,"projectId":2,"changed":false,"archived":true,"scratchpad":)" + std::string(kPadOut) + "}");
}

}  // namespace
}  // namespace tyvo
