#pragma once
// How much of a scratchpad a read returns.
#include <optional>
#include <string_view>

namespace tyvo {

enum class ApiScratchpadReadMode { Full, Content, Headings, Section };

// The word used on the command line and on the wire.
constexpr std::string_view scratchpad_read_mode_word(ApiScratchpadReadMode mode) {
    switch (mode) {
        case ApiScratchpadReadMode::Full: return "full";
        case ApiScratchpadReadMode::Content: return "content";
        case ApiScratchpadReadMode::Headings: return "headings";
        case ApiScratchpadReadMode::Section: return "section";
    }
    return "full";
}

// Exact, case-sensitive match of one of the four words.
constexpr std::optional<ApiScratchpadReadMode> scratchpad_read_mode_from_word(std::string_view word) {
    for (auto mode : {ApiScratchpadReadMode::Full, ApiScratchpadReadMode::Content, ApiScratchpadReadMode::Headings,
                      ApiScratchpadReadMode::Section}) {
        if (scratchpad_read_mode_word(mode) == word) return mode;
    }
    return std::nullopt;
}

}  // namespace tyvo
