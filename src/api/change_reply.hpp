#pragma once
// The shape of the replies that change one item of a project: `id` (also accepted under
// the item's own key, e.g. `todoId`), `projectId`, `changed`, then the item itself.
#include <string_view>

#include "json/record.hpp"

namespace tyvo {

template <class R, class Item>
auto change_reply_table(std::string_view name, std::string_view id_alias, std::string_view item_key, Item R::*item) {
    return json::record(name, json::member("id", &R::id).alias(id_alias), json::member("projectId", &R::project_id),
                        json::member("changed", &R::changed), json::member(item_key, item));
}

}  // namespace tyvo
