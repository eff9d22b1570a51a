/*
 * Declares the records the `projects` commands decode from the local API: a project and the
 * replies of get, list, create, delete and update. Each record gets a json_table overload, chosen
 * by a std::type_identity tag, that pairs each JSON key with a member pointer. Nested records, the
 * project and the removed-resources counts, are named by member and read through their own tables.
 * The list reply instead takes its table from list_page_table, keyed by its "projects" array.
 * Readers fill a record from a json::Reader and report success as a bool; write_api_project_json
 * and project_detail_text give a project's JSON and text forms.
 */
#pragma once
// Project records of the local API and their JSON and text forms.
// Text members are views into the reply, which comes along with the record (json::Held).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "api/collection_scope.hpp"
#include "api/list_page.hpp"

namespace tyvo {

// Only display_name and execution_profile_id are held as std::optional and listed with
// json::optional below; the other five members are listed with json::member, and both IDs start at
// 0.
struct ApiProject {
    std::int64_t id = 0;
    std::int64_t workspace_id = 0;
    std::string_view name;
    std::optional<std::string_view> display_name;
    std::string_view path;
    std::optional<std::string_view> execution_profile_id;
    std::string_view execution_profile_source;
};

struct ApiProjectGetResponse {
    std::int64_t id = 0;  // also sent as `projectId`
    ApiProject project;
};

// Paging members come from ApiListPage, and render_project_list reads total_count, limit and
// limit_clamped from them. The table is built by list_page_table from the "projects" key and
// member, not as a json::record of its own.
struct ApiProjectListResponse : ApiListPage {
    ApiCollectionScope scope;
    std::vector<ApiProject> projects;
};

// The command text uses created to choose between a bare detail block and an "already exists"
// notice, and consults name_ignored only in the second case. The requested name and path are
// std::string and own their text, unlike the views inside project.
struct ApiProjectCreateResponse {
    std::int64_t id = 0;
    ApiProject project;
    std::string requested_name;
    std::string requested_path;
    bool name_ignored = false;
    bool created = false;
};

// Counts reported under the delete reply's "removed" key; each is unsigned and defaults to 0.
struct ApiProjectDeletedResources {
    std::uint64_t processes = 0;
    std::uint64_t stopped_processes = 0;
    std::uint64_t scratchpads = 0;
    std::uint64_t todos = 0;
    std::uint64_t comments = 0;
};

struct ApiProjectDeleteResponse {
    std::int64_t id = 0;
    bool deleted = false;
    ApiProjectDeletedResources removed;
};

// changed tells project_rename_text whether the display name was updated or was already the
// requested value.
struct ApiProjectUpdateResponse {
    std::int64_t id = 0;
    bool changed = false;
    ApiProject project;
};

// The std::type_identity tag lets this overload be chosen per record type without needing a value
// of that type; the key names here are the JSON names.
inline auto json_table(std::type_identity<ApiProject>) {
    using R = ApiProject;
    return json::record("ApiProject", json::member("id", &R::id), json::member("workspaceId", &R::workspace_id),
                        json::member("name", &R::name), json::optional("displayName", &R::display_name),
                        json::member("path", &R::path),
                        json::optional("executionProfileId", &R::execution_profile_id),
                        json::member("executionProfileSource", &R::execution_profile_source));
}

inline auto json_table(std::type_identity<ApiProjectGetResponse>) {
    using R = ApiProjectGetResponse;
    return json::record("ApiProjectGetResponse", json::member("id", &R::id).alias("projectId"),
                        json::member("project", &R::project));
}

// Passes ListPaging::MayBeAbsent, where the scratchpad list passes ListPaging::Required.
inline auto json_table(std::type_identity<ApiProjectListResponse>) {
    using R = ApiProjectListResponse;
    return list_page_table("ApiProjectListResponse", "projects", &R::projects, ListPaging::MayBeAbsent);
}

inline auto json_table(std::type_identity<ApiProjectCreateResponse>) {
    using R = ApiProjectCreateResponse;
    return json::record("ApiProjectCreateResponse", json::member("id", &R::id).alias("projectId"),
                        json::member("project", &R::project), json::member("requestedName", &R::requested_name),
                        json::member("requestedPath", &R::requested_path),
                        json::member("nameIgnored", &R::name_ignored), json::member("created", &R::created));
}

// All five counts carry .count(), as do the line counts and offsets of the scratchpad read meta.
inline auto json_table(std::type_identity<ApiProjectDeletedResources>) {
    using R = ApiProjectDeletedResources;
    return json::record("ApiProjectDeletedResources", json::member("processes", &R::processes).count(),
                        json::member("stoppedProcesses", &R::stopped_processes).count(),
                        json::member("scratchpads", &R::scratchpads).count(),
                        json::member("todos", &R::todos).count(), json::member("comments", &R::comments).count());
}

inline auto json_table(std::type_identity<ApiProjectDeleteResponse>) {
    using R = ApiProjectDeleteResponse;
    return json::record("ApiProjectDeleteResponse", json::member("id", &R::id).alias("projectId"),
                        json::member("deleted", &R::deleted), json::member("removed", &R::removed));
}

inline auto json_table(std::type_identity<ApiProjectUpdateResponse>) {
    using R = ApiProjectUpdateResponse;
    return json::record("ApiProjectUpdateResponse", json::member("id", &R::id).alias("projectId"),
                        json::member("changed", &R::changed), json::member("project", &R::project));
}

// Readers of a reply's `data`, at the reader's position.
bool read_api_project(json::Reader& reader, ApiProject& out);
// Each reader fills out from the value at the reader's position and reports success as a bool,
// which the command code passes on as a function pointer.
bool read_api_project_get_response(json::Reader& reader, ApiProjectGetResponse& out);
bool read_api_project_list_response(json::Reader& reader, ApiProjectListResponse& out);
bool read_api_project_create_response(json::Reader& reader, ApiProjectCreateResponse& out);
bool read_api_project_delete_response(json::Reader& reader, ApiProjectDeleteResponse& out);
bool read_api_project_update_response(json::Reader& reader, ApiProjectUpdateResponse& out);
bool read_api_project_deleted_resources(json::Reader& reader, ApiProjectDeletedResources& out);

// The seven members in declaration order; null for an absent display name or profile ID.
void write_api_project_json(const ApiProject& project, json::Writer& writer);

// "ID: ..\nName: ..\nDisplay name: ..\nPath: .." ("-" for no display name), no final line feed.
std::string project_detail_text(const ApiProject& project);

}  // namespace tyvo
