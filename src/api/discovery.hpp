#pragma once
// Finding the running app: candidate app data directories, the checks of the
// discovery file found in one, and the liveness probe of the app's process.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "api/api_client.hpp"
#include "api/discovery_file.hpp"
#include "api/url.hpp"
#include "base/errors.hpp"

namespace tyvo::api {

inline constexpr std::string_view kDiscoveryFileName = "http-api.json";
inline constexpr std::string_view kExpectedApiVersion = "1";
inline constexpr std::uint32_t kMaxSchemaVersion = 3;

// A discovery file that passed every check.
struct DiscoveredApp {
    std::filesystem::path discovery_file;
    url::Url base_url;  // path already set to "/api/"
    std::string token;
    std::string app_version;
    std::vector<std::string> capabilities;
    std::string api_version;
    std::uint32_t pid = 0;
    std::uint16_t port = 0;
};

// The environment that decides the candidate directories; unset variables are nullopt.
struct DiscoveryEnv {
    std::optional<std::string> app_data_dir;        // TYVODESK_APP_DATA_DIR
    std::optional<std::string> tauri_app_data_dir;  // TAURI_ENV_TYVODESK_APP_DATA_DIR
    std::optional<std::string> dev_db_dir;          // TYVODESK_DEV_DB_DIR
    std::optional<std::string> home;                // HOME

    static DiscoveryEnv from_process();
};

// Finds the app and builds its client. With an override only that directory is examined
// and its error is returned as is; otherwise every candidate is tried and, when all fail,
// DiscoveryUnavailable lists them. Sends no request.
std::expected<ApiClient, CliError> discover_app(const std::optional<std::string>& app_data_dir_override);
std::expected<ApiClient, CliError> discover_app(const std::optional<std::string>& app_data_dir_override,
                                                const DiscoveryEnv& env);

// Candidate directories in order, or the error for HOME missing with no variable set.
std::expected<std::vector<std::filesystem::path>, CliError> candidate_dirs(const DiscoveryEnv& env);

// Appends `dir` unless the list already names the same directory (same path components).
void add_candidate_dir(std::vector<std::filesystem::path>& list, std::filesystem::path dir);
bool same_directory(std::string_view a, std::string_view b);

// Checks the discovery file at `discovery_file`: metadata, 0600, content, values.
std::expected<DiscoveredApp, CliError> check_discovery_file(const std::filesystem::path& discovery_file);

// The checks from 0600 on, for the file open at `fd`: its own permission bits, kind and size
// decide, whatever `discovery_file` names by now, so a file swapped in after the path's
// metadata was read is never trusted unchecked. `discovery_file` names it in messages.
std::expected<DiscoveredApp, CliError> check_open_discovery_file(const std::filesystem::path& discovery_file,
                                                                 int fd);

std::expected<DiscoveredApp, CliError> validate_discovery(const std::filesystem::path& discovery_file,
                                                          RawDiscovery raw);
std::expected<url::Url, CliError> validate_api_url(const std::filesystem::path& discovery_file,
                                                   std::string_view url_text, std::optional<std::uint16_t> port,
                                                   std::string_view label);

bool is_loopback_host(url::HostKind kind, std::string_view host);
bool process_is_alive(std::uint32_t pid);

CliError map_discovery_stat_error(const std::filesystem::path& discovery_file, std::error_code error);
CliError map_discovery_read_error(const std::filesystem::path& discovery_file, std::error_code error);
CliError invalid_discovery_error(const std::filesystem::path& discovery_file, std::string message);

}  // namespace tyvo::api
