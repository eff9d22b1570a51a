/*
 * Tests read_text_source and read_optional_text_source, which turn inline text, a file path or
 * standard input (read from a given descriptor) into a string or an InputError;
 * apply_newline_prefix is tested too. The fixture gives each test a fresh temporary directory for
 * files. It can also feed a pipe from a background thread, so the stdin cases use a real
 * descriptor with delayed or oversized input. File failures carry status 66 and stdin failures
 * status 74, and each message names the option and the OS or UTF-8 reason.
 */
#include "base/text_input.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tyvo {
namespace {

namespace fs = std::filesystem;
using namespace text_source;

class TextInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX suffix in place, so afterwards the pattern string holds the
        // created path. TearDown removes the whole tree.
        std::string pattern = (fs::path(::testing::TempDir()) / "tyvo-text-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path write(const std::string& name, std::string_view bytes) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

    // A pipe whose read end holds `bytes` and then the end of input. A thread feeds it so
    // that inputs larger than the pipe buffer work too; it starts writing after `delay`.
    int pipe_with(std::string bytes, std::chrono::milliseconds delay = {}) {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        // The thread owns the write end and its own copy of the bytes. finish_pipe joins it, and
        // the destructor calls finish_pipe, so a test that stops early still closes and joins.
        writer_ = std::jthread([fd = fds[1], bytes = std::move(bytes), delay] {
            std::this_thread::sleep_for(delay);
            // Should the reader stop early, this write fails with EPIPE instead of killing the tests.
            sigset_t pipe_signal;
            sigemptyset(&pipe_signal);
            sigaddset(&pipe_signal, SIGPIPE);
            // Blocking SIGPIPE in this thread only turns a write to a pipe with no reader into an
            // error return.
            pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
            std::string_view rest = bytes;
            while (!rest.empty()) {
                ssize_t n = ::write(fd, rest.data(), rest.size());
                // Stops on an error or a zero-length write. It then closes the write end so that
                // the reader sees end of input.
                if (n <= 0) break;
                rest.remove_prefix(static_cast<size_t>(n));
            }
            ::close(fd);
        });
        // Only the latest pipe's read end is tracked, so tests that open several pipes call
        // finish_pipe between them.
        read_fd_ = fds[0];
        return fds[0];
    }

    // Closes the read end, then waits for the feeding thread.
    void finish_pipe() {
        // Closing the read end first makes a writer blocked on a full pipe fail and return, so the
        // join cannot wait forever.
        if (read_fd_ >= 0) ::close(read_fd_);
        read_fd_ = -1;
        if (writer_.joinable()) writer_.join();
    }

    ~TextInputTest() override { finish_pipe(); }

    // std::get throws if the error holds some other kind, which fails the test.
    static const cli_error::InputError& input_error(const CliError& e) {
        return std::get<cli_error::InputError>(e);
    }

    fs::path dir_;
    std::jthread writer_;
    int read_fd_ = -1;
};

// Inline text is returned without using the descriptor (-1 here), and "-" comes back as plain
// text. An empty Inline gives an empty string.
TEST_F(TextInputTest, InlineTextIsReturnedAsIs) {
    auto text = read_text_source(Inline{"-"}, "--body-file", -1);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "-");
    auto empty = read_text_source(Inline{}, "--body-file", -1);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, "");
}

// A byte-order mark, CRLF, tabs and blank lines come back byte for byte, with no normalization.
TEST_F(TextInputTest, FileBytesComeBackUnchanged) {
    const std::string bytes = "\xEF\xBB\xBF line\r\n\ttwo\n\n \xC3\xA9";
    auto text = read_text_source(File{write("a.txt", bytes)}, "--content-file");
    ASSERT_TRUE(text) << format_cli_error(text.error());
    EXPECT_EQ(*text, bytes);
}

TEST_F(TextInputTest, LargeFileIsReadWhole) {
    std::string bytes(3 * 1024 * 1024 + 17, 'x');
    auto text = read_text_source(File{write("big.txt", bytes)}, "--content-file");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), bytes.size());
}

