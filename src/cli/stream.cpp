/*
 * Writes all of a text to a file descriptor, retrying after signal interruptions and stopping
 * quietly on any other write error.
 */
#include "cli/stream.hpp"

#include <cerrno>
#include <unistd.h>

namespace tyvo {

void FdStream::write(std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
}

}  // namespace tyvo
