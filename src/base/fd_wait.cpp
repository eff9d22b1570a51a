/*
 * Decides whether a failed descriptor read or write may be tried again.
 */
#include "base/fd_wait.hpp"

#include <cerrno>
#include <poll.h>

namespace tyvo {

bool may_retry(int fd, int err, short events) {
    if (err == EINTR) return true;
    if (err != EAGAIN && err != EWOULDBLOCK) return false;
    pollfd p{fd, events, 0};
    // The timeout is infinite, and a poll interrupted by a signal is restarted.
    while (::poll(&p, 1, -1) < 0)
        if (errno != EINTR) return false;
    return true;
}

}  // namespace tyvo
