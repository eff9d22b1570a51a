#pragma once
// The commands that ask the app about itself: `version`, `status` and `doctor`.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "api/app_records.hpp"
#include "base/errors.hpp"
#include "base/stream.hpp"

namespace tyvo {

// Each returns the exit status; output on `out`, errors on `err` (JSON when `json`).
int run_version(bool json, OutputStream& out, OutputStream& err,
                const std::optional<std::string>& app_data_dir_override);
int run_status(bool json, OutputStream& out, OutputStream& err,
               const std::optional<std::string>& app_data_dir_override);
int run_doctor(bool json, OutputStream& out, OutputStream& err,
               const std::optional<std::string>& app_data_dir_override);

// "App data:", "Port:" and the issues, shown after the "Processes:" line. The app data
// directory is the reply's own when it names one, else `discovery_dir`.
std::vector<std::string> status_detail_lines(const api::ApiStatusResponse& status,
                                             const std::filesystem::path& discovery_dir);

// The text lines of `status` (without the trailing line feed).
std::string status_text(const api::ApiStatusResponse& status, const std::filesystem::path& discovery_dir);

// The report that replaces the message of a failed `doctor`.
std::string doctor_failure_report(const CliError& error);

}  // namespace tyvo
