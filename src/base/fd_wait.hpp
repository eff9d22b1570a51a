#pragma once
// Retrying reads and writes on descriptors that a parent may hand over in non-blocking mode.

namespace tyvo {

// Whether a read or write on `fd` that failed with errno `err` may be tried again: after
// EINTR at once, after EAGAIN/EWOULDBLOCK once poll says `fd` is ready for `events`
// (POLLIN or POLLOUT). Any other failure, or a failed wait, ends the operation.
bool may_retry(int fd, int err, short events);

}  // namespace tyvo
