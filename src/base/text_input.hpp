#pragma once
// Texts that an option takes inline, from a file or from standard input. The parser
// only records where a text comes from; it is read just before the handler runs.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/errors.hpp"

namespace tyvo {

namespace text_source {
struct Inline {
    std::string text;
    friend bool operator==(const Inline&, const Inline&) = default;
};
struct File {
    std::filesystem::path path;
    friend bool operator==(const File&, const File&) = default;
};
// "-" as the value of --body-file, --content-file or --text.
struct Stdin {
    friend bool operator==(const Stdin&, const Stdin&) = default;
};
}  // namespace text_source

using TextSource = std::variant<text_source::Inline, text_source::File, text_source::Stdin>;

// Reads the whole text, which must be UTF-8. `flag` names the option in messages.
// A file failure is an InputError with status 66, a standard input failure 74.
// `stdin_fd` is the descriptor read for Stdin.
std::expected<std::string, CliError> read_text_source(TextSource source, std::string_view flag, int stdin_fd = 0);

// No source, no text; otherwise as read_text_source.
std::expected<std::optional<std::string>, CliError> read_optional_text_source(std::optional<TextSource> source,
                                                                              std::string_view flag,
                                                                              int stdin_fd = 0);

// With `newline`, makes sure the text begins with a line feed (an empty text becomes "\n").
std::string apply_newline_prefix(std::string text, bool newline);

}  // namespace tyvo
