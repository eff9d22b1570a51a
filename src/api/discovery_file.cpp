/*
 * Reads the discovery file's JSON text into a RawDiscovery through one member table that names
 * each JSON key and the field it fills. Only the JSON shape and member types are checked here; no
 * value rule is applied.
 */
#include "api/discovery_file.hpp"

#include "json/record.hpp"

namespace tyvo {

namespace {

auto discovery_table() {
    using R = RawDiscovery;
    return json::record("RawDiscovery", json::member("schemaVersion", &R::schema_version),
                        json::member("apiVersion", &R::api_version), json::member("appVersion", &R::app_version),
                        json::member("baseUrl", &R::base_url), json::optional("apiBaseUrl", &R::api_base_url),
                        json::member("token", &R::token), json::member("capabilities", &R::capabilities),
                        json::member("pid", &R::pid), json::optional("port", &R::port));
}

}  // namespace

std::expected<RawDiscovery, json::ReadError> read_raw_discovery(std::string_view text) {
    // Built on the first call and reused by every later call.
    static const auto table = discovery_table();
    // Unlike reply records, members this program ignores still count towards the
    // nesting allowance in the discovery file.
    json::Reader reader(text, json::ReadOptions{.limit_skipped_nesting = true});
    RawDiscovery out;
    // If any field fails to read, or the reader's finish check fails, the reader's error is
    // returned and the partly filled record is discarded.
    if (!json::read_fields(reader, out, table) || !reader.finish()) return std::unexpected(reader.error());
    return out;
}

}  // namespace tyvo
