#pragma once
// Runs the real tyvo binary (TYVO_BINARY) as a child process with arguments, environment
// and standard input, and captures its standard output, standard error and exit status.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tyvo::test {

struct RunOptions {
    // Environment changes on top of the test process's environment: a value sets the
    // variable, nullopt removes it. Before these apply, the app data variables
    // (TYVODESK_APP_DATA_DIR, TAURI_ENV_TYVODESK_APP_DATA_DIR, TYVODESK_DEV_DB_DIR) and the
    // proxy variables are removed, and HOME points at an empty directory made for this
    // test process, so a run never finds a real app by accident.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // Written to the child's standard input, which is then closed. Without it the child's
    // standard input is /dev/null.
    std::optional<std::string> stdin_text;
    // Opened as the child's standard input instead (stdin_text wins when both are set).
    std::optional<std::filesystem::path> stdin_file;
    std::optional<std::filesystem::path> cwd;
    // Safety net against a hung child: it is killed after this long (timed_out is set).
    std::chrono::milliseconds kill_after{120000};
    // Another executable instead of TYVO_BINARY.
    std::optional<std::filesystem::path> binary;
    // Hands the child its standard output and standard error in non-blocking mode, as
    // some event-loop parents do.
    bool nonblocking_output = false;
    // Waits this long before reading the child's output, so that its pipes fill up.
    std::chrono::milliseconds read_delay{0};
    // Hands the child its standard input pipe (stdin_text) in non-blocking mode.
    bool nonblocking_input = false;
    // Waits this long before writing stdin_text, so that the child finds no input at first.
    std::chrono::milliseconds stdin_delay{0};
};

struct RunResult {
    int status = -1;  // exit status; 128 + signal number when killed by a signal
    std::string out;
    std::string err;
    bool timed_out = false;
    long max_rss_kib = 0;  // the child's peak resident memory
};

RunResult run_tyvo(const std::vector<std::string>& args, const RunOptions& options = {});

// The empty HOME directory run_tyvo gives the child by default.
const std::filesystem::path& empty_home_dir();

}  // namespace tyvo::test
