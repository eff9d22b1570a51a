#include "todos/todo_records.hpp"

namespace tyvo {

bool read_api_todo(json::Reader& reader, ApiTodo& out) { return json::read_value(reader, out); }
bool read_api_todo_comments(json::Reader& reader, std::optional<std::vector<ApiTodoComment>>& out) {
    return json::read_value(reader, out);
}
bool read_api_todo_list_response(json::Reader& reader, ApiTodoListResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_todo_get_response(json::Reader& reader, ApiTodoGetResponse& out) { return json::read_value(reader, out); }
bool read_api_todo_create_response(json::Reader& reader, ApiTodoCreateResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_todo_update_response(json::Reader& reader, ApiTodoUpdateResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_todo_complete_response(json::Reader& reader, ApiTodoCompleteResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_todo_delete_response(json::Reader& reader, ApiTodoDeleteResponse& out) {
    return json::read_value(reader, out);
}

void write_api_todo_json(const ApiTodo& todo, json::Writer& writer) { json::write_record(writer, todo); }

void write_optional_tags_field(json::Writer& writer, const std::vector<std::string>& tags) {
    writer.key("tags");
    json::write_value(writer, tags);
}

}  // namespace tyvo
