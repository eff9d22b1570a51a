#pragma once
// The connection to the running app for one command: what discovery found plus the
// HTTP client that carries every request of the run.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/http_client.hpp"
#include "api/url.hpp"
#include "base/errors.hpp"

namespace tyvo::api {

struct DiscoveredApp;

// Set once by build_api_client and only read afterwards. The HTTP client does its I/O on the
// calling thread, so dropping it leaves no thread behind. The token is never printed or logged.
struct ApiClient {
    std::filesystem::path discovery_file;
    url::Url base_url;  // http, loopback host, explicit port, path "/api/"
    std::string token;
    std::string api_version;
    std::string app_version;
    std::vector<std::string> capabilities;
    std::uint32_t pid = 0;
    std::uint16_t port = 0;
    std::unique_ptr<http::Client> http_client;

    // Messages name the directory that holds the discovery file.
    std::filesystem::path app_data_dir() const { return discovery_file.parent_path(); }
};

// Connect limit 2 s; 30 s for the reply head and another 30 s for the body.
http::ClientOptions api_client_options();

// Turns a validated discovery result into a client; refuses port 0 and a missing
// "version" capability.
std::expected<ApiClient, CliError> build_api_client(DiscoveredApp app);

// Discovery followed by the version handshake; the client is dropped when the handshake fails.
std::expected<ApiClient, CliError> connect_app(const std::optional<std::string>& app_data_dir_override);

}  // namespace tyvo::api
