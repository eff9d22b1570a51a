// End-to-end runs of the real binary: exit statuses, broken and closed standard streams,
// arguments that are not UTF-8.
#include <fcntl.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/run_tyvo.hpp"
#include "support/temp_dir.hpp"

namespace tyvo {
namespace {

using test::run_tyvo;
using test::RunOptions;
using Args = std::vector<std::string>;

constexpr std::string_view kMissingCommand =
    "missing command after tyvo. Run `tyvo --help` to see available commands.";

// How the child's standard streams are set up by spawn_with_streams.
enum class Stream { Null, Closed, BrokenPipe, Capture };

struct SpawnResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs the binary with each standard descriptor as asked. A broken pipe is one whose read
// end is closed before the child starts, so the child's first write fails with EPIPE.
SpawnResult spawn_with_streams(const Args& args, Stream in, Stream out, Stream err) {
    // Both ends start at -1, meaning no pipe; Null and Closed never create one, so the close loop
    // and drain below skip them.
    int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
    // Only BrokenPipe and Capture get a pipe. With O_CLOEXEC the child's copies of the original
    // pipe ends close at execv, and only the dup2'd standard descriptor survives. Without it, the
    // child would hold an extra writer, and drain would never see end of file.
    auto make_pipe = [](Stream mode, int fds[2]) {
        if (mode != Stream::BrokenPipe && mode != Stream::Capture) return;
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        if (mode == Stream::BrokenPipe) {
            ::close(fds[0]);
            // Marking the read end as gone makes drain skip this stream. With no reader left
            // anywhere, the child's first write fails.
            fds[0] = -1;
        }
    };
    make_pipe(out, out_pipe);
    make_pipe(err, err_pipe);

    // The argv pointers point into binary and copy, so both must live until execv. The copy is
    // needed because data() on a const string gives const char*.
    std::vector<char*> argv;
    std::string binary = TYVO_BINARY;
    argv.push_back(binary.data());
    Args copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    // execv requires the array to end with a null pointer.
    argv.push_back(nullptr);

    pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);  // the binary must ignore it by itself
        // The input stream gets no pipe (pipe_write is -1), so in must be Null or Closed. The out
        // and err streams use the write end made by make_pipe.
        auto setup = [](int fd, Stream mode, int pipe_write) {
            if (mode == Stream::Closed) {
                ::close(fd);
            } else if (mode == Stream::Null) {
                // The descriptor opened here is duplicated onto the standard one and then closed.
                // Any standard descriptor closed just before stays closed even when open reuses
                // its number.
                int n = ::open("/dev/null", O_RDWR);
                ::dup2(n, fd);
                ::close(n);
            } else {
                ::dup2(pipe_write, fd);
            }
        };
        // Standard input is set up first, so a closed 0 is free before 1 and 2 are handled.
        setup(0, in, -1);
        setup(1, out, out_pipe[1]);
        setup(2, err, err_pipe[1]);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    // The parent must drop its own write ends. Otherwise read in drain never returns 0, because
    // the parent itself would still count as a writer.
    for (int fd : {out_pipe[1], err_pipe[1]})
        if (fd >= 0) ::close(fd);
    SpawnResult result;
    // drain reads until end of file or a read error, then closes the read end. A fd of -1 (no
    // capture) leaves the string empty.
    auto drain = [](int fd, std::string& into) {
        if (fd < 0) return;
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
        ::close(fd);
    };
    // Only one stream is captured per test, so reading them one after the other cannot block.
    drain(out_pipe[0], result.out);
    drain(err_pipe[0], result.err);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A child that a signal ends reports 128 plus the signal number. A death from SIGPIPE would
    // therefore never match the 0, 64 or 69 the broken-pipe cases expect.
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return result;
}

class BinaryTest : public ::testing::Test {
protected:
    test::TempDir dir_{"tyvo-binary"};  // an app data directory without an app
};

TEST_F(BinaryTest, VersionSwitch) {
    // All three spellings print the same plain version line, even with --json in front.
    for (const Args& args : {Args{"--version"}, Args{"-V"}, Args{"--json", "--version"}}) {
        auto r = run_tyvo(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "tyvo 0.11.1\n");
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(BinaryTest, ExitStatusesOfTheFrontEnd) {
    struct Case {
        const char* name;
        Args args;
        int status;
        std::string err;
    };
    // Each case expects empty standard output, and the whole error on standard error. The text
    // form adds the "tyvo: " prefix; the JSON form puts the message under error.message.
    const Case cases[] = {
        {"no arguments", {}, 64, "tyvo: " + std::string(kMissingCommand) + "\n"},
        {"missing command as json", {"--json"}, 64,
         "{\"ok\":false,\"error\":{\"code\":\"missing_command\",\"message\":\"" + std::string(kMissingCommand) +
             "\"}}\n"},
        {"unknown flag", {"-x"}, 64, "tyvo: unknown flag: -x\n"},
        {"routine refused", {"routine", "bundle", "--scope", "all", "--check"}, 69,
         "tyvo: routine bundle: Routines are unavailable in this production build.\n"},
        {"routine refused as json", {"routine", "bundle", "--scope", "all", "--check", "--json"}, 69,
         "{\"ok\":false,\"error\":{\"code\":\"feature_disabled\",\"message\":\"Routines are unavailable in this "
         "production build.\",\"command\":\"routine bundle\"}}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = run_tyvo(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    // A bad --scope value is checked for its status only; its message is not pinned.
    auto bad_scope = run_tyvo({"routine", "bundle", "--scope", "bogus"});
    EXPECT_EQ(bad_scope.status, 64);
}

TEST_F(BinaryTest, HelpIsTextOnStandardOutput) {
    auto r = run_tyvo({"--json", "--help"});
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 is a prefix test: it returns 0 only when out starts with the heading.
    // Help stays text even after --json.
    EXPECT_EQ(r.out.rfind("Tyvo command line interface\n", 0), 0u);
    EXPECT_EQ(r.err, "");
}

TEST_F(BinaryTest, InputErrorFromBodyFile) {
    const std::string missing = (dir_.path() / "missing.txt").string();
    Args args = {"--app-data-dir", dir_.path().string(), "todos", "create", "--project-id", "1", "--title", "t",
                 "--body-file", missing};
    auto text = run_tyvo(args);
    EXPECT_EQ(text.status, 66);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err,
              "tyvo: todos create: failed to read --body-file file " + missing + ": No such file or directory\n");

    // The same arguments with --json keep status 66 and move the same message into a JSON error
    // that names the command.
    args.push_back("--json");
    auto json = run_tyvo(args);
    EXPECT_EQ(json.status, 66);
    EXPECT_EQ(json.err, "{\"ok\":false,\"error\":{\"code\":\"input_error\",\"message\":\"failed to read --body-file "
                        "file " + missing + ": No such file or directory\",\"command\":\"todos create\"}}\n");

    // A directory is no file to read, not an empty text.
    auto directory = run_tyvo({"--app-data-dir", dir_.path().string(), "scratchpads", "create", "--project-id", "1",
                               "--name", "n", "--content-file", dir_.path().string()});
    // Reading a directory as a --content-file fails with the system's error text, not an empty
    // body.
    EXPECT_EQ(directory.status, 66);
    EXPECT_NE(directory.err.find("Is a directory"), std::string::npos) << directory.err;
}

// A text too large to hold (here a sparse file of 1 TiB) is an input error before any
// request, never an abort.
TEST_F(BinaryTest, TextInputTooLargeToHold) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer aborts on an allocation this large instead of failing it";
#endif
    const auto huge = dir_.path() / "huge.txt";
    { std::ofstream(huge, std::ios::binary); }
    // The file is 1 << 40 = 1,099,511,627,776 bytes but sparse, so it uses almost no disk.
    std::filesystem::resize_file(huge, std::uintmax_t{1} << 40);
    const std::string dir = dir_.path().string();
    const std::string path = huge.string();

    auto file = run_tyvo({"--app-data-dir", dir, "scratchpads", "create", "--project-id", "1", "--name", "n",
                          "--content-file", path});
    EXPECT_EQ(file.status, 66);
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(file.err, "tyvo: scratchpads create: failed to read --content-file file " + path +
                            ": Cannot allocate memory\n");

    auto json = run_tyvo({"--app-data-dir", dir, "todos", "create", "--project-id", "1", "--title", "t",
                          "--body-file", path, "--json"});
    EXPECT_EQ(json.status, 66);
    EXPECT_EQ(json.err, R"({"ok":false,"error":{"code":"input_error","message":"failed to read --body-file file )" +
                            path + R"(: Cannot allocate memory","command":"todos create"}})" + "\n");

