#pragma once
// The error value of a command after parsing, and what any error prints.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/api_error_code.hpp"

namespace tyvo {

class OutputStream;

struct DiscoveryAttempt {
    std::filesystem::path discovery_file;
    std::string message;
};

enum class VersionCheckStage { Discovery, ApiVersion };

namespace cli_error {
struct AppNotRunning { std::filesystem::path discovery_file; };
struct StaleDiscovery { std::filesystem::path discovery_file; std::string reason; };
struct OperationTimeout { std::string_view operation; std::uint64_t seconds = 0; std::uint32_t nanos = 0; };
struct InvalidDiscovery { std::filesystem::path discovery_file; std::string message; };
struct VersionMismatch { VersionCheckStage stage; std::string_view expected; std::string actual; };
struct PermissionDenied { std::string message; };
struct InputError { std::uint32_t status = 66; std::string message; };
struct ApiError { std::string message; ApiErrorCode code = ApiErrorCode::Other; };
struct ProtocolError { std::string message; };
struct InternalError { std::string message; };
struct DiscoveryUnavailable { std::vector<DiscoveryAttempt> attempts; };
}  // namespace cli_error

// Alternatives stand in declaration order; index() is the kind number.
using CliError = std::variant<cli_error::AppNotRunning, cli_error::StaleDiscovery, cli_error::OperationTimeout,
                              cli_error::InvalidDiscovery, cli_error::VersionMismatch, cli_error::PermissionDenied,
                              cli_error::InputError, cli_error::ApiError, cli_error::ProtocolError,
                              cli_error::InternalError, cli_error::DiscoveryUnavailable>;

struct ErrorOutput {
    std::string message;
    std::optional<std::string> command;
    std::string code;
};

std::string_view format_version_check_stage(VersionCheckStage stage);
std::string format_cli_error(const CliError& error);
int exit_status(const CliError& error);
std::string_view error_code(const CliError& error);
ErrorOutput error_output(const CliError& error, std::optional<std::string_view> command);
// Prints the error on `err` (JSON when `json`), returns its exit status.
int report_cli_error(OutputStream& err, bool json, std::optional<std::string_view> command, CliError error);

// A path shown as text: bytes that are not UTF-8 become U+FFFD.
std::string path_display(const std::filesystem::path& path);

}  // namespace tyvo
