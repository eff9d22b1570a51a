#pragma once
// Pull reader over one JSON text. Record readers (json/record.hpp) drive it token by
// token, so a reply goes straight into its records without a generic tree.
//
// Every operation returns false once it has failed; the first failure is kept and
// reading must stop there (error() gives the message with its line and column).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/read_error.hpp"
#include "json/text_store.hpp"
#include "json/value.hpp"

namespace tyvo::json {

// A number as the text-level rules classify it.
struct Number {
    enum class Kind : std::uint8_t { Unsigned, Signed, Float };
    Kind kind = Kind::Unsigned;
    std::uint64_t u = 0;  // Unsigned
    std::int64_t i = 0;   // Signed (always negative)
    double d = 0.0;       // Float
};

// "integer `5`", "floating point `1.0`"
std::string describe_number(const Number& n);

struct ReadOptions {
    // Normally skipped values of unknown members take no part of the nesting
    // allowance; the discovery file counts them as well.
    bool limit_skipped_nesting = false;
    // Where strings read with kept_string() are unescaped; it must outlive those views.
    StringArena* arena = nullptr;
};

class Reader {
public:
    static constexpr int kNestingAllowance = 128;

    explicit Reader(std::string_view text, ReadOptions options = {});

    // --- Failure state ---------------------------------------------------------
    bool failed() const { return failed_; }
    ReadError error() const;
    std::size_t offset() const { return static_cast<std::size_t>(p_ - begin_); }
    // Length of the whole text.
    std::size_t size() const { return static_cast<std::size_t>(end_ - begin_); }

    // Failure at a place where a value, key or punctuation was due: the position
    // names the byte looked at (or the end of the text).
    bool fail_peek(std::string_view message);
    // Failure about what has just been read: the position is after it.
    bool fail_here(std::string_view message);

    // --- Looking ahead ---------------------------------------------------------
    // Skips whitespace; the next byte, or -1 at the end of the text.
    int peek() {
        while (p_ < end_) {
            unsigned char c = static_cast<unsigned char>(*p_);
            if (c > ' ' || (c != ' ' && c != '\n' && c != '\r' && c != '\t')) return c;
            ++p_;
        }
        return -1;
    }
    void bump() { ++p_; }  // consumes the byte that peek() returned

    // --- Scalars (each starts at the byte that peek() returned) ------------------
    // A string, unescaped. The view points into the text or into a scratch buffer
    // that the next string overwrites.
    bool string(std::string_view& out);
    // A string, unescaped into `out` (its content replaced) without passing through the
    // scratch buffer, so that a long text is held once, not twice.
    bool string(std::string& out);
    // A string that stays readable while the text and the arena of the options live:
    // a view into the text when it has no escapes, else unescaped into the arena.
    bool kept_string(std::string_view& out);
    // A string as written between its quotation marks, escapes checked but kept: a view
    // into the text (json/escaped_text.hpp unescapes it).
    bool raw_string(std::string_view& out);
    // A number, starting at '-' or a digit.
    bool number(Number& out);
    // A literal such as "null"; `word` includes the first byte.
    bool literal(std::string_view word);

    // --- Containers ------------------------------------------------------------
    // Takes one unit of the nesting allowance for the '[' or '{' that peek() returned.
    bool enter() {
        if (--depth_left_ <= 0) return fail_peek("recursion limit exceeded");
        return true;
    }
    void leave() { ++depth_left_; }
    // Whether skipped values count towards the nesting allowance from here on (as with
    // ReadOptions::limit_skipped_nesting); returns the setting it replaces. Only to be
    // changed between whole values.
    bool limit_skipped_nesting(bool on) {
        const bool was = limit_skipped_;
        limit_skipped_ = on;
        return was;
    }
    // After '[' (consumed): 1 when an element starts here, 0 at ']' (not consumed),
    // -1 on failure.
    int next_element(bool& first);
    // After '{' (consumed): 1 with `key` read (the colon still due), 0 at '}' (not
    // consumed), -1 on failure. With `expected` (a key as the writer quotes it, e.g.
    // "\"id\""), 2 when the key is written exactly so; it is then taken without a scan
    // and `key` is left as it was.
    int next_key(bool& first, std::string_view& key, std::string_view expected = {});
    bool colon();
    // After the last member of a record in array form: the closing ']'.
    bool end_record_array();
    // After the top-level value: only whitespace may follow.
    bool finish();

    // --- Whole values ------------------------------------------------------------
    // Reads and throws away any well-formed value.
    bool skip_value();
    // Any JSON value, held as read.
    bool any(Value& out);
    // Reads whatever stands here to name it, then fails with
    // "invalid type: {found}, expected {expected}".
    bool invalid_type(std::string_view expected);

private:
    int key_here(std::string_view& key, std::string_view expected);
    bool plain_string(const char*& start, std::string_view& out);
    bool unescape_rest(const char* start, std::string& out);
    template <class Out>
    bool unescape_tail(Out& out);
    std::size_t escaped_length(const char* from) const;
    template <class Out>
    bool escape(Out& out);
    bool hex4(unsigned& cp);
    bool number_float(const char* start, bool negative, Number& out);
    bool any_container(Value& out, int open);

    const char* begin_;
    const char* p_;
    const char* end_;
    int depth_left_ = kNestingAllowance;
    bool limit_skipped_ = false;
    StringArena* arena_ = nullptr;
    bool failed_ = false;
    std::size_t error_n_ = 0;
    std::string message_;
    std::string scratch_;
    std::string skip_stack_;
};

}  // namespace tyvo::json
