#include "base/stream.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace tyvo {
namespace {

// Reads a pipe to its end on another thread while the stream writes into it, so that
// the writes are short and must be resumed. A non-blocking pipe whose reader starts late
// fills up, and the stream must wait for room instead of dropping the rest.
std::string through_pipe(void (*write)(FdStream&, const std::string&), const std::string& text,
                         bool nonblocking = false) {
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    if (nonblocking) {
        EXPECT_EQ(::fcntl(fds[1], F_SETFL, O_NONBLOCK), 0);
    }
    std::string got;
    std::thread reader([&] {
        if (nonblocking) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    });
    {
        FdStream out(fds[1]);
        write(out, text);
        ::close(fds[1]);
    }
    reader.join();
    ::close(fds[0]);
    return got;
}

TEST(FdStreamTest, LongWritesAreResumedUntilDone) {
    std::string text(1 << 20, 'x');
    for (std::size_t i = 0; i < text.size(); i += 997) text[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(through_pipe([](FdStream& s, const std::string& t) { s.write(t); }, text), text);
    EXPECT_EQ(through_pipe([](FdStream& s, const std::string& t) { s.write_line(t); }, text), text + "\n");
    EXPECT_EQ(through_pipe([](FdStream& s, const std::string& t) { s.write_line(t); }, ""), "\n");
    for (bool nonblocking : {false, true}) {
        SCOPED_TRACE(nonblocking ? "non-blocking" : "blocking");
        EXPECT_EQ(through_pipe([](FdStream& s, const std::string& t) { s.write(t); }, text, nonblocking), text);
        EXPECT_EQ(through_pipe([](FdStream& s, const std::string& t) { s.write_line(t); }, text, nonblocking),
                  text + "\n");
    }
}

TEST(FdStreamTest, WriteToAClosedDescriptorIsIgnored) {
    FdStream out(-1);
    out.write("lost");
    out.write_line("lost");
}

}  // namespace
}  // namespace tyvo