    // stdin_file feeds the same huge file on standard input. The failure is then a stdin read with
    // status 74, not the 66 of the file path cases.
    RunOptions from_stdin;
    from_stdin.stdin_file = huge;
    auto in = run_tyvo({"--app-data-dir", dir, "scratchpads", "append", "3", "--project-id", "1",
                        "--expected-revision", "2", "--content-file", "-"},
                       from_stdin);
    EXPECT_EQ(in.status, 74);
    EXPECT_EQ(in.err, "tyvo: scratchpads append: failed to read --content-file from stdin: Cannot allocate memory\n");
}

TEST_F(BinaryTest, StandardInputThatIsNotUtf8) {
    RunOptions options;
    options.stdin_text = std::string("bad \xFF bytes");
    auto r = run_tyvo({"--app-data-dir", dir_.path().string(), "processes", "input", "5", "--text", "-", "--json"},
                      options);
    EXPECT_EQ(r.status, 74);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "{\"ok\":false,\"error\":{\"code\":\"input_error\",\"message\":\"failed to read --text from "
                     "stdin: stream did not contain valid UTF-8\",\"command\":\"processes input\"}}\n");
}

TEST_F(BinaryTest, ArgumentsThatAreNotUtf8AreRefused) {
    auto text = run_tyvo({"todos", "list", "--query", "caf\xE9"});
    EXPECT_EQ(text.status, 64);
    EXPECT_EQ(text.out, "");
    EXPECT_EQ(text.err, "tyvo: argument 4 is not valid UTF-8: caf\xEF\xBF\xBD\n");

    auto json = run_tyvo({"--json", "\xC0\xAF"});
    EXPECT_EQ(json.status, 64);
    EXPECT_EQ(json.err, "{\"ok\":false,\"error\":{\"code\":\"invalid_argument\",\"message\":\"argument 2 is not valid "
                        "UTF-8: \xEF\xBF\xBD\xEF\xBF\xBD\"}}\n");
}