// Each message reads "failed to read <option> file <path>: <reason>", where the reason is the OS
// error text or the UTF-8 error, and the exit status is 66. An empty path fails like a missing
// file.
TEST_F(TextInputTest, FileFailuresAreStatus66) {
    write("latin1.txt", "caf\xE9");
    fs::create_directory(dir_ / "sub");
    struct Case {
        const char* name;
        fs::path path;
        std::string why;
    };
    const Case cases[] = {
        {"missing", dir_ / "missing.txt", "No such file or directory"},
        {"directory", dir_ / "sub", "Is a directory"},
        {"not utf-8", dir_ / "latin1.txt", "stream did not contain valid UTF-8"},
        {"empty path", fs::path(), "No such file or directory"},
        // Opens fine, then the read fails (address 0 is never mapped), also for root.
        {"read error", "/proc/self/mem", "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto text = read_text_source(File{c.path}, "--content-file");
        ASSERT_FALSE(text);
        const auto& e = input_error(text.error());
        EXPECT_EQ(e.status, 66u);
        EXPECT_EQ(e.message, "failed to read --content-file file " + c.path.string() + ": " + c.why);
        EXPECT_EQ(exit_status(text.error()), 66);
    }
}

TEST_F(TextInputTest, UnreadableFileIsStatus66) {
    // Permission bits do not stop root, so this case can only be checked as another user.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    fs::path p = write("secret.txt", "x");
    fs::permissions(p, fs::perms::none);
    auto text = read_text_source(File{p}, "--body-file");
    ASSERT_FALSE(text);
    EXPECT_EQ(input_error(text.error()).message,
              "failed to read --body-file file " + p.string() + ": Permission denied");
}

// Reading goes on until end of input. An empty pipe gives an empty string, and 200 KiB arrives
// whole even though the writer must keep feeding it.
TEST_F(TextInputTest, StdinIsReadToItsEnd) {
    const std::string big(200 * 1024, 'y');  // more than a pipe buffer
    for (const std::string& bytes : {std::string(), std::string("hello\n\xC3\xA9"), big}) {
        // finish_pipe after each read joins the writer before the next pipe is made.
        auto text = read_text_source(Stdin{}, "--text", pipe_with(bytes));
        finish_pipe();
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, bytes);
    }
}

// A parent's event loop may hand over standard input in non-blocking mode: the reader waits
// for a text that arrives late, and for the end of input after it, instead of failing.
TEST_F(TextInputTest, NonBlockingStdinIsWaitedOn) {
    const std::string big(200 * 1024, 'z');  // more than a pipe buffer: several waits
    for (const std::string& bytes : {std::string(), std::string("late \xE2\x9C\x93"), big}) {
        int fd = pipe_with(bytes, std::chrono::milliseconds(300));
        // The writer sleeps 300 ms, so the first non-blocking reads find no data. The reader must
        // wait rather than treat that as a failure.
        ASSERT_EQ(::fcntl(fd, F_SETFL, O_NONBLOCK), 0);
        auto text = read_text_source(Stdin{}, "--body-file", fd);
        finish_pipe();
        ASSERT_TRUE(text) << input_error(text.error()).message;
        EXPECT_TRUE(*text == bytes) << text->size() << " bytes";
    }
}

// Stdin failures use status 74 and the form "failed to read <option> from stdin: <reason>".
TEST_F(TextInputTest, StdinFailuresAreStatus74) {
    auto bad = read_text_source(Stdin{}, "--text", pipe_with("ab\xFF"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(input_error(bad.error()).status, 74u);
    EXPECT_EQ(input_error(bad.error()).message, "failed to read --text from stdin: stream did not contain valid UTF-8");

    // A surrogate encoded in UTF-8 is not UTF-8 either.
    finish_pipe();
    auto surrogate = read_text_source(Stdin{}, "--body-file", pipe_with("\xED\xA0\x80"));
    ASSERT_FALSE(surrogate);
    EXPECT_EQ(input_error(surrogate.error()).status, 74u);

    // With both ends closed, the number refers to no open descriptor, so the read fails with "Bad
    // file descriptor".
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    ::close(fds[1]);
    auto closed = read_text_source(Stdin{}, "--content-file", fds[0]);
    ASSERT_FALSE(closed);
    EXPECT_EQ(input_error(closed.error()).status, 74u);
    EXPECT_EQ(input_error(closed.error()).message, "failed to read --content-file from stdin: Bad file descriptor");
}

// A missing source succeeds with an empty optional. A present source is read as read_text_source
// would read it, failures and their status included.
TEST_F(TextInputTest, OptionalSource) {
    auto none = read_optional_text_source(std::nullopt, "--text", -1);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());

    auto inline_text = read_optional_text_source(TextSource{Inline{"hi"}}, "--text", -1);
    ASSERT_TRUE(inline_text);
    EXPECT_EQ(inline_text->value(), "hi");

    auto missing = read_optional_text_source(TextSource{File{dir_ / "nope"}}, "--body-file");
    ASSERT_FALSE(missing);
    EXPECT_EQ(exit_status(missing.error()), 66);
}

// A newline is added only when asked for and when the text does not already start with "\n". A
// leading "\r\n" does not count, and empty text becomes a single newline.
TEST(NewlinePrefixTest, Rule) {
    struct Case {
        std::string in;
        bool newline;
        std::string out;
    };
    const Case cases[] = {
        {"abc", false, "abc"},
        {"abc", true, "\nabc"},
        {"", true, "\n"},
        {"", false, ""},
        {"\nabc", true, "\nabc"},
        {"\r\nabc", true, "\n\r\nabc"},
    };
    for (const auto& c : cases) EXPECT_EQ(apply_newline_prefix(c.in, c.newline), c.out) << c.in;
}

}  // namespace
}  // namespace tyvo
