#include "json/text_store.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tyvo::json {
namespace {

// What the arena hands out stays in place and apart, small and large, given back or not.
TEST(StringArena, AllocationsStayInPlaceAndApart) {
    StringArena arena;
    struct Piece {
        char* at;
        std::string text;
    };
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < 3000; ++i) {
        // Sizes from empty to past the shared block's own-block limit, every tenth one huge.
        const std::size_t room = i % 10 == 9 ? 70000 + i : (i * 37) % 200;
        char* at = arena.allocate(room);
        const std::string text(room / 2 + (room % 2), static_cast<char>('a' + i % 26));
        if (!text.empty()) std::memcpy(at, text.data(), text.size());
        arena.shrink_last(at + text.size());  // gives back the unused half
        pieces.push_back({at, text});
    }
    for (std::size_t i = 0; i < pieces.size(); ++i)
        EXPECT_EQ(std::string(pieces[i].at, pieces[i].text.size()), pieces[i].text) << i;
}

TEST(TextStore, HoldsItsTextInPlace) {
    const std::string text(100, 'x');
    TextStore store(text);
    const char* at = store.text().data();
    store.arena().allocate(10);
    EXPECT_EQ(store.text(), text);
    EXPECT_EQ(store.text().data(), at);
    TextStore short_one("ab");  // kept inline by the string itself, still in place
    EXPECT_EQ(short_one.text(), "ab");
}

}  // namespace
}  // namespace tyvo::json
