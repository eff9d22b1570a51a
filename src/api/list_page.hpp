#pragma once
// The shape every paged list reply shares: `scope`, the items under the list's own key,
// then the paging members. Each list is a struct of its own (its items keep their name),
// built on ApiListPage and described by list_page_table.
#include <cstdint>
#include <optional>
#include <string_view>
#include <type_traits>

#include "api/collection_scope.hpp"
#include "json/record.hpp"

namespace tyvo {

struct ApiListPage {
    std::uint64_t total_count = 0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    bool limit_clamped = false;
    bool has_more = false;
    std::optional<std::uint64_t> next_offset;
};

enum class ListPaging {
    Required,     // totalCount, offset, limit and hasMore must be there
    MayBeAbsent,  // each may be absent (0, false, none), also at the end of the array form
};

// The member table of list reply R: `scope`, `items_key` (the member `items`), then the
// paging members; limitClamped is false when absent, nextOffset is optional.
template <class R, class Items>
auto list_page_table(std::string_view name, std::string_view items_key, Items R::*items, ListPaging paging) {
    static_assert(std::is_base_of_v<ApiListPage, R>);
    const bool absent_ok = paging == ListPaging::MayBeAbsent;
    auto count = [&](std::string_view key, std::uint64_t R::*m) {
        return (absent_ok ? json::with_default(key, m) : json::member(key, m)).count();
    };
    auto next_offset = json::optional<R, std::uint64_t>("nextOffset", &R::next_offset).count();
    return json::record(name, json::member("scope", &R::scope), json::member(items_key, items),
                        count("totalCount", &R::total_count), count("offset", &R::offset),
                        count("limit", &R::limit), json::with_default<R, bool>("limitClamped", &R::limit_clamped, false),
                        absent_ok ? json::with_default<R, bool>("hasMore", &R::has_more, false)
                                  : json::member<R, bool>("hasMore", &R::has_more),
                        absent_ok ? next_offset.none_when_array_ends() : next_offset);
}

}  // namespace tyvo
