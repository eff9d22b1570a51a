/*
 * Checks how each kind of CliError is turned into a code string, an exit status and a message by
 * error_code, exit_status and format_cli_error, and how path_display, error_output and
 * report_cli_error render these. A table of cases drives the main test, so the message edge cases
 * are checked in one loop under SCOPED_TRACE: PID extraction from a stale reason, timeout units,
 * 64-bit overflow and lists of discovery attempts. Further tests cover remote API error codes,
 * taking the app data directory from the discovery file path, non-UTF-8 paths, and the text and
 * JSON report forms.
 */
#include "base/errors.hpp"

#include <gtest/gtest.h>

#include "base/stream.hpp"

namespace tyvo {
namespace {

using namespace cli_error;

// One row of the table: a label for SCOPED_TRACE, the error value, and the code, exit status and
// full message expected from it.
struct ErrorCase {
    const char* name;
    CliError error;
    std::string code;
    int status;
    std::string message;
};

// Both stale-discovery message forms end with this advice. It names the discovery file given to
// StaleDiscovery, so the rows append it rather than repeat it.
const std::string kStaleTail = " Start Tyvo, or remove /d/http-api.json if this app data directory is no longer used.";

// A stale reason of the form "process N is no longer running" switches to the PID message, even
// when N is empty. A reason too short to hold both the leading and trailing pieces
// (stale_overlap), or any other reason, keeps the generic "not reachable" form. Timeouts with zero
// nanoseconds are shown in whole seconds, and "1 seconds" keeps the plural. Otherwise they are
// shown in milliseconds with the sub-millisecond remainder dropped: 0 s plus 1,999,999 ns gives 1
// ms, and 1 s plus 500,000,000 ns gives 1500 ms.
std::vector<ErrorCase> error_cases() {
    // In these messages the app data directory is the discovery file's parent, so /d/http-api.json
    // is shown as /d.
    return {
        {"app_not_running", AppNotRunning{"/d/http-api.json"}, "app_not_running", 69,
         "Tyvo app is not running, or local CLI access may be off (checked app data directory: /d)"},
        {"stale_pid", StaleDiscovery{"/d/http-api.json", "process 4242 is no longer running"}, "stale_discovery", 69,
         "Tyvo app is no longer running (was PID 4242; app data: /d)." + kStaleTail},
        {"stale_transport", StaleDiscovery{"/d/http-api.json", "connection refused"}, "stale_discovery", 69,
         "Tyvo app is not reachable; saved CLI connection is stale for app data directory /d (connection refused)." +
             kStaleTail},
        // Shorter than both pieces together: the pieces would overlap, so no PID form.
        {"stale_overlap", StaleDiscovery{"/d/http-api.json", "process is no longer running"}, "stale_discovery", 69,
         "Tyvo app is not reachable; saved CLI connection is stale for app data directory /d (process is no longer "
         "running)." + kStaleTail},
        {"stale_empty_pid", StaleDiscovery{"/d/http-api.json", "process  is no longer running"}, "stale_discovery", 69,
         "Tyvo app is no longer running (was PID ; app data: /d)." + kStaleTail},
        {"timeout_seconds", OperationTimeout{"agent health refresh", 60, 0}, "operation_timeout", 69,
         "Tyvo agent health refresh did not return within 60 seconds. The saved CLI connection may still be valid; "
         "retry the command to obtain current health."},
        {"timeout_one_second", OperationTimeout{"x", 1, 0}, "operation_timeout", 69,
         "Tyvo x did not return within 1 seconds. The saved CLI connection may still be valid; retry the command to "
         "obtain current health."},
        {"timeout_fraction", OperationTimeout{"x", 1, 500'000'000}, "operation_timeout", 69,
         "Tyvo x did not return within 1500 milliseconds. The saved CLI connection may still be valid; retry the "
         "command to obtain current health."},
        {"timeout_remainder_dropped", OperationTimeout{"x", 0, 1'999'999}, "operation_timeout", 69,
         "Tyvo x did not return within 1 milliseconds. The saved CLI connection may still be valid; retry the "
         "command to obtain current health."},
        // seconds * 1000 does not fit 64 bits.
        {"timeout_no_overflow", OperationTimeout{"x", UINT64_MAX, 1'000'000}, "operation_timeout", 69,
         "Tyvo x did not return within 18446744073709551615001 milliseconds. The saved CLI connection may still "
         "be valid; retry the command to obtain current health."},
        {"invalid_discovery", InvalidDiscovery{"/d/http-api.json", "missing field `token`"}, "invalid_discovery", 78,
         "Invalid Tyvo CLI discovery file (/d/http-api.json: missing field `token`)"},
        {"version_mismatch_discovery", VersionMismatch{VersionCheckStage::Discovery, "1", "2"}, "version_mismatch",
         78, "Tyvo local API version mismatch in discovery: expected 1, got 2"},
        {"version_mismatch_api", VersionMismatch{VersionCheckStage::ApiVersion, "1", "7"}, "version_mismatch", 78,
         "Tyvo local API version mismatch in /api/version: expected 1, got 7"},
        {"permission_denied", PermissionDenied{"bad mode"}, "permission_denied", 77, "bad mode"},
        {"input_file", InputError{66, "failed to read x"}, "input_error", 66, "failed to read x"},
        {"input_stdin", InputError{74, "failed to read y"}, "input_error", 74, "failed to read y"},
        {"protocol", ProtocolError{"bad envelope"}, "protocol_error", 70,
         "Tyvo local API protocol error: bad envelope"},
        {"internal", InternalError{"oops"}, "internal_error", 70, "oops"},
        {"unavailable_none", DiscoveryUnavailable{}, "discovery_unavailable", 69,
         "Tyvo app is not reachable from the default discovery locations. Use --app-data-dir <dir> or enable local "
         "CLI access in Tyvo."},
        {"unavailable_two",
         DiscoveryUnavailable{{{"/a/http-api.json", "not found"}, {"/b/http-api.json", "bad mode"}}},
         "discovery_unavailable", 69,
         "Tyvo app is not reachable from the default discovery locations. Tried: /a/http-api.json (not found); "
         "/b/http-api.json (bad mode). Use --app-data-dir <dir> or enable local CLI access in Tyvo."},
    };
}

// Runs every table row through the three functions. SCOPED_TRACE labels any failure with the row's
// name.
TEST(CliErrorTest, CodesStatusesAndMessages) {
    for (const auto& c : error_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_code(c.error), c.code);
        EXPECT_EQ(exit_status(c.error), c.status);
        EXPECT_EQ(format_cli_error(c.error), c.message);
    }
}

// For every ApiError the message comes back unchanged, while the code string and exit status
// depend on ApiErrorCode alone. Other prints as remote_error.
TEST(CliErrorTest, ApiErrorCodesAndStatuses) {
    struct Case {
        ApiErrorCode code;
        std::string_view printed;
        int status;
    };
    const Case cases[] = {
        {ApiErrorCode::BadRequest, "bad_request", 65},
        {ApiErrorCode::UnsupportedMediaType, "unsupported_media_type", 65},
        {ApiErrorCode::Unauthorized, "unauthorized", 77},
        {ApiErrorCode::Forbidden, "forbidden", 77},
        {ApiErrorCode::NotFound, "not_found", 65},
        {ApiErrorCode::Conflict, "conflict", 65},
        {ApiErrorCode::PreconditionFailed, "precondition_failed", 65},
        {ApiErrorCode::VersionMismatch, "version_mismatch", 78},
        {ApiErrorCode::ServiceUnavailable, "service_unavailable", 69},
        {ApiErrorCode::Internal, "internal", 70},
        {ApiErrorCode::Other, "remote_error", 65},
    };
    for (const auto& c : cases) {
        // Stored as a CliError, so the calls take the same variant type as the table rows.
        CliError error = ApiError{"app said no", c.code};
        SCOPED_TRACE(std::string(c.printed));
        EXPECT_EQ(error_code(error), c.printed);
        EXPECT_EQ(exit_status(error), c.status);
        EXPECT_EQ(format_cli_error(error), "app said no");
    }
}

// The shown directory is the discovery path with its last component dropped. A bare file name
// leaves an empty string and a file at the root leaves "/". "/" itself has no file name and is
// shown whole.
TEST(CliErrorTest, AppDataDirectoryIsTheParentOfTheDiscoveryFile) {
    // Takes the path by value and moves it into AppNotRunning, which is built from a
    // std::filesystem::path.
    auto shown = [](std::filesystem::path p) { return format_cli_error(AppNotRunning{std::move(p)}); };
    const std::string prefix =
        "Tyvo app is not running, or local CLI access may be off (checked app data directory: ";
    EXPECT_EQ(shown("/home/u/.config/tyvodesk/http-api.json"), prefix + "/home/u/.config/tyvodesk)");
    EXPECT_EQ(shown("/http-api.json"), prefix + "/)");
    EXPECT_EQ(shown("http-api.json"), prefix + ")");
    EXPECT_EQ(shown("rel/http-api.json"), prefix + "rel)");
    EXPECT_EQ(shown("/"), prefix + "/)");  // nothing to drop: shown whole
}

// Bytes that are not valid UTF-8 become the replacement sequence EF BF BD. This holds both in
// path_display directly and inside formatted messages, and two bad bytes in a row give two
// replacements here.
TEST(CliErrorTest, PathsThatAreNotUtf8AreShownWithReplacementCharacters) {
    EXPECT_EQ(path_display("/tmp/caf\xE9/x"), "/tmp/caf\xEF\xBF\xBD/x");
    EXPECT_EQ(format_cli_error(InvalidDiscovery{"/a\xFF/http-api.json", "m"}),
              "Invalid Tyvo CLI discovery file (/a\xEF\xBF\xBD/http-api.json: m)");
    EXPECT_EQ(format_cli_error(AppNotRunning{"/a\xFF\xFE/http-api.json"}),
              "Tyvo app is not running, or local CLI access may be off (checked app data directory: "
              "/a\xEF\xBF\xBD\xEF\xBF\xBD)");
}

// error_output copies the message and the code. The command is present only when a name is passed,
// so the rendered forms can leave it out.
TEST(CliErrorTest, ErrorOutputCarriesCommandOnlyWhenGiven) {
    CliError error = InternalError{"boom"};
    ErrorOutput without = error_output(error, std::nullopt);
    EXPECT_EQ(without.message, "boom");
    EXPECT_EQ(without.code, "internal_error");
    EXPECT_FALSE(without.command.has_value());

    ErrorOutput with = error_output(error, "todos list");
    EXPECT_EQ(with.command, std::optional<std::string>("todos list"));
}

// report_cli_error writes one line and returns the error's exit status. The text form is "tyvo:
// <command>: <message>". The JSON form is the ok:false envelope with code and message, and it has
// no command member when none is given.
TEST(CliErrorTest, ReportWritesTextOrJsonAndReturnsTheStatus) {
    StringStream text;
    EXPECT_EQ(report_cli_error(text, false, "todos create", InputError{66, "failed"}), 66);
    EXPECT_EQ(text.str(), "tyvo: todos create: failed\n");

    StringStream json;
    EXPECT_EQ(report_cli_error(json, true, std::nullopt, ApiError{"gone", ApiErrorCode::ServiceUnavailable}), 69);
    EXPECT_EQ(json.str(), R"({"ok":false,"error":{"code":"service_unavailable","message":"gone"}})"
                          "\n");
}

}  // namespace
}  // namespace tyvo
