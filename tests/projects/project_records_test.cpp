/*
 * Exercises the readers and writer for project records. ApiProject and the get, create, update,
 * delete and list replies are decoded from object text, and the list reply also from array text.
 * The tests pin the exact error texts for missing, duplicate, mistyped and out-of-range members,
 * and the defaults taken when paging members are absent. They also check how a project is written
 * back and shown as a detail block. Finally, decode_response is driven with a full success
 * envelope to show that decoded strings survive the response and that fault positions count real
 * lines.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "api/http_client.hpp"
#include "api/reply.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "projects/project_records.hpp"
#include "support/record_checks.hpp"

namespace tyvo {
namespace {

using test::read_error;

// A complete project with a display name and a null executionProfileId, spliced into the reply
// texts below.
constexpr const char* kProject =
    R"({"id":3,"workspaceId":1,"name":"demo","displayName":"Demo","path":"/p","executionProfileId":null,"executionProfileSource":"default"})";

// Serialises through write_api_project_json into a fresh writer and returns the writer's text.
std::string project_json(const ApiProject& p) {
    json::Writer w;
    write_api_project_json(p, w);
    return w.take();
}

// Each outer projectId lands in the same id member that "id" would fill; the nested project's own
// id (3) is read separately.
TEST(ProjectRecords, ProjectIdIsAcceptedInPlaceOfIdInEveryReplyThatCarriesOne) {
    const std::string project = kProject;
    auto get = json::read_record<ApiProjectGetResponse>(R"({"projectId":9,"project":)" + project + "}");
    ASSERT_TRUE(get) << get.error().to_string();
    EXPECT_EQ((*get)->id, 9);
    EXPECT_EQ((*get)->project.id, 3);

    auto create = json::read_record<ApiProjectCreateResponse>(
        R"({"projectId":4,"project":)" + project +
        R"(,"requestedName":"n","requestedPath":".","nameIgnored":true,"created":false})");
    ASSERT_TRUE(create) << create.error().to_string();
    EXPECT_EQ((*create)->id, 4);

    auto del = json::read_record<ApiProjectDeleteResponse>(
        R"({"projectId":5,"deleted":true,"removed":{"processes":1,"stoppedProcesses":2,"scratchpads":3,"todos":4,"comments":5}})");
    ASSERT_TRUE(del) << del.error().to_string();
    EXPECT_EQ(del->id, 5);
    EXPECT_EQ(del->removed.comments, 5u);

    auto update = json::read_record<ApiProjectUpdateResponse>(R"({"projectId":6,"changed":true,"project":)" +
                                                              project + "}");
    ASSERT_TRUE(update) << update.error().to_string();
    EXPECT_EQ((*update)->id, 6);
}

// Since id and projectId fill one member, giving both is a duplicate in either order, and giving
// neither is reported under the name `id`.
TEST(ProjectRecords, BothIdKeysRepeatTheMemberAndNeitherIsMissing) {
    const std::string project = kProject;
    EXPECT_EQ(read_error<ApiProjectGetResponse>(R"({"id":1,"projectId":1,"project":)" + project + "}"),
              "duplicate field `id`");
    EXPECT_EQ(read_error<ApiProjectGetResponse>(R"({"projectId":1,"id":1,"project":)" + project + "}"),
              "duplicate field `id`");
    EXPECT_EQ(read_error<ApiProjectUpdateResponse>(R"({"changed":true,"project":)" + project + "}"),
              "missing field `id`");
    // Inside the project itself projectId is just an unknown member.
    EXPECT_EQ(read_error<ApiProject>(
                  R"({"projectId":3,"workspaceId":1,"name":"n","path":"/p","executionProfileSource":"s"})"),
              "missing field `id`");
}

// Absent totalCount, offset and limit read as 0, absent flags as false, and absent nextOffset as
// empty.
TEST(ProjectRecords, ListReplyPagingMembersTakeTheirDefaults) {
    auto list = json::read_record<ApiProjectListResponse>(R"({"scope":{"type":"all_projects"},"projects":[]})");
    ASSERT_TRUE(list) << list.error().to_string();
    EXPECT_EQ((*list)->total_count, 0u);
    EXPECT_EQ((*list)->offset, 0u);
    EXPECT_EQ((*list)->limit, 0u);
    EXPECT_FALSE((*list)->limit_clamped);
    EXPECT_FALSE((*list)->has_more);
    EXPECT_FALSE((*list)->next_offset);

    // An explicit null nextOffset is treated like an absent one, while the other members are still
    // read.
    auto with_null_next = json::read_record<ApiProjectListResponse>(
        R"({"scope":{"type":"all_projects"},"projects":[],"nextOffset":null,"totalCount":7})");
    ASSERT_TRUE(with_null_next);
    EXPECT_FALSE((*with_null_next)->next_offset);
    EXPECT_EQ((*with_null_next)->total_count, 7u);

    // In array form, members are taken by position: scope, then projects. The trailing paging
    // members may be left out and take their defaults.
    auto short_array = json::read_record<ApiProjectListResponse>(R"([{"type":"project","projectId":2},[]])");
    ASSERT_TRUE(short_array) << short_array.error().to_string();
    EXPECT_EQ((*short_array)->scope.project_id, 2);
    EXPECT_EQ((*short_array)->limit, 0u);
    EXPECT_FALSE((*short_array)->next_offset);
}

// Null is refused for totalCount and hasMore even though leaving them out is allowed.
TEST(ProjectRecords, RefusedReplies) {
    const std::string project = kProject;
    struct Case {
        std::string text;
        std::string message;
    };
    const Case list_cases[] = {
        {R"({"scope":{"type":"all_projects"},"projects":[],"totalCount":null})",
         "invalid type: null, expected usize"},
        {R"({"scope":{"type":"all_projects"},"projects":[],"hasMore":null})", "invalid type: null, expected a boolean"},
        {R"({"scope":{"type":"all_projects"},"projects":[],"totalCount":-1})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"scope":{"type":"all_projects"},"projects":{}})", "invalid type: map, expected a sequence"},
        {R"([{"type":"all_projects"}])", "invalid length 1, expected struct ApiProjectListResponse with 8 elements"},
        {R"({"projects":[]})", "missing field `scope`"},
    };
    for (const auto& c : list_cases) EXPECT_EQ(read_error<ApiProjectListResponse>(c.text), c.message) << c.text;

    EXPECT_EQ(read_error<ApiProjectCreateResponse>(R"({"id":1,"project":)" + project +
                                                   R"(,"requestedName":"n","requestedPath":".","created":true})"),
              "missing field `nameIgnored`");
    // Every count in removed is required, and each must fit an unsigned size.
    EXPECT_EQ(read_error<ApiProjectDeleteResponse>(
                  R"({"id":1,"deleted":true,"removed":{"processes":1,"stoppedProcesses":2,"scratchpads":3,"todos":4}})"),
              "missing field `comments`");
    EXPECT_EQ(read_error<ApiProjectDeleteResponse>(
                  R"({"id":1,"deleted":true,"removed":{"processes":-1,"stoppedProcesses":2,"scratchpads":3,"todos":4,"comments":0}})"),
              "invalid value: integer `-1`, expected usize");
    // An integral float is still refused for an i64 member.
    EXPECT_EQ(read_error<ApiProject>(R"({"id":1.0,"workspaceId":1,"name":"n","path":"/p","executionProfileSource":"s"})"),
              "invalid type: floating point `1.0`, expected i64");
    EXPECT_EQ(read_error<ApiProject>(R"({"id":1,"workspaceId":1,"name":null,"path":"/p","executionProfileSource":"s"})"),
              "invalid type: null, expected a string");
}

// Reading ignores member order and the unknown "extra" member. Writing emits members in
// declaration order and writes null for each absent optional.
TEST(ProjectRecords, ProjectIsWrittenInDeclarationOrderWithNullsForNone) {
    auto p = json::read_record<ApiProject>(
        R"({"executionProfileSource":"cfg","path":"/a \"b\"","name":"n","workspaceId":-2,"id":-7,"extra":[1,{"x":2}]})");
    ASSERT_TRUE(p) << p.error().to_string();
    EXPECT_EQ(project_json(**p),
              R"({"id":-7,"workspaceId":-2,"name":"n","displayName":null,"path":"/a \"b\"","executionProfileId":null,"executionProfileSource":"cfg"})");
    // The detail block has four lines with no trailing newline. An absent display name shows as
    // "-", and workspace and profile members are left out.
    EXPECT_EQ(project_detail_text(**p), "ID: -7\nName: n\nDisplay name: -\nPath: /a \"b\"");

    ApiProject edited = **p;  // its texts are `p`'s, which is kept
    edited.display_name = "";
    edited.execution_profile_id = "prof";
    EXPECT_EQ(project_json(edited),
              R"({"id":-7,"workspaceId":-2,"name":"n","displayName":"","path":"/a \"b\"","executionProfileId":"prof","executionProfileSource":"cfg"})");
    // An empty display name is present, so it prints empty rather than "-".
    EXPECT_EQ(project_detail_text(edited), "ID: -7\nName: n\nDisplay name: \nPath: /a \"b\"");

    edited.display_name = "  ";
    // Whitespace-only display names are printed as they are, not trimmed.
    EXPECT_EQ(project_detail_text(edited), "ID: -7\nName: n\nDisplay name:   \nPath: /a \"b\"");
}

// A decoded reply carries the body its strings point into: the records stay whole after
// the response they came from is gone, escaped strings and plain ones alike.
TEST(ProjectRecords, DecodedListOutlivesItsResponse) {
    // The same request id is embedded in the envelope body and passed to decode_response.
    constexpr std::string_view kId = "cli-0000000000000000000000001dcd6500-0000000000000002";
    std::optional<json::Decoded<ApiProjectListResponse>> kept;
    {
        http::Response response;
        response.status = 200;
        response.body = std::string(R"({"ok":true,"requestId":")") + std::string(kId) +
                        R"(","data":{"scope":{"type":"all_projects"},"projects":[)" + kProject +
                        R"(,{"id":4,"workspaceId":1,"name":"tab\tname","displayName":"\"q\" \u00e9",)"
                        R"("path":"/p/\u00e9\n","executionProfileId":"prof","executionProfileSource":"default"}],)"
                        R"("totalCount":2}})";
        // decode_response takes the response by move and is given the list reader to decode the
        // envelope's data member.
        auto reply = api::decode_response<ApiProjectListResponse>(std::move(response), kId,
                                                                  read_api_project_list_response);
        ASSERT_TRUE(reply) << format_cli_error(reply.error());
        // kept outlives both response and reply, which end with this block, so the checks below
        // read strings after their source is gone.
        kept = std::move(*reply);
    }
    ASSERT_EQ((*kept)->projects.size(), 2u);
    EXPECT_EQ((*kept)->projects[0].name, "demo");
    EXPECT_EQ((*kept)->projects[0].display_name, "Demo");
    EXPECT_EQ((*kept)->projects[1].name, "tab\tname");
    EXPECT_EQ((*kept)->projects[1].display_name, "\"q\" \xC3\xA9");
    EXPECT_EQ((*kept)->projects[1].path, "/p/\xC3\xA9\n");
    EXPECT_EQ((*kept)->projects[1].execution_profile_id, "prof");
    EXPECT_EQ((*kept)->total_count, 2u);
    EXPECT_EQ(project_detail_text((*kept)->projects[1]), "ID: 4\nName: tab\tname\nDisplay name: \"q\" \xC3\xA9\nPath: /p/\xC3\xA9\n");
}

// The position of a fault after escaped line feeds counts only the real line breaks.
TEST(ProjectRecords, FaultPositionAfterEscapedLineFeeds) {
    constexpr std::string_view kId = "cli-0000000000000000000000001dcd6500-0000000000000002";
    http::Response response;
    response.status = 200;
    // The only real line break follows the "/p\n" path. The \n escapes inside the strings before
    // it add no lines.
    response.body = std::string(R"({"ok":true,"requestId":")") + std::string(kId) +
                    R"(","data":{"scope":{"type":"all_projects"},"projects":[)"
                    R"({"id":4,"workspaceId":1,"name":"a\nb\nc","displayName":null,"path":"/p\n",)"
                    "\n"
                    R"("executionProfileId":"x","executionProfileSource":5}]}})";
    auto reply = api::decode_response<ApiProjectListResponse>(std::move(response), kId, read_api_project_list_response);
    ASSERT_FALSE(reply);
    // The second line starts with "executionProfileId":"x", which is 25 characters, followed by
    // the 25-character "executionProfileSource": key, so the bad 5 sits at column 51.
    EXPECT_EQ(format_cli_error(reply.error()),
              "Tyvo local API protocol error: failed to parse success envelope: invalid type: integer `5`, expected a "
              "string at line 2 column 51");
}

}  // namespace
}  // namespace tyvo
