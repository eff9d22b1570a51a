/*
 * Turns each CLI error alternative into a user-facing message, a process exit status and a short
 * machine-readable code, then bundles these for output. format_cli_error, exit_status and
 * error_code each visit the same variant with one lambda per alternative, so a new alternative
 * needs a lambda in all three. report_cli_error ties them together: it writes the bundled output
 * and returns the status for the caller to exit with. Paths are shown through path_display, which
 * converts native path bytes lossily to UTF-8.
 */
#include "base/errors.hpp"

#include <fmt/format.h>

#include "base/output.hpp"
#include "base/utf8_text.hpp"

namespace tyvo {
namespace {

// Merges the lambdas into one callable whose operator() overloads are chosen by the variant's
// active type; std::visit fails to compile if any alternative has no matching lambda.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// clang does not deduce aggregate template arguments without a guide.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The app data directory of a discovery file: the path without its last component.
// A path with no component to drop (empty, or only the root) is shown whole.
std::string app_data_dir_display(const std::filesystem::path& discovery_file) {
    // Trailing slashes are trimmed first, so "/data/app/" is treated like "/data/app" and yields
    // "/data".
    std::string_view s = discovery_file.native();
    while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
    // Trimming "///" leaves "/", which has no parent, so the original path is shown instead.
    if (s.empty() || s == "/") return path_display(discovery_file);
    auto slash = s.rfind('/');
    // A bare relative name such as "disc.json" has no directory part and yields an empty string,
    // not ".".
    if (slash == std::string_view::npos) return std::string();
    std::string_view parent = s.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    // The parent is empty only when the last slash was at index 0, as in "/f", whose directory is
    // the root.
    if (parent.empty()) parent = "/";
    return utf8::to_lossy(parent);
}

std::string format_stale(const cli_error::StaleDiscovery& e) {
    constexpr std::string_view head = "process ";
    constexpr std::string_view tail = " is no longer running";
    const std::string& reason = e.reason;
    const std::string dir = app_data_dir_display(e.discovery_file);
    const std::string file = path_display(e.discovery_file);
    // The size check stops head and tail from overlapping, so the substring length cannot
    // underflow. For example, "process 4242 is no longer running" gives pid "4242"; any other
    // reason is quoted whole in the fallback message.
    if (reason.size() >= head.size() + tail.size() && reason.starts_with(head) && reason.ends_with(tail)) {
        std::string_view pid =
            std::string_view(reason).substr(head.size(), reason.size() - head.size() - tail.size());
        return fmt::format(
            "Tyvo app is no longer running (was PID {}; app data: {}). Start Tyvo, or remove {} if this app "
            "data directory is no longer used.",
            pid, dir, file);
    }
    return fmt::format(
        "Tyvo app is not reachable; saved CLI connection is stale for app data directory {} ({}). Start Tyvo, "
        "or remove {} if this app data directory is no longer used.",
        dir, reason, file);
}

// Digits are produced least significant first and then reversed, so 1234 is built as "4321" and
// returned as "1234".
std::string u128_to_string(unsigned __int128 v) {
    if (v == 0) return "0";
    std::string digits;
    while (v != 0) {
        digits.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return std::string(digits.rbegin(), digits.rend());
}

std::string format_timeout(const cli_error::OperationTimeout& e) {
    std::string amount;
    std::string_view unit;
    // Whole seconds are reported as seconds. Otherwise nanoseconds are truncated to milliseconds
    // and the multiply is done in 128 bits: seconds=1, nanos=1'500'000 gives "1001 milliseconds",
    // and seconds=0, nanos=500 gives "0 milliseconds".
    if (e.nanos == 0) {
        amount = fmt::format("{}", e.seconds);
        unit = "seconds";
    } else {
        unsigned __int128 ms = static_cast<unsigned __int128>(e.seconds) * 1000u + e.nanos / 1'000'000u;
        amount = u128_to_string(ms);
        unit = "milliseconds";
    }
    return fmt::format(
        "Tyvo {} did not return within {} {}. The saved CLI connection may still be valid; retry the command "
        "to obtain current health.",
        e.operation, amount, unit);
}

std::string format_unavailable(const cli_error::DiscoveryUnavailable& e) {
    std::string text = "Tyvo app is not reachable from the default discovery locations";
    // With no attempts the "Tried:" list is left out entirely; otherwise the attempts are joined
    // with "; " in the order they were recorded.
    if (!e.attempts.empty()) {
        text += ". Tried: ";
        bool first = true;
        for (const auto& attempt : e.attempts) {
            if (!first) text += "; ";
            first = false;
            text += fmt::format("{} ({})", path_display(attempt.discovery_file), attempt.message);
        }
    }
    text += ". Use --app-data-dir <dir> or enable local CLI access in Tyvo.";
    return text;
}

int api_exit_status(ApiErrorCode code) {
    // Unauthorized and Forbidden share 77 with PermissionDenied, and VersionMismatch shares 78
    // with local version and discovery errors. BadRequest, Other and every unlisted code get 65.
    switch (code) {
        case ApiErrorCode::Unauthorized:
        case ApiErrorCode::Forbidden:
            return 77;
        case ApiErrorCode::VersionMismatch:
            return 78;
        case ApiErrorCode::ServiceUnavailable:
            return 69;
        case ApiErrorCode::Internal:
            return 70;
        default:
            return 65;
    }
}

}  // namespace

std::string path_display(const std::filesystem::path& path) { return utf8::to_lossy(path.native()); }

std::string_view format_version_check_stage(VersionCheckStage stage) {
    // Only the Discovery stage has its own name; every other stage is reported as the version
    // endpoint.
    return stage == VersionCheckStage::Discovery ? "discovery" : "/api/version";
}

std::string format_cli_error(const CliError& error) {
    using namespace cli_error;
    // The permission, input, API and internal errors already carry finished text and are passed
    // through unchanged.
    return std::visit(
        Overloaded{
            [](const AppNotRunning& e) {
                return fmt::format(
                    "Tyvo app is not running, or local CLI access may be off (checked app data directory: {})",
                    app_data_dir_display(e.discovery_file));
            },
            [](const StaleDiscovery& e) { return format_stale(e); },
            [](const OperationTimeout& e) { return format_timeout(e); },
            [](const InvalidDiscovery& e) {
                return fmt::format("Invalid Tyvo CLI discovery file ({}: {})", path_display(e.discovery_file),
                                   e.message);
            },
            [](const VersionMismatch& e) {
                return fmt::format("Tyvo local API version mismatch in {}: expected {}, got {}",
                                   format_version_check_stage(e.stage), e.expected, e.actual);
            },
            [](const PermissionDenied& e) { return e.message; },
            [](const InputError& e) { return e.message; },
            [](const ApiError& e) { return e.message; },
            [](const ProtocolError& e) { return fmt::format("Tyvo local API protocol error: {}", e.message); },
            [](const InternalError& e) { return e.message; },
            [](const DiscoveryUnavailable& e) { return format_unavailable(e); },
        },
        error);
}

int exit_status(const CliError& error) {
    using namespace cli_error;
    return std::visit(Overloaded{
                          [](const AppNotRunning&) { return 69; },
                          [](const StaleDiscovery&) { return 69; },
                          [](const OperationTimeout&) { return 69; },
                          [](const InvalidDiscovery&) { return 78; },
                          [](const VersionMismatch&) { return 78; },
                          [](const PermissionDenied&) { return 77; },
                          [](const InputError& e) { return static_cast<int>(e.status); },
                          [](const ApiError& e) { return api_exit_status(e.code); },
                          [](const ProtocolError&) { return 70; },
                          [](const InternalError&) { return 70; },
                          [](const DiscoveryUnavailable&) { return 69; },
                      },
                      error);
}

std::string_view error_code(const CliError& error) {
    using namespace cli_error;
    return std::visit(Overloaded{
                          [](const AppNotRunning&) -> std::string_view { return "app_not_running"; },
                          [](const StaleDiscovery&) -> std::string_view { return "stale_discovery"; },
                          [](const OperationTimeout&) -> std::string_view { return "operation_timeout"; },
                          [](const InvalidDiscovery&) -> std::string_view { return "invalid_discovery"; },
                          [](const VersionMismatch&) -> std::string_view { return "version_mismatch"; },
                          [](const PermissionDenied&) -> std::string_view { return "permission_denied"; },
                          [](const InputError&) -> std::string_view { return "input_error"; },
                          [](const ApiError& e) -> std::string_view { return api_error_code_name(e.code); },
                          [](const ProtocolError&) -> std::string_view { return "protocol_error"; },
                          [](const InternalError&) -> std::string_view { return "internal_error"; },
                          [](const DiscoveryUnavailable&) -> std::string_view { return "discovery_unavailable"; },
                      },
                      error);
}

ErrorOutput error_output(const CliError& error, std::optional<std::string_view> command) {
    ErrorOutput output;
    output.message = format_cli_error(error);
    // When no command is given, the command field keeps its default.
    if (command) output.command = std::string(*command);
    output.code = std::string(error_code(error));
    return output;
}

int report_cli_error(OutputStream& err, bool json, std::optional<std::string_view> command, CliError error) {
    // json is passed through to choose the output form, and the status is returned rather than
    // used to exit here.
    const int status = exit_status(error);
    write_error_output(err, json, error_output(error, command));
    return status;
}

}  // namespace tyvo
