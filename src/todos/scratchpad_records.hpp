/*
 * Declares the records the `scratchpads` commands decode from the local API: a scratchpad, its
 * content-free list row, the read metadata, and one reply type per command. Each record has a
 * json_table overload chosen by a std::type_identity tag. The two enums have json_enum overloads
 * listing their JSON words in enumerator order. Replies nest the scratchpad, scope and meta
 * records by member, and those are read through their own tables. The list reply and the three
 * change replies take their tables from the shared list_page_table and change_reply_table helpers,
 * and every reader declared at the end forwards to json::read_value.
 */
#pragma once
// Scratchpad records of the local API and their JSON forms.
// Text members are views into the reply, which comes along with the record (json::Held).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "api/change_reply.hpp"
#include "api/collection_scope.hpp"
#include "api/list_page.hpp"
#include "json/reader.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"
#include "todos/scratchpad_read_mode.hpp"

namespace tyvo {

// Found only in the read meta's limitMode; its JSON words are given just below.
enum class ApiScratchpadLimitMode { Bounded, Unbounded };

// The words are listed in enumerator order and are the same words scratchpad_read_mode_word sends
// as the mode query value.
inline auto json_enum(std::type_identity<ApiScratchpadReadMode>) {
    return json::enumeration<ApiScratchpadReadMode>({"full", "content", "headings", "section"});
}

inline auto json_enum(std::type_identity<ApiScratchpadLimitMode>) {
    return json::enumeration<ApiScratchpadLimitMode>({"bounded", "unbounded"});
}

struct ApiScratchpad {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::string_view name;
    // content is a json::EscapedText rather than a view, and render_read writes it out with
    // append_to instead of copying it first.
    json::EscapedText content;
    std::int64_t revision = 0;
    bool archived = false;
    // Tags are views too; render_read joins them with ", ", while render_list joins them with ","
    // or shows "-" for none.
    std::vector<std::string_view> tags;
    std::optional<std::string_view> updated_by_actor_id;
    std::optional<std::string_view> updated_by_actor_name;
    std::string_view updated_at;
};

// A row of the list reply: the scratchpad without its content.
struct ApiScratchpadListEntry {
    // Same members as ApiScratchpad minus content, under the same JSON names.
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::string_view name;
    std::int64_t revision = 0;
    bool archived = false;
    std::vector<std::string_view> tags;
    std::optional<std::string_view> updated_by_actor_id;
    std::optional<std::string_view> updated_by_actor_name;
    std::string_view updated_at;
};

struct ApiScratchpadReadMeta {
    std::uint64_t total_lines = 0;
    std::uint64_t offset = 0;
    // limit is optional and comes with a separate limit_mode, Bounded or Unbounded.
    std::optional<std::uint64_t> limit;
    ApiScratchpadLimitMode limit_mode = ApiScratchpadLimitMode::Bounded;
    bool has_more = false;
    // When has_more is set, render_read prints "Has more: yes"; next_offset itself is not shown in
    // the text form.
    std::optional<std::uint64_t> next_offset;
    // Of the three mode members, render_read prints only mode; requested_mode stays none when the
    // reply leaves it out.
    std::optional<ApiScratchpadReadMode> requested_mode;
    ApiScratchpadReadMode effective_mode = ApiScratchpadReadMode::Full;
    ApiScratchpadReadMode mode = ApiScratchpadReadMode::Full;
    std::optional<std::string_view> section_heading;
    std::optional<std::string_view> hint;  // left out of the output when none
};

struct ApiScratchpadReadResponse {
    std::int64_t id = 0;  // also sent as `scratchpadId`
    ApiCollectionScope scope;
    std::int64_t project_id = 0;
    ApiScratchpad scratchpad;
    ApiScratchpadReadMeta meta;
};

struct ApiScratchpadListResponse : ApiListPage {
    ApiCollectionScope scope;
    std::vector<ApiScratchpadListEntry> scratchpads;
};

// The replies of create, update and append have the same members; only their names in
// messages differ.
struct ApiScratchpadCreateResponse {
    std::int64_t id = 0;  // also sent as `scratchpadId`
    std::int64_t project_id = 0;
    bool changed = false;
    ApiScratchpad scratchpad;
};

struct ApiScratchpadWriteResponse {
    std::int64_t id = 0;  // also sent as `scratchpadId`
    std::int64_t project_id = 0;
    bool changed = false;
    ApiScratchpad scratchpad;
};

struct ApiScratchpadMutationResponse {
    std::int64_t id = 0;  // also sent as `scratchpadId`
    std::int64_t project_id = 0;
    bool changed = false;
    ApiScratchpad scratchpad;
};

// old_name and new_name come from the reply; the rename command's text prints neither, only the
// ID, project and revision.
struct ApiScratchpadRenameResponse {
    std::int64_t id = 0;  // also sent as `scratchpadId`
    std::int64_t project_id = 0;
    std::string_view old_name;
    std::string_view new_name;
    bool changed = false;
    ApiScratchpad scratchpad;
};

// The only reply without a scratchpad record, so deleted_text works from just the IDs and deleted.
struct ApiScratchpadDeleteResponse {
    std::int64_t id = 0;  // also sent as `scratchpadId`
    std::int64_t project_id = 0;
    bool deleted = false;
};

// archived is the state after the call and changed says whether this call altered it;
// archive_result_text reads both.
struct ApiScratchpadArchiveResponse {
    std::int64_t id = 0;  // also sent as `scratchpadId`
    std::int64_t project_id = 0;
    bool changed = false;
    bool archived = false;
    ApiScratchpad scratchpad;
};

// Only the actor ID and name are optional; the other members, including tags and updatedAt, are
// listed with json::member.
inline auto json_table(std::type_identity<ApiScratchpad>) {
    using R = ApiScratchpad;
    return json::record("ApiScratchpad", json::member("id", &R::id), json::member("projectId", &R::project_id),
                        json::member("name", &R::name), json::member("content", &R::content),
                        json::member("revision", &R::revision), json::member("archived", &R::archived),
                        json::member("tags", &R::tags), json::optional("updatedByActorId", &R::updated_by_actor_id),
                        json::optional("updatedByActorName", &R::updated_by_actor_name),
                        json::member("updatedAt", &R::updated_at));
}

inline auto json_table(std::type_identity<ApiScratchpadListEntry>) {
    using R = ApiScratchpadListEntry;
    return json::record("ApiScratchpadListEntry", json::member("id", &R::id),
                        json::member("projectId", &R::project_id), json::member("name", &R::name),
                        json::member("revision", &R::revision), json::member("archived", &R::archived),
                        json::member("tags", &R::tags), json::optional("updatedByActorId", &R::updated_by_actor_id),
                        json::optional("updatedByActorName", &R::updated_by_actor_name),
                        json::member("updatedAt", &R::updated_at));
}

// The line counts, offset, limit and next offset are marked .count(), and hint additionally
// carries .omit_when_empty().
inline auto json_table(std::type_identity<ApiScratchpadReadMeta>) {
    using R = ApiScratchpadReadMeta;
    return json::record("ApiScratchpadReadMeta", json::member("totalLines", &R::total_lines).count(),
                        json::member("offset", &R::offset).count(), json::optional("limit", &R::limit).count(),
                        json::member("limitMode", &R::limit_mode), json::member("hasMore", &R::has_more),
                        json::optional("nextOffset", &R::next_offset).count(),
                        json::optional("requestedMode", &R::requested_mode),
                        json::member("effectiveMode", &R::effective_mode), json::member("mode", &R::mode),
                        json::optional("sectionHeading", &R::section_heading),
                        json::optional("hint", &R::hint).omit_when_empty());
}

// Nests scope, scratchpad and meta through their own tables; projectId here belongs to the reply
// itself, beside the one inside scratchpad.
inline auto json_table(std::type_identity<ApiScratchpadReadResponse>) {
    using R = ApiScratchpadReadResponse;
    return json::record("ApiScratchpadReadResponse", json::member("id", &R::id).alias("scratchpadId"),
                        json::member("scope", &R::scope), json::member("projectId", &R::project_id),
                        json::member("scratchpad", &R::scratchpad), json::member("meta", &R::meta));
}

// ListPaging::Required, where the project list passes MayBeAbsent.
inline auto json_table(std::type_identity<ApiScratchpadListResponse>) {
    using R = ApiScratchpadListResponse;
    return list_page_table("ApiScratchpadListResponse", "scratchpads", &R::scratchpads, ListPaging::Required);
}

// The three change replies share change_reply_table with the same ID alias and nested key; only
// the record name passed differs.
inline auto json_table(std::type_identity<ApiScratchpadCreateResponse>) {
    using R = ApiScratchpadCreateResponse;
    return change_reply_table("ApiScratchpadCreateResponse", "scratchpadId", "scratchpad", &R::scratchpad);
}

inline auto json_table(std::type_identity<ApiScratchpadWriteResponse>) {
    using R = ApiScratchpadWriteResponse;
    return change_reply_table("ApiScratchpadWriteResponse", "scratchpadId", "scratchpad", &R::scratchpad);
}

inline auto json_table(std::type_identity<ApiScratchpadMutationResponse>) {
    using R = ApiScratchpadMutationResponse;
    return change_reply_table("ApiScratchpadMutationResponse", "scratchpadId", "scratchpad", &R::scratchpad);
}

// Written out in full because it adds oldName and newName to the members of a change reply.
inline auto json_table(std::type_identity<ApiScratchpadRenameResponse>) {
    using R = ApiScratchpadRenameResponse;
    return json::record("ApiScratchpadRenameResponse", json::member("id", &R::id).alias("scratchpadId"),
                        json::member("projectId", &R::project_id), json::member("oldName", &R::old_name),
                        json::member("newName", &R::new_name), json::member("changed", &R::changed),
                        json::member("scratchpad", &R::scratchpad));
}

// The smallest reply: the IDs and deleted, with no nested record.
inline auto json_table(std::type_identity<ApiScratchpadDeleteResponse>) {
    using R = ApiScratchpadDeleteResponse;
    return json::record("ApiScratchpadDeleteResponse", json::member("id", &R::id).alias("scratchpadId"),
                        json::member("projectId", &R::project_id), json::member("deleted", &R::deleted));
}

inline auto json_table(std::type_identity<ApiScratchpadArchiveResponse>) {
    using R = ApiScratchpadArchiveResponse;
    return json::record("ApiScratchpadArchiveResponse", json::member("id", &R::id).alias("scratchpadId"),
                        json::member("projectId", &R::project_id), json::member("changed", &R::changed),
                        json::member("archived", &R::archived), json::member("scratchpad", &R::scratchpad));
}

// Readers of a reply's `data` (or a value inside it), at the reader's position.
bool read_api_scratchpad(json::Reader& reader, ApiScratchpad& out);
// Each reader fills out from the value at the reader's position and reports success as a bool; the
// command code passes these as function pointers.
bool read_api_scratchpad_read_meta(json::Reader& reader, ApiScratchpadReadMeta& out);
bool read_api_scratchpad_read_mode(json::Reader& reader, ApiScratchpadReadMode& out);
bool read_api_scratchpad_limit_mode(json::Reader& reader, ApiScratchpadLimitMode& out);
bool read_api_scratchpad_read_response(json::Reader& reader, ApiScratchpadReadResponse& out);
bool read_api_scratchpad_list_response(json::Reader& reader, ApiScratchpadListResponse& out);
bool read_api_scratchpad_create_response(json::Reader& reader, ApiScratchpadCreateResponse& out);
bool read_api_scratchpad_write_response(json::Reader& reader, ApiScratchpadWriteResponse& out);
bool read_api_scratchpad_mutation_response(json::Reader& reader, ApiScratchpadMutationResponse& out);
bool read_api_scratchpad_rename_response(json::Reader& reader, ApiScratchpadRenameResponse& out);
bool read_api_scratchpad_delete_response(json::Reader& reader, ApiScratchpadDeleteResponse& out);
bool read_api_scratchpad_archive_response(json::Reader& reader, ApiScratchpadArchiveResponse& out);

}  // namespace tyvo
