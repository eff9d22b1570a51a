#include <gtest/gtest.h>

#include <string>

#include "json/record.hpp"
#include "json/writer.hpp"
#include "todos/todo_records.hpp"
#include "support/record_checks.hpp"

namespace tyvo {
namespace {

using test::read_error;
using test::round_trip;

// Every member, in an order other than the declaration order, with an extra member.
constexpr const char* kTodo =
    R"({"updatedAt":"u","title":"T","id":7,"projectId":3,"body":"b","priority":"urgent","status":"weird",)"
    R"("completed":false,"lockedBy":"agent","commentCount":-1,"tags":["x","y"],"blockerIds":[4,-5],"isBlocked":true,)"
    R"("unresolvedBlockerCount":2,"createdAt":"c","completedAt":null,"comments":[{"id":1}]})";
// The extra comments member of kTodo is dropped on output, and the members come out in declaration
// order whatever order kTodo used.
constexpr const char* kTodoOut =
    R"({"id":7,"projectId":3,"title":"T","body":"b","priority":"urgent","status":"weird","completed":false,)"
    R"("lockedBy":"agent","commentCount":-1,"tags":["x","y"],"blockerIds":[4,-5],"isBlocked":true,)"
    R"("unresolvedBlockerCount":2,"createdAt":"c","completedAt":null,"updatedAt":"u"})";
// The 16 values of kTodo in declaration order.
constexpr const char* kTodoArray = R"([7,3,"T","b","urgent","weird",false,"agent",-1,["x","y"],[4,-5],true,2,"c",null,"u"])";

// A todo without lock holder, completion time, tags or blockers.
constexpr const char* kBare =
    R"({"id":1,"projectId":2,"title":"t","body":"","priority":"low","status":"open","completed":false,)"
    R"("commentCount":0,"tags":[],"blockerIds":[],"isBlocked":false,"unresolvedBlockerCount":0,"createdAt":"c","updatedAt":"u"})";

// `text` with the value of `member` replaced by `value`; an empty `value` removes the member.
std::string edit(std::string text, const std::string& member, const std::string& value) {
    // Matching the quoted name together with its colon keeps a short name from matching inside a
    // longer one: "id": does not occur within "projectId":.
    const std::string key = "\"" + member + "\":";
    auto at = text.find(key);
    // A missing member fails the current test but still returns the text unchanged, so the
    // remaining cases keep running.
    EXPECT_NE(at, std::string::npos) << member;
    if (at == std::string::npos) return text;
    // An array value ends just past the first ']' after the key, so only flat arrays can be
    // edited. Any other value ends at the next ',' or '}', so a string value holding either
    // character would be cut short. For "tags":[] in kBare, end is one past that ']'.
    auto end = text[at + key.size()] == '[' ? text.find(']', at) + 1 : text.find_first_of(",}", at + key.size());
    // Replacing keeps the key and swaps only the value span: bare_with("commentCount", "1.5")
    // turns "commentCount":0 into "commentCount":1.5.
    if (!value.empty()) return text.replace(at + key.size(), end - at - key.size(), value);
    // Removing also drops one comma so the object stays well formed. A following comma goes with
    // the member; for the last member, the comma before its key goes instead. Removing "id" from
    // kBare erases "id":1, and leaves {"projectId":2,... ; removing "updatedAt" erases
    // ,"updatedAt":"u" and keeps the closing brace.
    if (text[end] == ',')
        ++end;
    else if (text[at - 1] == ',')
        --at;
    return text.erase(at, end - at);
}

// Each call edits a fresh copy of kBare, so no two cases share an edit.
std::string bare_with(const std::string& member, const std::string& value) { return edit(kBare, member, value); }

TEST(TodoRecord, WrittenInDeclarationOrderFromTheRecord) {
    EXPECT_EQ(round_trip<ApiTodo>(kTodo), kTodoOut);
    // The array form carries values only, so this shows that positions map to members in
    // declaration order.
    EXPECT_EQ(round_trip<ApiTodo>(kTodoArray), kTodoOut);

    const std::string bare_out =
        R"({"id":1,"projectId":2,"title":"t","body":"","priority":"low","status":"open","completed":false,)"
        R"("lockedBy":null,"commentCount":0,"tags":[],"blockerIds":[],"isBlocked":false,"unresolvedBlockerCount":0,)"
        R"("createdAt":"c","completedAt":null,"updatedAt":"u"})";
    // Members absent from kBare are written as explicit nulls: lockedBy and completedAt.
    EXPECT_EQ(round_trip<ApiTodo>(kBare), bare_out);
    std::string with_nulls = kBare;
    // Inserting at position 1 places the null members right after the opening brace; explicit
    // nulls read the same as absent members.
    with_nulls.insert(1, R"("lockedBy":null,"completedAt":null,)");
    EXPECT_EQ(round_trip<ApiTodo>(with_nulls), bare_out);

    ApiTodo todo;
    todo.title = "a\"b\\c\nd\x01 é";
    json::Writer w;
    write_api_todo_json(todo, w);
    EXPECT_NE(w.str().find(R"("title":"a\"b\\c\nd\u0001 é")"), std::string::npos) << w.str();
}

TEST(TodoRecord, RefusedTodos) {
    struct Case {
        std::string text;
        std::string message;
    };
    const Case cases[] = {
        {bare_with("id", ""), "missing field `id`"},
        {"{\"todoId\":1," + bare_with("id", "").substr(1), "missing field `id`"},
        // The first missing member in declaration order is named.
        {edit(bare_with("status", ""), "title", ""), "missing field `title`"},
        {"{\"id\":1," + std::string(kBare).substr(1), "duplicate field `id`"},
        {bare_with("tags", "null"), "invalid type: null, expected a sequence"},
        {bare_with("commentCount", "1.5"), "invalid type: floating point `1.5`, expected i64"},
        {bare_with("commentCount", "1e3"), "invalid type: floating point `1000.0`, expected i64"},
        {bare_with("id", "9223372036854775808"), "invalid value: integer `9223372036854775808`, expected i64"},
        {bare_with("blockerIds", "[\"1\"]"), "invalid type: string \"1\", expected i64"},
        {bare_with("completed", "null"), "invalid type: null, expected a boolean"},
        {"null", "invalid type: null, expected struct ApiTodo"},
        {"\"todo\"", "invalid type: string \"todo\", expected struct ApiTodo"},
        {R"([7,3,"T","b","urgent","weird",false,"agent",-1,["x","y"],[4,-5],true,2,"c",null])",
         "invalid length 15, expected struct ApiTodo with 16 elements"},
    };
    // Streaming the input after the comparison identifies which case failed.
    for (const auto& c : cases) EXPECT_EQ(read_error<ApiTodo>(c.text), c.message) << c.text;
}

TEST(TodoReplies, IdIsAlsoReadAsTodoIdAndWrittenAsId) {
    const std::string todo = kBare;
    auto get = json::read_record<ApiTodoGetResponse>(R"({"todoId":9,"scope":{"type":"todo","todoId":9},"projectId":2,"todo":)" +
                                                     todo + "}");
    ASSERT_TRUE(get) << get.error().to_string();
    EXPECT_EQ((*get)->id, 9);
    EXPECT_FALSE((*get)->comments);

    EXPECT_EQ(read_error<ApiTodoCreateResponse>(R"({"id":1,"todoId":1,"projectId":2,"changed":true,"todo":)" + todo + "}"),
              "duplicate field `id`");
    EXPECT_EQ(read_error<ApiTodoUpdateResponse>(R"({"todoId":1,"projectId":2,"todo":)" + todo + "}"),
              "missing field `changed`");
    EXPECT_EQ(read_error<ApiTodoCompleteResponse>(R"({"projectId":2,"changed":true,"completed":true,"affectedTodoIds":[],"todo":)" +
                                                  todo + "}"),
              "missing field `id`");
    EXPECT_EQ(read_error<ApiTodoCompleteResponse>(R"({"id":1,"projectId":2,"changed":true,"completed":true,"todo":)" +
                                                  todo + "}"),
              "missing field `affectedTodoIds`");
    EXPECT_EQ(read_error<ApiTodoDeleteResponse>(R"({"id":1,"projectId":2,"deleted":true,"affectedTodoIds":null})"),
              "invalid type: null, expected a sequence");
    EXPECT_EQ(read_error<ApiTodoDeleteResponse>(R"({"todoId":1,"projectId":2,"deleted":null,"affectedTodoIds":[]})"),
              "invalid type: null, expected a boolean");
    EXPECT_EQ(read_error<ApiTodoCreateResponse>(R"({"id":1,"projectId":2,"changed":true,"todo":null})"),
              "invalid type: null, expected struct ApiTodo");

    // Array form of the delete reply: id, projectId, deleted, affectedTodoIds. The IDs keep their
    // order; the record does not sort them.
    EXPECT_EQ(round_trip<ApiTodoDeleteResponse>(R"([5,2,false,[12,3,7]])"),
              R"({"id":5,"projectId":2,"deleted":false,"affectedTodoIds":[12,3,7]})");
    EXPECT_EQ(read_error<ApiTodoDeleteResponse>("[5,2,false]"),
              "invalid length 3, expected struct ApiTodoDeleteResponse with 4 elements");
    EXPECT_EQ(read_error<ApiTodoCreateResponse>("[5,2]"),
              "invalid length 2, expected struct ApiTodoCreateResponse with 4 elements");
    EXPECT_EQ(read_error<ApiTodoUpdateResponse>("7"), "invalid type: integer `7`, expected struct ApiTodoUpdateResponse");
    EXPECT_EQ(read_error<ApiTodoCompleteResponse>("[1,2,true,true,[]]"),
              "invalid length 5, expected struct ApiTodoCompleteResponse with 6 elements");
}

TEST(TodoReplies, GetCommentsAreLeftOutOnlyWhenAbsent) {
    const std::string head = R"({"id":4,"scope":{"type":"todo"},"projectId":2,"todo":)" + std::string(kBare);
    const std::string out_head =
        R"({"id":4,"scope":{"type":"todo","projectId":null,"projectName":null,"projectDisplayName":null},"projectId":2,"todo":)" +
        round_trip<ApiTodo>(kBare);
    EXPECT_EQ(round_trip<ApiTodoGetResponse>(head + "}"), out_head + "}");
    // A null comments member reads as absent and is left out, but an empty list is kept, so
    // absence and emptiness stay distinct on output.
    EXPECT_EQ(round_trip<ApiTodoGetResponse>(head + R"(,"comments":null})"), out_head + "}");
    EXPECT_EQ(round_trip<ApiTodoGetResponse>(head + R"(,"comments":[]})"), out_head + R"(,"comments":[]})");

    const std::string comment =
        R"({"id":1,"todoId":4,"createdByActorId":"a","createdByActorName":"A","updatedByActorId":"b",)"
        R"("updatedByActorName":"B","body":"x\n\"y\"","createdAt":"c","updatedAt":"u"})";
    EXPECT_EQ(round_trip<ApiTodoGetResponse>(head + R"(,"comments":[)" + comment + "]}"),
              out_head + R"(,"comments":[)" + comment + "]}");
    // A comment in array form: nine values in the same order as the written members.
    EXPECT_EQ(round_trip<ApiTodoComment>(R"([1,4,"a","A","b","B","x","c","u"])"),
              R"({"id":1,"todoId":4,"createdByActorId":"a","createdByActorName":"A","updatedByActorId":"b","updatedByActorName":"B","body":"x","createdAt":"c","updatedAt":"u"})");

