/*
 * Turns a TextSource into its text: inline text is moved out, a file is opened and read, and
 * standard input is read from a given descriptor. Both readers use read_all, which loops until end
 * of file and, through may_retry, waits on a non-blocking descriptor; the whole text is then
 * checked as UTF-8. Each failure becomes an InputError whose status tells a file (66) from
 * standard input (74) and whose message names the option flag.
 */
#include "base/text_input.hpp"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <fmt/format.h>

#include "base/fd_wait.hpp"
#include "base/utf8_text.hpp"

namespace tyvo {
namespace {

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

std::string os_message(int err) { return std::system_category().message(err); }

// Reads `fd` to its end into `out`, waiting whenever a non-blocking `fd` has nothing yet;
// returns 0 or the errno of the failed read. A text too large to hold (a sparse file of a
// terabyte, say) is ENOMEM, not an abort.
int read_all(int fd, std::string& out) {
    // Allocation failures while reserving or appending are caught, so they end as ENOMEM rather
    // than as an exception.
    try {
        struct stat st{};
        // A regular file's size preallocates the string; pipes and empty files grow as they are
        // read.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            out.reserve(static_cast<std::size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0) {
                int err = errno;
                if (may_retry(fd, err, POLLIN)) continue;  // a non-blocking stdin is waited on
                return err;
            }
            // A zero-byte read is end of file and gives 0, even for an empty input.
            if (n == 0) return 0;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // Drops the partial text so its memory is released before the error is reported.
    out = std::string();
    return ENOMEM;
}

std::expected<std::string, CliError> read_file(const std::filesystem::path& path, std::string_view flag) {
    auto fail = [&](std::string_view why) -> std::expected<std::string, CliError> {
        return std::unexpected(cli_error::InputError{
            66, fmt::format("failed to read {} file {}: {}", flag, path_display(path), why)});
    };
    int fd;
    // open is retried while it is interrupted by a signal.
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(os_message(errno));
    std::string text;
    int err = read_all(fd, text);  // a directory fails here with EISDIR
    ::close(fd);
    if (err != 0) return fail(os_message(err));
    // Validity is checked only after a complete read, so invalid bytes anywhere reject the whole
    // file.
    if (!utf8::is_valid(text)) return fail(kNotUtf8);
    return text;
}

std::expected<std::string, CliError> read_stdin(int fd, std::string_view flag) {
    auto fail = [&](std::string_view why) -> std::expected<std::string, CliError> {
        return std::unexpected(
            cli_error::InputError{74, fmt::format("failed to read {} from stdin: {}", flag, why)});
    };
    std::string text;
    if (int err = read_all(fd, text); err != 0) return fail(os_message(err));
    if (!utf8::is_valid(text)) return fail(kNotUtf8);
    return text;
}

}  // namespace

std::expected<std::string, CliError> read_text_source(TextSource source, std::string_view flag, int stdin_fd) {
    if (auto* inline_text = std::get_if<text_source::Inline>(&source)) return std::move(inline_text->text);
    if (auto* file = std::get_if<text_source::File>(&source)) return read_file(file->path, flag);
    return read_stdin(stdin_fd, flag);
}

std::expected<std::optional<std::string>, CliError> read_optional_text_source(std::optional<TextSource> source,
                                                                              std::string_view flag,
                                                                              int stdin_fd) {
    // An absent source is a success with no text, not an error.
    if (!source) return std::optional<std::string>();
    auto text = read_text_source(std::move(*source), flag, stdin_fd);
    if (!text) return std::unexpected(std::move(text.error()));
    return std::optional<std::string>(std::move(*text));
}

std::string apply_newline_prefix(std::string text, bool newline) {
    // For example, "abc" becomes "\nabc", while "\nabc" is returned unchanged.
    if (newline && (text.empty() || text.front() != '\n')) text.insert(text.begin(), '\n');
    return text;
}

}  // namespace tyvo
