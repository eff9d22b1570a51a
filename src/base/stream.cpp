/*
 * Writes text to a descriptor in full. It loops over partial writes and asks may_retry after each
 * failure. A failure that may not be retried ends the write silently.
 */
#include "base/stream.hpp"

#include <cerrno>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/fd_wait.hpp"

namespace tyvo {

void OutputStream::write_line(std::string_view text) {
    // The base version copies the text into one string, so the text and its line feed reach
    // write() as a single call.
    std::string line;
    line.reserve(text.size() + 1);
    line.append(text);
    line.push_back('\n');
    write(line);
}

void FdStream::write(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0) {
            if (may_retry(fd_, errno, POLLOUT)) continue;
            return;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

void FdStream::write_line(std::string_view text) {
    static const char newline = '\n';
    iovec parts[2] = {{const_cast<char*>(text.data()), text.size()}, {const_cast<char*>(&newline), 1}};
    int first = 0;
    while (first < 2) {
        ssize_t n = ::writev(fd_, parts + first, 2 - first);
        if (n < 0) {
            if (may_retry(fd_, errno, POLLOUT)) continue;
            return;
        }
        auto done = static_cast<std::size_t>(n);
        while (first < 2 && done >= parts[first].iov_len) done -= parts[first++].iov_len;
        if (first < 2) {
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + done;
            parts[first].iov_len -= done;
        }
    }
}

}  // namespace tyvo
