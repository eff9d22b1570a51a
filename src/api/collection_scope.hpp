#pragma once
// The `scope` member of list replies: which collection a list covers.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace tyvo {

enum class CollectionScopeType { AllProjects, Project, Todo };  // "all_projects", "project", "todo"

struct ApiCollectionScope {
    CollectionScopeType type = CollectionScopeType::AllProjects;
    std::optional<std::int64_t> project_id;
    std::optional<std::string_view> project_name;
    std::optional<std::string_view> project_display_name;
    std::optional<std::int64_t> todo_id;
};

namespace json {
class Reader;
class Writer;
}  // namespace json

// Reader and writer of the record (its member table lives in collection_scope.cpp);
// the record engine finds them for `scope` members of other records. Its names are
// views into the reply, so a record holding a scope is held with its reply.
bool json_read(json::Reader& reader, ApiCollectionScope& out);
constexpr bool json_views_text(std::type_identity<ApiCollectionScope>) { return true; }
void json_write(json::Writer& writer, const ApiCollectionScope& scope);

// The scope at the reader's position, object or array form.
bool read_api_collection_scope(json::Reader& reader, ApiCollectionScope& out);
// The `type` member: a wire value, or the one-member object form.
bool read_api_collection_scope_type(json::Reader& reader, CollectionScopeType& out);
// A wire value, or the unknown-variant message.
std::expected<CollectionScopeType, std::string> match_api_collection_scope_type(std::string_view wire);
std::string_view collection_scope_type_wire(CollectionScopeType type);

// Appends the member "scope" to an open object: type, projectId, projectName and
// projectDisplayName (null when none), then todoId only when it has a value.
void write_scope_field(json::Writer& writer, const ApiCollectionScope& scope);

// The sentence of an empty list, e.g. "No todos in project \"Alpha\" (3)." or "No todos.".
// `project_form`: the command line named project `project_id`.
std::string empty_list_text(std::string_view noun, const ApiCollectionScope& scope, bool project_form,
                            std::int64_t project_id);

}  // namespace tyvo
