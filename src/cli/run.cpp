/*
 * Turns argv into an executed command and an exit status. cli_main first parks /dev/null on closed
 * standard descriptors and ignores SIGPIPE. collect_and_run copies the arguments and refuses
 * non-UTF-8 ones. run then pulls out the global --json and --app-data-dir (take_global_options),
 * builds a Command from the remaining words (help, version, or a group command via parse_command),
 * and executes it. Parse failures exit with 64, written as JSON when a literal --json appears
 * anywhere. Exceptions escaping a layer become an internal error with status 70, or a fixed
 * allocation-free line if even that report fails.
 */
#include "cli/run.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <new>
#include <system_error>
#include <type_traits>
#include <variant>

#include <fmt/format.h>

#include "cli/dispatcher.hpp"
#include "base/output.hpp"
#include "cli/parser.hpp"
#include "base/utf8_text.hpp"

namespace tyvo {
namespace {

bool is_help_flag(std::string_view word) { return word == "-h" || word == "--help"; }

// A bare "--" is too short to count, while "--x" counts. Used to refuse a following flag as a
// value.
bool looks_like_long_option(std::string_view word) { return word.size() > 2 && word.starts_with("--"); }

// Words of `rest` that can name a help topic: no help flags, no value flags with their
// values, no option words. Stops early once `limit` words are found.
std::vector<std::string_view> topic_words(std::span<const std::string> rest, std::size_t limit) {
    std::vector<std::string_view> words;
    for (std::size_t i = 0; i < rest.size() && words.size() < limit; ++i) {
        const std::string& word = rest[i];
        // A value flag and its value are both skipped. So {"--project-id", "7", "list"} yields
        // {"list"}.
        if (is_value_flag(word)) {
            ++i;  // its value is no topic word
            continue;
        }
        if (is_help_flag(word) || is_option_word(word)) continue;
        words.push_back(word);
    }
    return words;
}

// Index in `rest` of the first help flag, passing over the value of each value flag.
std::optional<std::size_t> find_help_flag(std::span<const std::string> rest) {
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (is_value_flag(rest[i])) {
            ++i;
            continue;
        }
        if (is_help_flag(rest[i])) return i;
    }
    return std::nullopt;
}

// The flag that decides whether the command's errors are JSON; help and the version
// switch carry none.
bool json_flag(const Command& command) {
    return std::visit(
        [](const auto& c) {
            using C = std::decay_t<decltype(c)>;
            // Command alternatives with a `json` member use it. A nested variant (a group's
            // command) is visited one level down for its alternative's `json`. Anything else, such
            // as help, gives false.
            if constexpr (requires { c.json; }) return static_cast<bool>(c.json);
            else if constexpr (requires { std::variant_size<C>::value; })
                return std::visit([](const auto& sub) { return static_cast<bool>(sub.json); }, c);
            else return false;
        },
        command);
}

// The status returned when a failure cannot be reported normally.
constexpr int kInternalErrorStatus = 70;
// Written when even the report of a failure fails (memory is short): no allocation needed.
constexpr std::string_view kLastResortError = "tyvo: internal error: Cannot allocate memory\n";

std::string escaped_exception_reason() {
    // Rethrows the exception being handled, so it must be called inside a catch block.
    try {
        throw;
    } catch (const std::bad_alloc&) {
        // For bad_alloc the text is the system's ENOMEM message, not what().
        return std::system_category().message(ENOMEM);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// Called inside a catch block: whatever escaped a command (an allocation failure in any
// layer, a library's unexpected exception) becomes its internal error, never an abort.
int report_escaped_exception(OutputStream& err, bool json, std::optional<std::string_view> name) {
    try {
        CliError error = cli_error::InternalError{"internal error: " + escaped_exception_reason()};
        // Building the message allocates and may itself throw. The catch below falls back to the
        // fixed string.
        return report_cli_error(err, json, name, std::move(error));
    } catch (...) {
        err.write(kLastResortError);
        return kInternalErrorStatus;
    }
}

void make_std_fds_safe() {
    // A closed standard descriptor would be reused by the next open(); park /dev/null there.
    for (int fd = 0; fd <= 2; ++fd) {
        // Skips descriptors that are open, or whose check failed for a reason other than EBADF.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open returns the lowest free descriptor. Filling 0, 1, 2 in order usually makes it land
        // on `fd`; otherwise it is moved there with dup2.
        int opened = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (opened < 0) continue;
        if (opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        } else {
            // Standard descriptors must survive exec in children; clear close-on-exec.
            ::fcntl(fd, F_SETFD, 0);
        }
    }
}

}  // namespace

bool is_value_flag(std::string_view word) {
    // Exact match against VALUE_FLAGS, so "--limit=5" is not a value flag; take_global_options
    // splits such words first.
    return std::find(VALUE_FLAGS.begin(), VALUE_FLAGS.end(), word) != VALUE_FLAGS.end();
}

ParseError missing_app_data_dir_value() { return ParseError::missing_flag_value("--app-data-dir"); }

std::expected<std::string, ParseError> expand_app_data_dir(std::string_view value) {
    constexpr std::string_view name = "--app-data-dir";
    // With HOME=/home/u, "~/data" becomes "/home/u/data" and "~" becomes "/home/u". "~bob/x" is
    // refused below.
    if (value == "~" || value.starts_with("~/")) {
        auto home = home_dir();
        if (!home) return std::unexpected(ParseError::invalid_argument(name, "HOME is not set"));
        if (value == "~") return home->native();
        // Joined as paths: an absolute remainder wins, an empty one leaves a trailing "/".
        return (*home / std::string(value.substr(2))).native();
    }
    if (value.starts_with("~"))
        return std::unexpected(ParseError::invalid_argument(
            name, "only ~ and ~/ are supported; pass an absolute path for other users"));
    return std::string(value);
}

// Takes the global --json and --app-data-dir from anywhere before "--". Every other word passes
// into `words`, with value flags and their values kept as adjacent pairs.
std::expected<GlobalOptions, ParseError> take_global_options(std::span<const std::string> args) {
    GlobalOptions result;
    auto set_dir = [&](std::string_view value) -> std::optional<ParseError> {
        // A blank value counts as a missing one.
        if (utf8::is_blank(value)) return missing_app_data_dir_value();
        auto expanded = expand_app_data_dir(value);
        if (!expanded) return expanded.error();
        result.app_data_dir = std::move(*expanded);
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Everything after "--" is copied unexamined; the "--" itself is dropped.
            result.words.insert(result.words.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        if (arg == "--json") {
            if (result.json) return std::unexpected(ParseError::duplicate_flag("--json"));
            result.json = true;
            continue;
        }
        if (arg.starts_with("--json=")) return std::unexpected(ParseError::unknown_flag(arg));
        if (arg == "--app-data-dir") {
            if (result.app_data_dir) return std::unexpected(ParseError::duplicate_flag("--app-data-dir"));
            // A missing next word, or one that looks like a long option, is a missing value.
            // `--app-data-dir --json` fails here.
            if (i + 1 >= args.size() || looks_like_long_option(args[i + 1]))
                return std::unexpected(missing_app_data_dir_value());
            if (auto error = set_dir(args[i + 1])) return std::unexpected(std::move(*error));
            ++i;
            continue;
        }
        if (arg.starts_with("--app-data-dir=")) {
            if (result.app_data_dir) return std::unexpected(ParseError::duplicate_flag("--app-data-dir"));
            // find('=') hits the '=' inside the prefix, so the value may itself contain '='.
            if (auto error = set_dir(std::string_view(arg).substr(arg.find('=') + 1)))
                return std::unexpected(std::move(*error));
            continue;
        }
        if (arg.starts_with("--")) {
            auto eq = arg.find('=');
            // A known value flag written as "--limit=5" becomes the two words "--limit" and "5".
            // An unknown "--foo=1" falls through as one word.
            if (eq != std::string::npos && eq >= 2 && is_value_flag(std::string_view(arg).substr(0, eq))) {
                result.words.push_back(arg.substr(0, eq));
                result.words.push_back(arg.substr(eq + 1));
                continue;
            }
        }
        if (is_value_flag(arg)) {
            if (i + 1 >= args.size()) return std::unexpected(ParseError::missing_flag_value(arg));
            // "--arg" is exempt, so its value may start with "--".
            if (looks_like_long_option(args[i + 1]) && arg != "--arg")
                return std::unexpected(ParseError::missing_flag_value(arg));
            result.words.push_back(arg);
            result.words.push_back(args[i + 1]);
            ++i;
            continue;
        }
        result.words.push_back(arg);
    }
    return result;
}

std::expected<Command, ParseError> command_from_words(std::span<const std::string> words, bool json) {
    if (words.empty()) return std::unexpected(ParseError::missing_command("tyvo"));
    const std::string& first = words.front();
    std::span<const std::string> rest = words.subspan(1);

    if (is_help_flag(first)) return HelpCommand{};
    // The version switch takes no further words; `--version x` is an unexpected argument.
    if (first == "-V" || first == "--version") {
        if (!rest.empty()) return std::unexpected(ParseError::unexpected_argument(rest.front()));
        return VersionFlagCommand{};
    }
    if (is_option_word(first)) return std::unexpected(ParseError::unknown_flag(first));

    if (first == "help") {
        auto topic = topic_words(rest, rest.size());
        if (topic.empty()) return HelpCommand{};
        std::string joined(topic.front());
        for (std::size_t i = 1; i < topic.size(); ++i) {
            joined.push_back(' ');
            joined.append(topic[i]);
        }
        return HelpCommand{std::move(joined)};
    }

    if (auto help_at = find_help_flag(rest)) {
        std::string topic = first;
        auto second = topic_words(rest.first(*help_at), 1);
        if (!second.empty()) {
            topic.push_back(' ');
            topic.append(second.front());
        }
        return HelpCommand{std::move(topic)};
    }

    if (!json) return parse_command(first, rest);
    // The global --json is handed to the group parser as one more word, so the command's own
    // `json` field records it.
    std::vector<std::string> with_json(rest.begin(), rest.end());
    with_json.emplace_back("--json");
    return parse_command(first, with_json);
}

int run(std::span<const std::string> args, OutputStream& out, OutputStream& err) {
    // A raw scan of all arguments, even those after "--", decides the format of parse errors.
    const bool json_for_errors = std::find(args.begin(), args.end(), "--json") != args.end();
    // What an escaped exception is reported as: the parsed command's name and JSON flag
    // once they are known.
    bool json = json_for_errors;
    std::optional<std::string_view> name;
    try {
        auto report = [&](const ParseError& error) {
            write_error_output(err, json_for_errors, parse_error_output(error, args));
            // Status for every parse error.
            return 64;
        };
        if (args.empty()) return report(ParseError::missing_command("tyvo"));
        auto globals = take_global_options(args);
        if (!globals) return report(globals.error());
        auto command = command_from_words(globals->words, globals->json);
        if (!command) return report(command.error());
        // From here on an escaped exception is reported with the parsed command's JSON flag and
        // name.
        json = json_flag(*command);
        name = command_name(globals->words);
        return execute(std::move(*command), out, err, globals->app_data_dir);
    } catch (...) {
        return report_escaped_exception(err, json, name);
    }
}

int collect_and_run(int argc, char** argv) {
    FdStream out(STDOUT_FILENO);
    FdStream err(STDERR_FILENO);
    std::vector<std::string> args;
    // Program name excluded from the count; a zero argc reserves nothing.
    args.reserve(argc > 1 ? static_cast<std::size_t>(argc - 1) : 0);
    // The program name is dropped unread: a name that is not UTF-8 is no reason to refuse.
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (utf8::is_valid(args[i])) continue;
        // Arguments are numbered from 1 in the message, matching their argv index.
        const bool json = std::find(args.begin(), args.end(), "--json") != args.end();
        ErrorOutput output{fmt::format("argument {} is not valid UTF-8: {}", i + 1, utf8::to_lossy(args[i])),
                           std::nullopt, "invalid_argument"};
        write_error_output(err, json, output);
        return 64;
    }
    return run(args, out, err);
}

int cli_main(int argc, char** argv) {
    // Runs before anything opens a file, so no later descriptor can take the place of a standard
    // one.
    make_std_fds_safe();
    // With SIGPIPE ignored, writing to a closed pipe fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return collect_and_run(argc, argv);
    } catch (...) {
        // Only the collection of the arguments gets here; run() reports its own.
        FdStream(STDERR_FILENO).write(kLastResortError);
        // Reached only when collecting the arguments throws; the fixed line needs no allocation.
        return kInternalErrorStatus;
    }
}

}  // namespace tyvo
