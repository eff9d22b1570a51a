#include "base/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tyvo::utf8 {
namespace {

// ASCII is checked in blocks; a fault must be found wherever it stands in or after a block.
TEST(Utf8Text, ValidPrefixEndsAtTheFirstFault) {
    struct Fault {
        const char* name;
        std::string bytes;
    };
    const Fault faults[] = {
        {"stray continuation byte", "\x80"},
        {"byte never used", "\xFF"},
        {"overlong two-byte form", "\xC0\xAF"},
        {"surrogate", "\xED\xA0\x80"},
        {"sequence cut short", "\xE2\x82"},
    };
    for (const Fault& f : faults) {
        for (std::size_t at = 0; at < 40; ++at) {
            SCOPED_TRACE(std::string(f.name) + " after " + std::to_string(at) + " bytes");
            std::string text = std::string(at, 'a') + f.bytes + std::string(40, 'b');
            EXPECT_EQ(valid_prefix(text), at);
            EXPECT_FALSE(is_valid(text));
        }
    }
    for (std::size_t at = 0; at < 40; ++at) {
        // Valid multi-byte characters across a block's end, and text that ends in ASCII.
        std::string text = std::string(at, 'a') + "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80" + std::string(at, 'z');
        EXPECT_TRUE(is_valid(text)) << at;
        EXPECT_EQ(to_lossy(text), text);
    }
    EXPECT_EQ(to_lossy(std::string(33, 'a') + "\xFF" + "b"), std::string(33, 'a') + "\xEF\xBF\xBD" + "b");
    EXPECT_TRUE(is_valid(""));
}

}  // namespace
}  // namespace tyvo::utf8
