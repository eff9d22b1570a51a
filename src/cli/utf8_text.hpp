#pragma once
// Small UTF-8 checks shared by the front end.
#include <cstddef>
#include <string>
#include <string_view>

namespace tyvo::utf8 {

// Length of the valid UTF-8 prefix of `bytes` (== size when all of it is valid).
std::size_t valid_prefix(std::string_view bytes);

inline bool is_valid(std::string_view bytes) { return valid_prefix(bytes) == bytes.size(); }

// Every maximal ill-formed subsequence becomes one U+FFFD.
std::string to_lossy(std::string_view bytes);

// Code points of the Unicode White_Space property.
bool is_white_space(char32_t cp);

// Empty or made only of White_Space characters. Undecodable bytes count as not blank.
bool is_blank(std::string_view text);

}  // namespace tyvo::utf8
