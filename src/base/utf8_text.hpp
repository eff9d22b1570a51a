#pragma once
// Small UTF-8 helpers shared by every layer.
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

namespace tyvo {

// Appends one code point as UTF-8 to a std::string or anything else with push_back(char).
template <class Out>
void append_utf8(Out& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace tyvo