TEST_F(BinaryTest, HugeArguments) {
    // Close to the kernel's limit for one argument.
    std::string title(120 * 1024, 't');
    const std::string missing = (dir_.path() / "nope").string();
    auto r = run_tyvo({"--app-data-dir", dir_.path().string(), "todos", "create", "--project-id", "1", "--title",
                       title, "--body-file", missing, "--json"});
    // Status 66 shows the long title was accepted and parsing got as far as reading the missing
    // body file.
    EXPECT_EQ(r.status, 66);
    EXPECT_EQ(r.err.rfind("{\"ok\":false", 0), 0u);

    // An unknown help topic fails with 64, and the whole 122,880-byte topic is echoed in the
    // error.
    auto topic = run_tyvo({"help", title});
    EXPECT_EQ(topic.status, 64);
    EXPECT_NE(topic.err.find(title), std::string::npos);
}

TEST_F(BinaryTest, BrokenOrClosedStandardOutputKeepsTheStatus) {
    struct Case {
        const char* name;
        Args args;
        Stream out;
        Stream err;
        int status;
    };
    const Case cases[] = {
        {"version into a broken pipe", {"--version"}, Stream::BrokenPipe, Stream::Null, 0},
        {"help into a broken pipe", {"--help"}, Stream::BrokenPipe, Stream::Null, 0},
        {"version with stdout closed", {"--version"}, Stream::Closed, Stream::Null, 0},
        {"error into a broken pipe", {}, Stream::Null, Stream::BrokenPipe, 64},
        {"error with stderr closed", {"routine", "bundle"}, Stream::Null, Stream::Closed, 69},
        {"everything closed", {"routine", "bundle", "--json"}, Stream::Closed, Stream::Closed, 69},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Standard input is always /dev/null here. A write to a broken or closed stream must not
        // change the status or kill the process.
        auto r = spawn_with_streams(c.args, Stream::Null, c.out, c.err);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST_F(BinaryTest, ClosedStandardDescriptors) {
    // With stdout closed but stderr captured, the error text still arrives complete.
    auto r = spawn_with_streams({"routine", "bundle"}, Stream::Null, Stream::Closed, Stream::Capture);
    EXPECT_EQ(r.status, 69);
    EXPECT_EQ(r.err, "tyvo: routine bundle: Routines are unavailable in this production build.\n");

    // A closed standard input is parked on /dev/null and reads as empty: "--text -" is no read failure.
    const std::string dir = dir_.path().string();
    auto in = spawn_with_streams({"--app-data-dir", dir, "processes", "input", "5", "--text", "-"}, Stream::Closed,
                                 Stream::Null, Stream::Capture);
    // The command still fails, since no app is reachable. The checks only prove that the failure
    // is not a stdin read error.
    EXPECT_NE(in.status, 74) << in.err;
    EXPECT_EQ(in.err.find("stdin"), std::string::npos) << in.err;
    EXPECT_EQ(in.err.rfind("tyvo: processes input: ", 0), 0u) << in.err;
}

}  // namespace
}  // namespace tyvo
