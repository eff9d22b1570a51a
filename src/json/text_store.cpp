/*
 * Hands out arena room by bumping a pointer through a shared block; any request over kOwnBlock
 * gets a private block instead.
 */
#include "json/text_store.hpp"

namespace tyvo::json {

char* StringArena::allocate(std::size_t n) {
    if (n > kOwnBlock) {
        // Only the part that is written is ever touched.
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(n));
        // A null last_ makes shrink_last ignore trims, since this allocation is not in the shared
        // block.
        last_ = nullptr;
        return blocks_.back().get();
    }
    if (static_cast<std::size_t>(limit_ - next_) < n) {
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
        next_ = blocks_.back().get();
        limit_ = next_ + kBlock;
    }
    last_ = next_;
    next_ += n;
    return last_;
}

void StringArena::shrink_last(char* end) {
    if (last_ != nullptr && end >= last_ && end <= next_) next_ = end;
}

}  // namespace tyvo::json
