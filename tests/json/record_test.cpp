#include "json/record.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tyvo::json::testing_records {

enum class Color { Red, Green, Blue };
inline auto json_enum(std::type_identity<Color>) { return enumeration<Color>({"red", "green", "blue"}); }

enum class Pair { Left, Right };
inline auto json_enum(std::type_identity<Pair>) { return enumeration<Pair>({"left", "right"}); }

enum class Code { Known, Other };
inline auto json_enum(std::type_identity<Code>) {
    return enumeration<Code>({"known"}).or_else(Code::Other, "other");
}

struct Inner {
    std::int64_t a = 0;
    std::optional<std::string> b;
};
inline auto json_table(std::type_identity<Inner>) {
    return record("Inner", member("a", &Inner::a), optional("b", &Inner::b));
}

struct Rec {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> label;
    std::uint64_t total = 0;
    bool flag = true;
    std::vector<std::int64_t> ids;
    Color color = Color::Red;
    std::optional<Inner> inner;
};
inline auto json_table(std::type_identity<Rec>) {
    return record("Rec",
                  member("id", &Rec::id).alias("recId"),
                  member("name", &Rec::name),
                  optional("label", &Rec::label),
                  with_default("total", &Rec::total).count(),
                  with_default("flag", &Rec::flag, false),
                  member("ids", &Rec::ids),
                  member("color", &Rec::color),
                  optional("inner", &Rec::inner).omit_when_empty());
}

// Two leading members with defaults between required ones, for the array form.
struct Gappy {
    std::int64_t a = 0;
    std::int64_t b = 0;
    bool c = false;
    std::int64_t d = 0;
};
inline auto json_table(std::type_identity<Gappy>) {
    return record("Gappy", member("a", &Gappy::a), member("b", &Gappy::b),
                  with_default("c", &Gappy::c, true), member("d", &Gappy::d));
}

}  // namespace tyvo::json::testing_records

namespace tyvo::json {
namespace {

using namespace testing_records;

TEST(RecordSmoke, ObjectForm) {
    auto r = read_record<Rec>(R"({"id":5,"name":"n","ids":[1,-2],"color":"green","x":[{"y":null}]})");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->id, 5);
    EXPECT_EQ(r->name, "n");
    EXPECT_FALSE(r->label);
    EXPECT_EQ(r->total, 0u);
    EXPECT_FALSE(r->flag);
    EXPECT_EQ(r->ids, (std::vector<std::int64_t>{1, -2}));
    EXPECT_EQ(r->color, Color::Green);
    Writer w;
    write_record(w, *r);
    EXPECT_EQ(w.str(), R"({"id":5,"name":"n","label":null,"total":0,"flag":false,"ids":[1,-2],"color":"green"})");
}

}  // namespace
}  // namespace tyvo::json
