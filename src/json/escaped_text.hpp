#pragma once
// A string kept as it stands in the JSON text it was read from: between its quotation
// marks, escapes and all. A long text that is only passed on (a process's output, a
// scratchpad's content, a todo's body) is then never held a second time: it is
// unescaped piece by piece while it is written.
#include <cstddef>
#include <string>
#include <string_view>

#include "base/output_buffer.hpp"

namespace tyvo::json {

class EscapedText {
public:
    EscapedText() = default;
    // `raw` must be a string's inside as a reader accepted it (every escape well formed).
    explicit EscapedText(std::string_view raw) : raw_(raw) {}

    // The unescaped text is empty exactly when the escaped one is.
    bool empty() const { return raw_.empty(); }
    std::string_view raw() const { return raw_; }

    // Calls `piece(std::string_view)` with the unescaped text, in order, in pieces.
    template <class Piece>
    void for_each_piece(Piece&& piece) const {
        const char* p = raw_.data();
        const char* const end = p + raw_.size();
        while (p < end) {
            const char* q = find_escape(p, end);
            if (q != p) piece(std::string_view(p, static_cast<std::size_t>(q - p)));
            if (q == end) break;
            char unescaped[4];
            std::size_t n = 0;
            p = unescape_one(q, unescaped, n);
            piece(std::string_view(unescaped, n));
        }
    }

    std::string unescaped() const;
    // Appends the unescaped text to `out`.
    void append_to(OutputBuffer& out) const {
        for_each_piece([&](std::string_view piece) { out.append(piece); });
    }

private:
    static const char* find_escape(const char* p, const char* end);
    // The escape at `backslash` into `out` (`n` bytes); returns what follows it.
    static const char* unescape_one(const char* backslash, char (&out)[4], std::size_t& n);

    std::string_view raw_;
};

}  // namespace tyvo::json
