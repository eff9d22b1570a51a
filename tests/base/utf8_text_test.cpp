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

// Well-formed sequences as the Unicode Standard's table of them lists them: the first byte
// gives the length and the range of the second byte; later bytes are 80..BF.
std::size_t table_sequence_length(const unsigned char* p, std::size_t left) {
    struct Row {
        unsigned char first_lo, first_hi, length, second_lo, second_hi;
    };
    static constexpr Row rows[] = {{0x00, 0x7F, 1, 0, 0},          {0xC2, 0xDF, 2, 0x80, 0xBF},
                                   {0xE0, 0xE0, 3, 0xA0, 0xBF},    {0xE1, 0xEC, 3, 0x80, 0xBF},
                                   {0xED, 0xED, 3, 0x80, 0x9F},    {0xEE, 0xEF, 3, 0x80, 0xBF},
                                   {0xF0, 0xF0, 4, 0x90, 0xBF},    {0xF1, 0xF3, 4, 0x80, 0xBF},
                                   {0xF4, 0xF4, 4, 0x80, 0x8F}};
    for (const Row& r : rows) {
        if (p[0] < r.first_lo || p[0] > r.first_hi) continue;
        if (left < r.length) return 0;
        if (r.length > 1 && (p[1] < r.second_lo || p[1] > r.second_hi)) return 0;
        for (std::size_t i = 2; i < r.length; ++i)
            if (p[i] < 0x80 || p[i] > 0xBF) return 0;
        return r.length;
    }
    return 0;
}

// Every first byte with later bytes at and around each range's bounds, after a long ASCII
// run and at the very end of the text.
TEST(Utf8Text, ValidPrefixAgreesWithTheTableOfWellFormedSequences) {
    const unsigned char later[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF};
    const std::string ascii(21, 'a');
    for (int b0 = 0; b0 < 256; ++b0)
        for (unsigned char b1 : later)
            for (unsigned char b2 : later)
                for (unsigned char b3 : later) {
                    const unsigned char seq[4] = {static_cast<unsigned char>(b0), b1, b2, b3};
                    for (std::size_t cut = 1; cut <= 4; ++cut) {
                        std::string text = ascii + std::string(reinterpret_cast<const char*>(seq), cut);
                        // The reference: whole sequences from the start of the bytes after the run.
                        std::size_t pos = ascii.size();
                        while (pos < text.size()) {
                            std::size_t n = table_sequence_length(
                                reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos);
                            if (n == 0) break;
                            pos += n;
                        }
                        ASSERT_EQ(valid_prefix(text), pos) << b0 << " " << int(b1) << " " << int(b2) << " "
                                                           << int(b3) << " cut " << cut;
                    }
                }
}

}  // namespace
}  // namespace tyvo::utf8
