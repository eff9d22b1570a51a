#pragma once
// Output streams handed to every writer. Write failures are ignored on purpose:
// a closed pipe must never change a command's exit status.
#include <string>
#include <string_view>

namespace tyvo {

class OutputStream {
public:
    virtual ~OutputStream() = default;
    // One call is one formatted write of a whole result, error or help line.
    virtual void write(std::string_view text) = 0;
    // `text` and a line feed as one write, without copying `text`.
    virtual void write_line(std::string_view text);
};

// Writes straight to a file descriptor, retrying short writes and EINTR and waiting out a
// full non-blocking descriptor; other errors are ignored.
class FdStream final : public OutputStream {
public:
    explicit FdStream(int fd) : fd_(fd) {}
    void write(std::string_view text) override;
    void write_line(std::string_view text) override;

private:
    int fd_;
};

// Collects everything written; used by tests and by code that renders before printing.
class StringStream final : public OutputStream {
public:
    void write(std::string_view text) override { text_.append(text); }
    const std::string& str() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

}  // namespace tyvo
