#pragma once
// What records read with views point into: the JSON text itself, and the strings of it
// that had escapes, unescaped into an arena next to it. A record whose text members are
// std::string_view costs no allocation per string and stays small; it is valid as long
// as its store lives, so the store travels with it (json::Held, json/record.hpp).
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tyvo::json {

// Room for unescaped strings. Blocks never move, so what was handed out stays in place
// until the arena is gone.
class StringArena {
public:
    StringArena() = default;
    StringArena(const StringArena&) = delete;
    StringArena& operator=(const StringArena&) = delete;

    // Room for `n` bytes, not cleared.
    char* allocate(std::size_t n);
    // Gives back the end of the last allocation from `end` on.
    void shrink_last(char* end);

private:
    // Strings longer than this get a block of their own (a long one is not copied twice).
    static constexpr std::size_t kOwnBlock = 16 * 1024;
    static constexpr std::size_t kBlock = 64 * 1024;

    std::vector<std::unique_ptr<char[]>> blocks_;
    char* next_ = nullptr;
    char* limit_ = nullptr;
    char* last_ = nullptr;  // start of the last allocation from the shared block
};

// A text and the arena of its unescaped strings. Made once and shared, never moved.
class TextStore {
public:
    explicit TextStore(std::string text) : text_(std::move(text)) {}
    TextStore(const TextStore&) = delete;
    TextStore& operator=(const TextStore&) = delete;

    std::string_view text() const { return text_; }
    StringArena& arena() { return arena_; }

private:
    std::string text_;
    StringArena arena_;
};

}  // namespace tyvo::json
