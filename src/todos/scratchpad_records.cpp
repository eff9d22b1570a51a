/*
 * Defines the scratchpad readers declared in scratchpad_records.hpp, one per record or enum type,
 * each a one-line forward to json::read_value for its out type. A named function per type gives
 * the command code a plain function pointer to pass along with a request, as the ScratchpadChange
 * constants do.
 */
#include "todos/scratchpad_records.hpp"

namespace tyvo {

bool read_api_scratchpad(json::Reader& reader, ApiScratchpad& out) { return json::read_value(reader, out); }
bool read_api_scratchpad_read_meta(json::Reader& reader, ApiScratchpadReadMeta& out) {
    return json::read_value(reader, out);
}
// The two enum readers take bare JSON words, the ones listed in the header's json_enum overloads,
// such as "section" or "bounded".
bool read_api_scratchpad_read_mode(json::Reader& reader, ApiScratchpadReadMode& out) {
    return json::read_value(reader, out);
}
bool read_api_scratchpad_limit_mode(json::Reader& reader, ApiScratchpadLimitMode& out) {
    return json::read_value(reader, out);
}
bool read_api_scratchpad_read_response(json::Reader& reader, ApiScratchpadReadResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_scratchpad_list_response(json::Reader& reader, ApiScratchpadListResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_scratchpad_create_response(json::Reader& reader, ApiScratchpadCreateResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_scratchpad_write_response(json::Reader& reader, ApiScratchpadWriteResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_scratchpad_mutation_response(json::Reader& reader, ApiScratchpadMutationResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_scratchpad_rename_response(json::Reader& reader, ApiScratchpadRenameResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_scratchpad_delete_response(json::Reader& reader, ApiScratchpadDeleteResponse& out) {
    return json::read_value(reader, out);
}
bool read_api_scratchpad_archive_response(json::Reader& reader, ApiScratchpadArchiveResponse& out) {
    return json::read_value(reader, out);
}

}  // namespace tyvo