    // scope itself is required, even though the members inside it may be absent.
    EXPECT_EQ(read_error<ApiTodoGetResponse>(R"({"id":4,"projectId":2,"todo":)" + std::string(kBare) + "}"),
              "missing field `scope`");
    EXPECT_EQ(read_error<ApiTodoComment>(R"({"id":1,"createdByActorId":"a","createdByActorName":"A","updatedByActorId":"b","updatedByActorName":"B","body":"x","createdAt":"c","updatedAt":"u"})"),
              "missing field `todoId`");
    // Reading stops at the first bad value: the null actor name is reported before the members
    // missing after it.
    EXPECT_EQ(read_error<ApiTodoComment>(R"({"id":1,"todoId":4,"createdByActorId":"a","createdByActorName":null})"),
              "invalid type: null, expected a string");
    EXPECT_EQ(read_error<ApiTodoComment>("[1,4]"), "invalid length 2, expected struct ApiTodoComment with 9 elements");
    EXPECT_EQ(read_error<ApiTodoGetResponse>("[4]"),
              "invalid length 1, expected struct ApiTodoGetResponse with 5 elements");
}

TEST(TodoReplies, ListPagingMembers) {
    const std::string scope = R"({"type":"project","projectId":3})";
    const std::string scope_out = R"({"type":"project","projectId":3,"projectName":null,"projectDisplayName":null})";
    // A list reply without limitClamped and nextOffset is written with false and null for them,
    // after limit and after hasMore respectively.
    EXPECT_EQ(round_trip<ApiTodoListResponse>(R"({"scope":)" + scope +
                                              R"(,"todos":[],"totalCount":0,"offset":0,"limit":20,"hasMore":false})"),
              R"({"scope":)" + scope_out +
                  R"(,"todos":[],"totalCount":0,"offset":0,"limit":20,"limitClamped":false,"hasMore":false,"nextOffset":null})");
    // A missing limitClamped reads as false, so a short array names the position of hasMore.
    EXPECT_EQ(read_error<ApiTodoListResponse>("[" + scope + ",[],0,0,20]"),
              "invalid length 6, expected struct ApiTodoListResponse with 8 elements");
    EXPECT_EQ(round_trip<ApiTodoListResponse>("[" + scope + ",[" + kTodoArray + "],1,0,20,true,true,1]"),
              R"({"scope":)" + scope_out + R"(,"todos":[)" + kTodoOut +
                  R"(],"totalCount":1,"offset":0,"limit":20,"limitClamped":true,"hasMore":true,"nextOffset":1})");

    struct Case {
        std::string members;
        std::string message;
    };
    const Case cases[] = {
        {R"("todos":[],"totalCount":0,"offset":0,"limit":1,"limitClamped":null,"hasMore":false)",
         "invalid type: null, expected a boolean"},
        {R"("todos":[],"totalCount":0,"offset":0,"limit":1)", "missing field `hasMore`"},
        {R"("todos":null,"totalCount":0,"offset":0,"limit":1,"hasMore":false)",
         "invalid type: null, expected a sequence"},
        {R"("todos":[],"totalCount":-1,"offset":0,"limit":1,"hasMore":false)",
         "invalid value: integer `-1`, expected usize"},
        {R"("todos":[)" + bare_with("title", "") + R"(],"totalCount":1,"offset":0,"limit":1,"hasMore":false)",
         "missing field `title`"},
    };
    // Every case puts its members after the same project scope, so only the listed members vary.
    for (const auto& c : cases)
        EXPECT_EQ(read_error<ApiTodoListResponse>(R"({"scope":)" + scope + "," + c.members + "}"), c.message)
            << c.members;
}

}  // namespace
}  // namespace tyvo
