#pragma once
// Output on its way to a stream. Small outputs leave in one write when flushed; large
// ones leave in pieces of about kPiece bytes, so the whole text never needs to be held
// in memory. Without a stream the buffer keeps everything (request bodies, tests).
#include <fmt/format.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "base/stream.hpp"

namespace tyvo {

class OutputBuffer {
public:
    static constexpr std::size_t kPiece = 64 * 1024;

    OutputBuffer() = default;
    explicit OutputBuffer(OutputStream& sink) : sink_(&sink) { text_.reserve(kPiece + kPiece / 4); }
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    // The pending bytes. Writers append here, then call settle().
    std::string& text() { return text_; }
    const std::string& str() const { return text_; }

    // A long text bypasses the buffer instead of being copied into it.
    void append(std::string_view s) {
        if (sink_ && s.size() >= kPiece) {
            flush();
            sink_->write(s);
            handed_on_ += s.size();
            return;
        }
        text_.append(s);
        settle();
    }
    void push_back(char c) { text_.push_back(c); }

    template <class... Args>
    void format(fmt::format_string<Args...> f, Args&&... args) {
        fmt::format_to(std::back_inserter(text_), f, std::forward<Args>(args)...);
        settle();
    }

    // Hands the pending bytes on once they fill a piece.
    void settle() {
        if (sink_ && text_.size() >= kPiece) hand_on();
    }
    // Hands on whatever is pending.
    void flush() {
        if (sink_ && !text_.empty()) hand_on();
    }

    bool streaming() const { return sink_ != nullptr; }
    // Bytes already written to the stream.
    std::uint64_t handed_on() const { return handed_on_; }
    // Drops what is pending (not what was handed on).
    void discard() { text_.clear(); }
    std::string take() { return std::move(text_); }

private:
    void hand_on() {
        sink_->write(text_);
        handed_on_ += text_.size();
        text_.clear();
    }

    OutputStream* sink_ = nullptr;
    std::string text_;
    std::uint64_t handed_on_ = 0;
};

}  // namespace tyvo
