/*
 * Builds the per-command connection to the app. build_api_client checks a discovery result and
 * pairs it with an HTTP client configured by api_client_options. connect_app runs discovery, then
 * the version handshake on the resulting client, before handing it back.
 */
#include "api/api_client.hpp"

#include <utility>

#include <fmt/format.h>

#include "api/app_records.hpp"
#include "api/discovery.hpp"

namespace tyvo::api {

http::ClientOptions api_client_options() {
    http::ClientOptions options;
    options.connect_timeout = std::chrono::seconds(2);
    options.head_timeout = std::chrono::seconds(30);
    options.body_timeout = std::chrono::seconds(30);
    options.max_redirects = 10;
    return options;
}

std::expected<ApiClient, CliError> build_api_client(DiscoveredApp app) {
    if (app.port == 0)
        return std::unexpected(invalid_discovery_error(app.discovery_file, "port must be greater than zero"));
    bool has_version = false;
    // The scan keeps going after a match, so other capabilities and repeated "version" entries are
    // accepted.
    for (const auto& capability : app.capabilities) has_version = has_version || capability == "version";
    if (!has_version)
        return std::unexpected(invalid_discovery_error(app.discovery_file, "capabilities must include version"));

    // The checks above run first, so a rejected discovery result never creates an HTTP client.
    auto client = http::Client::create(api_client_options());
    if (!client)
        return std::unexpected(cli_error::InternalError{
            fmt::format("Failed to initialize Tyvo CLI client: {}", client.error().description)});

    ApiClient api;
    api.discovery_file = std::move(app.discovery_file);
    api.base_url = std::move(app.base_url);
    api.token = std::move(app.token);
    api.api_version = std::move(app.api_version);
    api.app_version = std::move(app.app_version);
    api.capabilities = std::move(app.capabilities);
    api.pid = app.pid;
    api.port = app.port;
    api.http_client = std::move(*client);
    return api;
}

std::expected<ApiClient, CliError> connect_app(const std::optional<std::string>& app_data_dir_override) {
    auto client = discover_app(app_data_dir_override);
    if (!client) return std::unexpected(std::move(client.error()));
    // Only a client whose app answers the handshake with the expected API version is returned.
    auto version = fetch_api_version(*client);
    if (!version) return std::unexpected(std::move(version.error()));  // the client is dropped here
    return std::move(*client);
}

}  // namespace tyvo::api
