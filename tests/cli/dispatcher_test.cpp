/*
 * Runs the command dispatcher in-process: words are parsed with parse_command, then run through
 * execute with in-memory StringStream outputs, an app data directory and an optional
 * standard-input descriptor. Each test gets a fresh empty temporary directory, so every command
 * that needs an app fails. The tests check that these failures carry the command's own name in
 * both text and JSON form. Text input options are checked to fail before their handler with a
 * fixed message and status, and inline text is checked to leave standard input unread.
 */
#include "cli/dispatcher.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cli/help.hpp"
#include "cli/parser.hpp"
#include "cli/run.hpp"
#include "json/writer.hpp"

namespace tyvo {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Passes dir and stdin_fd through unchanged to execute, and returns the status together with
// everything written to each stream.
Result execute_command(Command command, const std::optional<std::string>& dir = std::nullopt, int stdin_fd = -1) {
    StringStream out, err;
    int status = execute(std::move(command), out, err, dir, stdin_fd);
    return {status, out.str(), err.str()};
}

// The first word picks the command and the rest go to parse_command as a span. A parse failure is
// recorded as a test failure, and a HelpCommand is returned so the caller still has something to
// run.
Command parsed(const Args& words) {
    auto command = parse_command(words.front(), std::span<const std::string>(words).subspan(1));
    EXPECT_TRUE(command) << command.error().message();
    return command ? std::move(*command) : Command{HelpCommand{}};
}

// An empty app data directory: no discovery file, so nothing can reach an app.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place inside pattern's buffer, so pattern then holds the
        // path it created; ASSERT_NE ends SetUp if that fails.
        std::string pattern = (fs::path(::testing::TempDir()) / "tyvo-dispatch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    // remove_all also deletes files that tests wrote into the directory, such as latin1.txt.
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(DispatcherTest, HelpAndVersionSwitch) {
    StringStream help_out, help_err;
    // Expected help text comes from show_help itself, so this test does not pin the wording, only
    // that execute routes to it.
    show_help(std::string("todos"), help_out, help_err);
    auto help = execute_command(HelpCommand{"todos"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, help_out.str());

    // An unknown topic gives status 64 and nothing on standard output.
    auto unknown = execute_command(HelpCommand{"nope"});
    EXPECT_EQ(unknown.status, 64);
    EXPECT_EQ(unknown.out, "");

    // VersionFlagCommand answers without an app. The "version" subcommand in the table below does
    // need one, and fails there.
    auto version = execute_command(VersionFlagCommand{}, dir_.string());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tyvo 0.11.1\n");
    EXPECT_EQ(version.err, "");
}

TEST_F(DispatcherTest, RoutineBundleIsRefusedWhateverItsOptions) {
    RoutineBundleCommand bundle;
    // Duplicate scopes, an empty root and two dirs are all ignored: the refusal does not depend on
    // options.
    bundle.scopes = {RoutineScope::All, RoutineScope::All};
    bundle.roots = {""};
    bundle.dirs = {"a", "b"};
    bundle.check = true;
    bundle.json = true;
    auto json = execute_command(bundle);
    EXPECT_EQ(json.status, 69);
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(json.err,
              "{\"ok\":false,\"error\":{\"code\":\"feature_disabled\",\"message\":\"Routines are unavailable in this "
              "production build.\",\"command\":\"routine bundle\"}}\n");

    // A default-built command has json unset, so the refusal comes out in text form.
    auto text = execute_command(RoutineBundleCommand{});
    EXPECT_EQ(text.status, 69);
    EXPECT_EQ(text.err, "tyvo: routine bundle: Routines are unavailable in this production build.\n");
}

// Every command that needs the app fails here (no app), and labels its failure with its
// own command name, in the form its JSON flag asks for.
TEST_F(DispatcherTest, EveryCommandLabelsItsFailureWithItsName) {
    struct Case {
        Args words;
        std::string name;
    };
    // Every word list here must parse. Otherwise parsed records a failure and substitutes help,
    // which would then fail the prefix checks.
    const Case cases[] = {
        {{"version"}, "version"},
        {{"status"}, "status"},
        {{"projects", "list"}, "projects list"},
        {{"projects", "get", "1"}, "projects get"},
        {{"projects", "create", "n", "/p"}, "projects create"},
        {{"projects", "rename", "1", "--clear"}, "projects rename"},
        {{"projects", "delete", "1"}, "projects delete"},
        {{"processes", "list"}, "processes list"},
        {{"processes", "get", "1"}, "processes get"},
        {{"processes", "start", "1"}, "processes start"},
        {{"processes", "stop", "1"}, "processes stop"},
        {{"processes", "restart", "1"}, "processes restart"},
        {{"processes", "spawn", "--project-id", "1", "--kind", "terminal"}, "processes spawn"},
        {{"processes", "delete", "1"}, "processes delete"},
        {{"processes", "rename", "1", "x"}, "processes rename"},
        {{"processes", "output", "1"}, "processes output"},
        {{"processes", "input", "1", "--text", "hi"}, "processes input"},
        {{"processes", "start-all", "--project-id", "1"}, "processes start-all"},
        {{"processes", "stop-all", "--project-id", "1"}, "processes stop-all"},
        {{"processes", "restart-all", "--project-id", "1"}, "processes restart-all"},
        {{"commands", "start-all", "--project-id", "1"}, "commands start-all"},
        {{"commands", "stop-all", "--project-id", "1"}, "commands stop-all"},
        {{"commands", "restart-all", "--project-id", "1"}, "commands restart-all"},
        {{"todos", "list", "--project-id", "1"}, "todos list"},
        {{"todos", "get", "1", "--project-id", "1"}, "todos get"},
        {{"todos", "create", "--project-id", "1", "--title", "t"}, "todos create"},
        {{"todos", "update", "1", "--project-id", "1", "--title", "t"}, "todos update"},
        {{"todos", "delete", "1", "--project-id", "1"}, "todos delete"},
        {{"todos", "complete", "4", "--project-id", "1"}, "todos complete"},
        {{"todos", "incomplete", "4", "--project-id", "1"}, "todos incomplete"},
        {{"scratchpads", "list", "--project-id", "1"}, "scratchpads list"},
        {{"scratchpads", "read", "1", "--project-id", "1"}, "scratchpads read"},
        {{"scratchpads", "create", "--project-id", "1", "--name", "n", "--content", "c"}, "scratchpads create"},
        {{"scratchpads", "update", "1", "--project-id", "1", "--expected-revision", "1", "--name", "n"},
         "scratchpads update"},
        {{"scratchpads", "append", "7", "--project-id", "1", "--content", "abc", "--expected-revision", "2",
          "--newline"},
         "scratchpads append"},
        {{"scratchpads", "rename", "1", "--project-id", "1", "--name", "n", "--expected-revision", "1"},
         "scratchpads rename"},
        {{"scratchpads", "archive", "1", "--project-id", "1"}, "scratchpads archive"},
        {{"scratchpads", "unarchive", "1", "--project-id", "1"}, "scratchpads unarchive"},
        {{"scratchpads", "delete", "1", "--project-id", "1", "--expected-revision", "1", "--confirm"},
         "scratchpads delete"},
        {{"agents", "list"}, "agents list"},
        {{"agents", "configs"}, "agents configs"},
        {{"agents", "get", "1"}, "agents get"},
        {{"agents", "add", "--name", "n", "--command", "c"}, "agents add"},
        {{"agents", "update", "1", "--icon", "i"}, "agents update"},
        {{"agents", "delete", "1"}, "agents delete"},
        {{"agents", "enable", "1"}, "agents enable"},
        {{"agents", "disable", "1"}, "agents disable"},
        {{"agents", "installations"}, "agents installations"},
        {{"agents", "refresh-health"}, "agents refresh-health"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = execute_command(parsed(c.words), dir_.string());
        EXPECT_NE(text.status, 0);
        EXPECT_EQ(text.out, "");
        EXPECT_EQ(text.err.rfind("tyvo: " + c.name + ": ", 0), 0u) << text.err;

        // The --json flag is appended after all other words, so the parser must accept it in
        // trailing position for each command.
        Args with_json = c.words;
        with_json.push_back("--json");
        auto json = execute_command(parsed(with_json), dir_.string());
        // Text and JSON failures must share a status. Only the form of the message on standard
        // error differs.
        EXPECT_EQ(json.status, text.status);
        EXPECT_EQ(json.out, "");
        EXPECT_EQ(json.err.rfind("{\"ok\":false,\"error\":{\"code\":", 0), 0u) << json.err;
        // The command name must be the last field of the error object, right before the closing
        // braces and newline.
        EXPECT_NE(json.err.find(",\"command\":\"" + c.name + "\"}}\n"), std::string::npos) << json.err;
    }
}

// A pipe holding `bytes` (small enough for the pipe buffer), its write end closed.
int pipe_holding(std::string_view bytes) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // The write happens before any reader exists, so it completes only if all bytes fit in the
    // pipe buffer. An empty string writes 0 bytes and leaves a pipe that reads as immediate end of
    // file. The caller owns and closes the returned read end.
    EXPECT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    return fds[0];
}

TEST_F(DispatcherTest, TextOptionFailuresStopBeforeTheHandler) {
    struct Case {
        const char* name;
        Args words;
        std::string stdin_bytes;
        int status;
        std::string command;
        std::string message;
    };
    // The file at this path is never created, so opening it fails.
    const std::string missing = (dir_ / "missing.txt").string();
    const std::string latin1 = (dir_ / "latin1.txt").string();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before any case reads it.
    std::ofstream(latin1, std::ios::binary) << "caf\xE9";
    const Case cases[] = {
        {"todos create file", {"todos", "create", "--project-id", "1", "--title", "t", "--body-file", missing}, "",
         66, "todos create", "failed to read --body-file file " + missing + ": No such file or directory"},
        {"todos update file", {"todos", "update", "1", "--project-id", "1", "--body-file", dir_.string()}, "", 66,
         "todos update", "failed to read --body-file file " + dir_.string() + ": Is a directory"},
        {"scratchpads create latin1",
         {"scratchpads", "create", "--project-id", "1", "--name", "n", "--content-file", latin1}, "", 66,
         "scratchpads create",
         "failed to read --content-file file " + latin1 + ": stream did not contain valid UTF-8"},
        {"scratchpads update stdin",
         {"scratchpads", "update", "1", "--project-id", "1", "--expected-revision", "1", "--content-file", "-"},
         "\xFF", 74, "scratchpads update", "failed to read --content-file from stdin: stream did not contain valid UTF-8"},
        {"scratchpads append empty path",
         {"scratchpads", "append", "1", "--project-id", "1", "--expected-revision", "1", "--content-file="}, "", 66,
         "scratchpads append", "failed to read --content-file file : No such file or directory"},
        {"processes input stdin", {"processes", "input", "5", "--text", "-"}, "\xC3(", 74, "processes input",
         "failed to read --text from stdin: stream did not contain valid UTF-8"},
        {"todos create stdin", {"todos", "create", "--project-id", "1", "--title", "t", "--body-file", "-"},
         "ok\xED\xA0\x80", 74, "todos create", "failed to read --body-file from stdin: stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The joined form needs the global option pass to split it.
        auto words = take_global_options(c.words).value().words;
        // Each case runs twice, in text and in JSON form, with the same status and message.
        for (bool json : {false, true}) {
            Args args = words;
            if (json) args.push_back("--json");
            // A fresh pipe for each run, because the text run may already have consumed the bytes.
            int fd = pipe_holding(c.stdin_bytes);
            auto result = execute_command(parsed(args), dir_.string(), fd);
            ::close(fd);
            EXPECT_EQ(result.status, c.status);
            EXPECT_EQ(result.out, "");
            if (json) {
                std::string expected_message;
                // append_escaped writes the quotes as well as the escaped text, which is why the
                // expected string adds none around it.
                json::append_escaped(expected_message, c.message);
                EXPECT_EQ(result.err, "{\"ok\":false,\"error\":{\"code\":\"input_error\",\"message\":" +
                                          expected_message + ",\"command\":\"" + c.command + "\"}}\n");
            } else {
                EXPECT_EQ(result.err, "tyvo: " + c.command + ": " + c.message + "\n");
            }
        }
    }
}

TEST_F(DispatcherTest, InlineTextDoesNotTouchStandardInput) {
    const Args lines[] = {
        {"todos", "create", "--project-id", "1", "--title", "t"},
        {"todos", "create", "--project-id", "1", "--title", "t", "--body", "-"},
        {"scratchpads", "create", "--project-id", "1", "--name", "n", "--content", "-"},
        {"processes", "input", "5", "--text", "x"},
        {"processes", "input", "5", "--bytes", "65"},
    };
    for (const auto& words : lines) {
        int fd = pipe_holding("still here");
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        // The result is ignored. Only whether standard input was read matters, including the cases
        // where "-" is given as inline --body or --content text.
        execute_command(parsed(words), dir_.string(), fd);
        char buffer[32];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        // A read returning 0 or -1 maps to an empty string, so any command that consumed the pipe
        // fails this comparison, and the failure names the command group.
        EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "still here") << words.front();
    }
}

}  // namespace
}  // namespace tyvo
