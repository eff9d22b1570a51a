#pragma once
// Table helpers for the argument parser tests: a command line either parses into the
// expected Command, or fails with the expected code, message and label.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cli/parse_error.hpp"
#include "cli/parser.hpp"

namespace tyvo::parser_test {

using Line = std::vector<std::string>;

inline std::expected<Command, ParseError> parse_line(const Line& words) {
    return parse_command(words.front(), std::span<const std::string>(words).subspan(1));
}

inline std::string show(const Line& words) {
    std::string out;
    for (const auto& w : words) {
        if (!out.empty()) out += ' ';
        out += '[' + w + ']';
    }
    return out;
}

struct Accept {
    Line words;
    Command expected;
};

struct Reject {
    Line words;
    std::string code;
    std::string message;
    std::optional<std::string> label;
};

inline void expect_accepts(const std::vector<Accept>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.words));
        auto got = parse_line(c.words);
        if (!got) {
            ADD_FAILURE() << "unexpected error: " << got.error().message();
            continue;
        }
        EXPECT_TRUE(*got == c.expected) << "parsed into a different command (variant " << got->index() << ")";
    }
}

// The label is judged from the same words, as if they were the whole command line.
inline void expect_rejects(const std::vector<Reject>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(show(c.words));
        auto got = parse_line(c.words);
        if (got) {
            ADD_FAILURE() << "parsed, but should fail with " << c.code;
            continue;
        }
        const ErrorOutput out = parse_error_output(got.error(), c.words);
        EXPECT_EQ(out.code, c.code);
        EXPECT_EQ(out.message, c.message);
        EXPECT_EQ(out.command, c.label);
    }
}

}  // namespace tyvo::parser_test
