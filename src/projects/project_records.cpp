/*
 * Entry points from project records to the generic JSON record machinery. Each reader forwards to
 * json::read_value and the writer to json::write_record, both driven by the records' member
 * tables. project_detail_text builds the text block shown for a single project.
 */
#include "projects/project_records.hpp"

#include <fmt/format.h>

namespace tyvo {

bool read_api_project(json::Reader& reader, ApiProject& out) { return json::read_value(reader, out); }
bool read_api_project_get_response(json::Reader& reader, ApiProjectGetResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_project_list_response(json::Reader& reader, ApiProjectListResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_project_create_response(json::Reader& reader, ApiProjectCreateResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_project_delete_response(json::Reader& reader, ApiProjectDeleteResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_project_update_response(json::Reader& reader, ApiProjectUpdateResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_project_deleted_resources(json::Reader& reader, ApiProjectDeletedResources& out) {
    return json::read_value(reader, out);
}

void write_api_project_json(const ApiProject& project, json::Writer& writer) { json::write_record(writer, project); }

std::string project_detail_text(const ApiProject& project) {
    // Builds four labelled lines with no final line feed, and a missing display name shows as "-".
    // For example, project 2 named api at /work gives "ID: 2", "Name: api", "Display name: -" and
    // "Path: /work".
    return fmt::format("ID: {}\nName: {}\nDisplay name: {}\nPath: {}", project.id, project.name,
                       project.display_name ? std::string_view(*project.display_name) : std::string_view("-"),
                       project.path);
}

}  // namespace tyvo
