#pragma once
// The process entry and the run function: one command line in, one exit status out.
#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/command.hpp"
#include "base/home_dir.hpp"
#include "cli/parse_error.hpp"
#include "base/stream.hpp"

namespace tyvo {

// Process entry: prepares the standard descriptors and signals, then collect_and_run.
int cli_main(int argc, char** argv);

// Converts the arguments after the program name (refusing any that is not UTF-8, status 64)
// and runs them against the process's standard output and standard error.
int collect_and_run(int argc, char** argv);

// One command line (without the program name) to one exit status.
int run(std::span<const std::string> args, OutputStream& out, OutputStream& err);

// The options that take a value: kept with their value by the global option pass,
// and skipped with their value when looking for a help topic.
inline constexpr std::array<std::string_view, 39> VALUE_FLAGS = {
    "--command",     "--default-args", "--icon",      "--tool-type-mode", "--manual-tool-type",
    "--headless-cmd", "--prompt-mode", "--enabled",   "--agent-tool-id",  "--app-data-dir",
    "--arg",         "--body",         "--body-file", "--bytes",          "--completed",
    "--content",     "--content-file", "--expected-revision", "--is-blocked", "--intent",
    "--kind",        "--lines",        "--limit",     "--mode",           "--name",
    "--offset",      "--priority",     "--project-id", "--query",         "--release-lock",
    "--root",        "--section-heading", "--sort",   "--scope",          "--status",
    "--tag",         "--text",         "--title",     "--wait-ms",
};

bool is_value_flag(std::string_view word);

// What the global option pass leaves: the words for the parser, the global JSON switch
// and the expanded --app-data-dir value.
struct GlobalOptions {
    std::vector<std::string> words;
    bool json = false;
    std::optional<std::string> app_data_dir;
};

std::expected<GlobalOptions, ParseError> take_global_options(std::span<const std::string> args);

// Help, the version switch, or the parser's command, from the words of the option pass.
std::expected<Command, ParseError> command_from_words(std::span<const std::string> words, bool json);

// "~" and "~/..." become the home directory; "~user" is refused.
std::expected<std::string, ParseError> expand_app_data_dir(std::string_view value);

ParseError missing_app_data_dir_value();

}  // namespace tyvo
