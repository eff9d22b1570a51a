/*
 * Gives ApiCollectionScope its JSON form. A single member table, built once and shared, drives
 * both json_read and json_write. The other functions here are thin wrappers over those two, or
 * over the CollectionScopeType enumeration. empty_list_text turns a scope into the sentence shown
 * when a list comes back empty.
 */
#include "api/collection_scope.hpp"

#include <fmt/format.h>

#include "base/utf8_text.hpp"
#include "json/record.hpp"

namespace tyvo {

inline auto json_enum(std::type_identity<CollectionScopeType>) {
    return json::enumeration<CollectionScopeType>({"all_projects", "project", "todo"});
}

namespace {

auto scope_table() {
    using R = ApiCollectionScope;
    return json::record("ApiCollectionScope", json::member("type", &R::type),
                        json::optional("projectId", &R::project_id), json::optional("projectName", &R::project_name),
                        json::optional("projectDisplayName", &R::project_display_name),
                        json::optional("todoId", &R::todo_id).omit_when_empty());
}

const auto& table() {
    // As a function-local static, the table is built on first use and then reused by every read
    // and write.
    static const auto t = scope_table();
    return t;
}

}  // namespace

bool json_read(json::Reader& reader, ApiCollectionScope& out) { return json::read_fields(reader, out, table()); }

void json_write(json::Writer& writer, const ApiCollectionScope& scope) { json::write_fields(writer, scope, table()); }

bool read_api_collection_scope(json::Reader& reader, ApiCollectionScope& out) { return json_read(reader, out); }

bool read_api_collection_scope_type(json::Reader& reader, CollectionScopeType& out) {
    return json::read_value(reader, out);
}

std::expected<CollectionScopeType, std::string> match_api_collection_scope_type(std::string_view wire) {
    const auto& en = json::enum_of<CollectionScopeType>();
    if (auto v = en.match(wire)) return *v;
    // The message lists the wire value as received, together with the enumeration's own text of
    // the accepted values.
    return std::unexpected(fmt::format("unknown variant `{}`, expected {}", wire, en.expected));
}

std::string_view collection_scope_type_wire(CollectionScopeType type) { return json::enum_wire(type); }

void write_scope_field(json::Writer& writer, const ApiCollectionScope& scope) {
    writer.key("scope");
    json_write(writer, scope);
}

std::string empty_list_text(std::string_view noun, const ApiCollectionScope& scope, bool project_form,
                            std::int64_t project_id) {
    if (!scope.project_id && !project_form) return fmt::format("No {}.", noun);
    // The scope's project ID wins over the command line's. For example, scope projectId 7 with
    // project_id 3 gives 7.
    const std::int64_t id = scope.project_id.value_or(project_id);
    // The display name wins when present, even when blank.
    const std::optional<std::string_view>& label =
        scope.project_display_name ? scope.project_display_name : scope.project_name;
    if (label && !utf8::is_blank(*label)) return fmt::format("No {} in project \"{}\" ({}).", noun, *label, id);
    return fmt::format("No {} in project {}.", noun, id);
}

}  // namespace tyvo
