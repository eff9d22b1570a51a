/*
 * Tests the JSON record layer. Each struct is paired with a json_table that lists its members by
 * wire name, with aliases, defaults, optional members and member hooks, and each enum with a
 * json_enum that maps its enumerators to wire names. read_record<T> turns text into either the
 * record or an error whose to_string() gives a message with a line and column. Types holding
 * string_views come back wrapped in Held. write_record always writes the object form, in table
 * order. The tests pin exact messages and positions, check that the object and array forms read
 * alike, and check nesting limits and very long lists. They also check that records holding views
 * keep their strings after the source text is gone.
 */
#include "json/record.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace tyvo::json::testing_records {

enum class Color { Red, Green, Blue };
// Wire names are listed in enumerator order, so "green", the second name, reads as Color::Green,
// the second enumerator.
inline auto json_enum(std::type_identity<Color>) { return enumeration<Color>({"red", "green", "blue"}); }

enum class Pair { Left, Right };
inline auto json_enum(std::type_identity<Pair>) { return enumeration<Pair>({"left", "right"}); }

enum class Code { Known, Other };
inline auto json_enum(std::type_identity<Code>) {
    // Only "known" is listed, so or_else sends every other name to Code::Other and writes Other as
    // "other". The test reads "teapot" as Other and writes it back as "other".
    return enumeration<Code>({"known"}).or_else(Code::Other, "other");
}

struct Inner {
    std::int64_t a = 0;
    std::optional<std::string> b;
};
inline auto json_table(std::type_identity<Inner>) {
    // Inner has a required "a" and an optional "b". Its array form has two elements, as the "with
    // 2 elements" message in the failure cases shows.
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
    // "recId" is a second name for id, and reading both names counts as a duplicate. When "flag"
    // is absent the table's false is used, not the struct's true. When "total" is absent it reads
    // as 0, and negative values fail with "expected usize". On writing, an empty "label" is
    // written as null and an empty "inner" is left out.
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
    // In the array form, c sits between required members. "[1,2]" fails with length 3: the skipped
    // default c is counted, and the message reports the missing required d.
    return record("Gappy", member("a", &Gappy::a), member("b", &Gappy::b),
                  with_default("c", &Gappy::c, true), member("d", &Gappy::d));
}

struct Anyish {
    Value v;
    std::vector<std::vector<std::int64_t>> lists;
    Pair pair = Pair::Left;
    Code code = Code::Known;
};
inline auto json_table(std::type_identity<Anyish>) {
    // Pair has no fallback, so an unknown name fails. Code has one, so any name reads. "lists" is
    // nested twice, which counts toward the nesting limit.
    return record("Anyish", member("v", &Anyish::v), with_default("lists", &Anyish::lists),
                  with_default("pair", &Anyish::pair, Pair::Left), with_default("code", &Anyish::code, Code::Known));
}

struct One {
    std::optional<std::int64_t> only;
};
// The array form of One still needs its one element: "[]" fails, while "[null]" reads as empty.
inline auto json_table(std::type_identity<One>) { return record("One", optional("only", &One::only)); }

// Optional members that a short array form may leave out.
struct Tail {
    std::int64_t a = 0;
    std::optional<std::uint64_t> next;
};
inline auto json_table(std::type_identity<Tail>) {
    // none_when_array_ends lets "[7]" read with next left empty. "[]" still fails, because a is
    // required.
    return record("Tail", member("a", &Tail::a), optional("next", &Tail::next).none_when_array_ends());
}

// Members with their own reader and writer, and a list of records.
struct Hooked {
    std::int64_t cents = 0;  // read from and written as whole units
    std::vector<Inner> items;
};
// The hooks convert between units on the wire and cents in the field. Reading "units":3 stores
// 300, and writing 300 outputs 300/100 = 3.
inline auto json_table(std::type_identity<Hooked>) {
    return record("Hooked",
                  member("units", &Hooked::cents)
                      .read_with([](Reader& r, std::int64_t& out) {
                          // read_value does the actual parsing, so a bad value gives the usual i64
                          // message at its own position. Returning false passes that failure up
                          // unchanged.
                          if (!read_value(r, out)) return false;
                          out *= 100;
                          return true;
                      })
                      .write_with([](Writer& w, const std::int64_t& v) { w.integer(v / 100); }),
                  with_default("items", &Hooked::items));
}

// A list with a member after it.
struct Listed {
    std::vector<Inner> items;
    std::string after;
};
inline auto json_table(std::type_identity<Listed>) {
    // "after" follows the list so that a test can put a long text after it.
    return record("Listed", member("items", &Listed::items), with_default("after", &Listed::after));
}

// Text members as views into the text read, and the same record with owned strings.
struct NamedView {
    std::string_view key;
    std::optional<std::string_view> note;
};
inline auto json_table(std::type_identity<NamedView>) {
    // NamedView uses the name "Named", the same as NamedOwned, and Viewed uses "Shown", like
    // Owned. This is why the view and owned types give identical error messages.
    return record("Named", member("key", &NamedView::key), optional("note", &NamedView::note).omit_when_empty());
}

struct Viewed {
    std::int64_t id = 0;
    std::string_view name;
    std::optional<std::string_view> label;
    std::vector<std::string_view> tags;
    std::vector<NamedView> items;
    std::string_view kind;
};
inline auto json_table(std::type_identity<Viewed>) {
    // When "kind" is absent it reads as "plain".
    return record("Shown", member("id", &Viewed::id), member("name", &Viewed::name), optional("label", &Viewed::label),
                  with_default("tags", &Viewed::tags), with_default("items", &Viewed::items),
                  with_default("kind", &Viewed::kind, "plain"));
}

struct NamedOwned {
    std::string key;
    std::optional<std::string> note;
};
inline auto json_table(std::type_identity<NamedOwned>) {
    return record("Named", member("key", &NamedOwned::key), optional("note", &NamedOwned::note).omit_when_empty());
}

struct Owned {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> label;
    std::vector<std::string> tags;
    std::vector<NamedOwned> items;
    std::string kind;
};
inline auto json_table(std::type_identity<Owned>) {
    return record("Shown", member("id", &Owned::id), member("name", &Owned::name), optional("label", &Owned::label),
                  with_default("tags", &Owned::tags), with_default("items", &Owned::items),
                  with_default("kind", &Owned::kind, "plain"));
}

}  // namespace tyvo::json::testing_records

namespace tyvo::json {
namespace {

using namespace testing_records;

TEST(RecordSmoke, ObjectForm) {
    // The unknown member "x" and its nested value are skipped. "label" and "flag" are absent.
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
    // "label" is written as null and "inner" is left out, as the table asks. The unknown "x" is
    // not written back.
    EXPECT_EQ(w.str(), R"({"id":5,"name":"n","label":null,"total":0,"flag":false,"ids":[1,-2],"color":"green"})");
}

}  // namespace
}  // namespace tyvo::json

namespace tyvo::json {
namespace {

using namespace testing_records;

// outcome reduces a read to "ok" or to the error text, so each case compares as a single string.
template <class T>
std::string outcome(std::string_view text) {
    auto r = read_record<T>(text);
    return r ? std::string("ok") : r.error().to_string();
}

// kTail supplies the remaining required members, so a case fails only for the thing it is built to
// test.
constexpr const char* kTail = R"(,"name":"n","ids":[],"color":"red"})";

struct Case {
    std::string text;
    std::string expected;
};

TEST(RecordObjectForm, Failures) {
    // For a missing member, the position is the closing brace. In {"ids":[],"color":"red"}, that
    // brace is the 24th character, hence column 24. For a duplicate, the position is the closing
    // quote of the repeated key, which is column 15 in {"recId":1,"id":2. Integers outside both
    // i64 and u64, and -0, are reported as floating point. 18446744073709551615 fits u64 and is
    // reported as an integer value.
    const Case cases[] = {
        // Missing members: checked after '}' in declaration order.
        {R"({"ids":[],"color":"red"})", "missing field `id` at line 1 column 24"},
        {R"({"id":1,"ids":[],"color":"red"} )", "missing field `name` at line 1 column 31"},
        {R"({"ID":1,"name":"n","ids":[],"color":"red"})", "missing field `id` at line 1 column 42"},
        {"{\"id\":1,\"name\":\"n\",\"color\":\"red\"\n}", "missing field `ids` at line 2 column 1"},
        // Repeats: at the closing quote of the repeated key, by name or alias, after null too.
        {std::string(R"({"recId":1,"id":2)") + kTail, "duplicate field `id` at line 1 column 15"},
        {std::string(R"({"id":1,"recId" :2)") + kTail, "duplicate field `id` at line 1 column 15"},
        {std::string(R"({"id":1,"label":null,"label":"x")") + kTail, "duplicate field `label` at line 1 column 28"},
        {std::string(R"({"id":1,"flag":false,"zz":1,"flag":false)") + kTail, "duplicate field `flag` at line 1 column 34"},
        // The member expected next is taken as written; other spellings still name it.
        {std::string(R"({"name":"n","id":1,"name":"m")") + kTail, "duplicate field `name` at line 1 column 25"},
        {std::string(R"({"id":1,"\u0069d":2)") + kTail, "duplicate field `id` at line 1 column 17"},
        {std::string(R"({"\u0069d":1,"id":2)") + kTail, "duplicate field `id` at line 1 column 17"},
        {R"({"idx":1,"ids":[],"color":"red"})", "missing field `id` at line 1 column 32"},
        // Wrong values.
        {std::string(R"({"id":1,"flag":null)") + kTail, "invalid type: null, expected a boolean at line 1 column 19"},
        {R"({"id":1,"name":null})", "invalid type: null, expected a string at line 1 column 19"},
        {std::string(R"({"id":1,"total":-1)") + kTail, "invalid value: integer `-1`, expected usize at line 1 column 18"},
        {std::string(R"({"id":1,"total":null)") + kTail, "invalid type: null, expected usize at line 1 column 20"},
        {R"({"id":18446744073709551615})", "invalid value: integer `18446744073709551615`, expected i64 at line 1 column 26"},
        {R"({"id":-9223372036854775809})", "invalid type: floating point `-9223372036854776000.0`, expected i64 at line 1 column 26"},
        {R"({"id":1.0})", "invalid type: floating point `1.0`, expected i64 at line 1 column 9"},
        {R"({"id":1e3})", "invalid type: floating point `1000.0`, expected i64 at line 1 column 9"},
        {R"({"id":-0})", "invalid type: floating point `-0.0`, expected i64 at line 1 column 8"},
        {R"({"id":123456789012345678901})", "invalid type: floating point `123456789012345680000.0`, expected i64 at line 1 column 27"},
        {R"({"id":"7"})", "invalid type: string \"7\", expected i64 at line 1 column 9"},
        {R"({"id":true})", "invalid type: boolean `true`, expected i64 at line 1 column 10"},
        {R"({"id":[7]})", "invalid type: sequence, expected i64 at line 1 column 6"},
        {R"({"id":1,"ids":{}})", "invalid type: map, expected a sequence at line 1 column 14"},
        {R"({"id":1,"ids":[1,"2"]})", "invalid type: string \"2\", expected i64 at line 1 column 20"},
        {R"({"id":1,"ids":null})", "invalid type: null, expected a sequence at line 1 column 18"},
        {R"("rec")", "invalid type: string \"rec\", expected struct Rec at line 1 column 5"},
        {R"(null)", "invalid type: null, expected struct Rec at line 1 column 4"},
        {R"({"id":1,"inner":7})", "invalid type: integer `7`, expected struct Inner at line 1 column 17"},
        {R"({"id":1,"inner":{"b":"x"}})", "missing field `a` at line 1 column 25"},
        {R"({"id":1,"inner":[1]})", "invalid length 1, expected struct Inner with 2 elements at line 1 column 19"},
        // Syntax inside records.
        {R"({"id":1,})", "trailing comma at line 1 column 9"},
        {R"({"id":1 "name":"n"})", "expected `,` or `}` at line 1 column 9"},
        {R"({"id" 1})", "expected `:` at line 1 column 7"},
        {R"({"id":1)", "EOF while parsing an object at line 1 column 7"},
        {R"({"id":1,"ids":[1,]})", "trailing comma at line 1 column 18"},
        {std::string(R"({"id":1)") + kTail + "x", "trailing characters at line 1 column 43"},
    };
    // The case text is added to a failure so the failing case can be identified.
    for (const auto& c : cases) EXPECT_EQ(outcome<Rec>(c.text), c.expected) << c.text;
}

TEST(RecordObjectForm, EnumerationForms) {
    // A colour is accepted either as a string or as an object with exactly one known name whose
    // value is null. Other shapes fail with "expected value" at the value or inside the object.
    auto with_color = [](std::string color) { return R"({"id":1,"name":"n","ids":[],"color":)" + color + "}"; };
    // The colour value starts at column 37.
    const Case cases[] = {
        {with_color("null"), "expected value at line 1 column 37"},
        {with_color("5"), "expected value at line 1 column 37"},
        {with_color("[\"red\"]"), "expected value at line 1 column 37"},
        {with_color("\"Red\""), "unknown variant `Red`, expected one of `red`, `green`, `blue` at line 1 column 41"},
        {with_color("{}"), "expected value at line 1 column 38"},
        {with_color("{1:null}"), "invalid type: integer `1`, expected variant identifier at line 1 column 38"},
        {with_color("{\"red\":1}"), "invalid type: integer `1`, expected unit at line 1 column 44"},
        {with_color("{\"red\":{}}"), "invalid type: map, expected unit at line 1 column 43"},
        {with_color("{\"red\" null}"), "expected `:` at line 1 column 44"},
        {with_color("{\"red\":null,\"x\":null}"), "expected value at line 1 column 48"},
        {with_color("{\"pink\":null}"), "unknown variant `pink`, expected one of `red`, `green`, `blue` at line 1 column 43"},
        {R"({"id":1,"name":"n","ids":[],"color":{"red":null)", "EOF while parsing an object at line 1 column 47"},
        {with_color("{\"blue\" : null }"), "ok"},
        {with_color("\"gr\\u0065en\""), "ok"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome<Rec>(c.text), c.expected) << c.text;

    // Whitespace around and inside the object form is accepted.
    auto r = read_record<Rec>(with_color(" { \"blue\" : null } "));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->color, Color::Blue);

    // With only two names, the message reads "`left` or `right`" instead of "one of".
    EXPECT_EQ(outcome<Anyish>(R"({"v":1,"pair":"up"})"), "unknown variant `up`, expected `left` or `right` at line 1 column 18");
    auto a = read_record<Anyish>(R"({"v":1,"pair":{"right":null},"code":"teapot"})");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->pair, Pair::Right);
    EXPECT_EQ(a->code, Code::Other);
    Writer w;
    write_record(w, *a);
    EXPECT_EQ(w.str(), R"({"v":1,"lists":[],"pair":"right","code":"other"})");
    // enum_from_wire and enum_wire convert between wire names and enumerators outside of any
    // record.
    EXPECT_EQ(enum_from_wire<Code>("known"), Code::Known);
    EXPECT_EQ(enum_wire(Color::Green), "green");
}

TEST(RecordObjectForm, ReadsMembersAliasesAndDefaults) {
    // This covers a nested unknown member skipped, id read under its alias, an escaped key
    // matching "name", a surrogate pair, total at the u64 maximum, and an unknown member inside
    // "inner".
    auto r = read_record<Rec>(
        R"( { "zz" : {"a":[1,{"b":null}],"c":"\ud83d\ude00"}, "recId" : 9, "n\u0061me" : "x\ty", "label" : null,)"
        R"( "ids" : [ ], "color" : "blue", "inner" : {"a":-3,"b":"q","extra":[[[]]]}, "total": 18446744073709551615 } )");
    ASSERT_TRUE(r) << r.error().to_string();
    EXPECT_EQ(r->id, 9);
    EXPECT_EQ(r->name, "x\ty");
    EXPECT_FALSE(r->label);
    EXPECT_EQ(r->total, 18446744073709551615ULL);
    EXPECT_FALSE(r->flag);  // default, not the struct's initialiser
    EXPECT_TRUE(r->ids.empty());
    ASSERT_TRUE(r->inner);
    EXPECT_EQ(r->inner->a, -3);
    EXPECT_EQ(r->inner->b, "q");

    Writer w;
    write_record(w, *r);
    // The output uses the main names, in table order, and drops "zz" and "extra".
    EXPECT_EQ(w.str(),
              R"({"id":9,"name":"x\ty","label":null,"total":18446744073709551615,"flag":false,"ids":[],"color":"blue",)"
              R"("inner":{"a":-3,"b":"q"}})");
}

TEST(RecordObjectForm, NestingAllowance) {
    // nest(n) gives n opening brackets followed by n closing ones; for example, nest(2) is "[[]]".
    auto nest = [](int n) {
        return std::string(static_cast<std::size_t>(n), '[') + std::string(static_cast<std::size_t>(n), ']');
    };
    // Unknown members are skipped at any depth; a known any-value member is limited.
    EXPECT_EQ(outcome<Anyish>("{\"v\":1,\"deep\":" + nest(300) + "}"), "ok");
    // The record counts as one level, so 126 lists make 127 levels and pass. 127 lists fail at the
    // 127th bracket: 5 characters of {"v": plus 127 gives column 132.
    EXPECT_EQ(outcome<Anyish>("{\"v\":" + nest(126) + "}"), "ok");
    EXPECT_EQ(outcome<Anyish>("{\"v\":" + nest(127) + "}"), "recursion limit exceeded at line 1 column 132");
    // Lists and records count as well: record 1, outer list 2, inner lists 3.
    EXPECT_EQ(outcome<Anyish>(R"({"v":1,"lists":[[1],[]]})"), "ok");
}

TEST(RecordArrayForm, ReadsLikeTheObjectForm) {
    // Array positions follow the table order: id, name, label, total, flag, ids, color, inner.
    auto a = read_record<Rec>(R"([1,"n",null,5,true,[2],"blue",{"a":1,"b":null}])");
    auto o = read_record<Rec>(
        R"({"id":1,"name":"n","label":null,"total":5,"flag":true,"ids":[2],"color":"blue","inner":{"a":1,"b":null}})");
    ASSERT_TRUE(a) << a.error().to_string();
    ASSERT_TRUE(o);
    Writer wa, wo;
    write_record(wa, *a);
    write_record(wo, *o);
    // The comparison is on written text, which covers every member at once.
    EXPECT_EQ(wa.str(), wo.str());

    // In "[1,2,false,4]", the default member c is given explicitly.
    auto g = read_record<Gappy>("[1,2,false,4]");
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->c);
    EXPECT_EQ(g->d, 4);

    // "[7]" ends before next, so next stays empty. "[7, 8]" fills it.
    auto t = read_record<Tail>("[7]");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->a, 7);
    EXPECT_FALSE(t->next);
    auto t2 = read_record<Tail>("[7, 8]");
    ASSERT_TRUE(t2);
    EXPECT_EQ(t2->next, 8u);
}

TEST(RecordArrayForm, Failures) {
    const Case cases[] = {
        // A default member passed over: the position is that of the required one.
        {R"([1,"n",null])", "invalid length 5, expected struct Rec with 8 elements at line 1 column 12"},
        {R"([1,"n",null,3, false])", "invalid length 5, expected struct Rec with 8 elements at line 1 column 21"},
        {R"([1,"n"])", "invalid length 2, expected struct Rec with 8 elements at line 1 column 7"},
        {R"([ ])", "invalid length 0, expected struct Rec with 8 elements at line 1 column 3"},
        {"[1,2]", "invalid length 3, expected struct Gappy with 4 elements at line 1 column 5"},
        {"[1]", "invalid length 1, expected struct Gappy with 4 elements at line 1 column 3"},
        {"[]", "invalid length 0, expected struct Tail with 2 elements at line 1 column 2"},
        {"[1,2,3]", "trailing characters at line 1 column 6"},
        {"[1,2 3]", "trailing characters at line 1 column 6"},
        {"[1,2,]", "trailing comma at line 1 column 6"},
        {"[1,2", "EOF while parsing a list at line 1 column 4"},
        {"[1,2,", "trailing characters at line 1 column 5"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[null]", "invalid type: null, expected i64 at line 1 column 5"},
        {"[1,null]", "ok"},
    };
    for (const auto& c : cases) {
        // Texts with a quote, and "[ ]", are read as Rec. The two listed short texts are read as
        // Gappy. All the others are read as Tail, which has two elements; this is why "[1,2,3]"
        // stops at its third element with trailing characters.
        std::string got = c.text.find('"') != std::string::npos || c.text == "[ ]" ? outcome<Rec>(c.text)
                          : c.text == "[1,2]" || c.text == "[1]"                   ? outcome<Gappy>(c.text)
                                                                                   : outcome<Tail>(c.text);
        EXPECT_EQ(got, c.expected) << c.text;
    }
    // With one element, the message uses the singular "element".
    EXPECT_EQ(outcome<One>("[]"), "invalid length 0, expected struct One with 1 element at line 1 column 2");
    EXPECT_EQ(outcome<One>("[null]"), "ok");
}

TEST(RecordWriting, OmitsOnlyWhatIsMarked) {
    Rec r;
    r.id = -4;
    // The name holds a quote, control byte 0x01 and a two-byte UTF-8 character. The first two are
    // escaped, the last is written unchanged.
    r.name = "q\"\x01\xC3\xA9";
    r.ids = {1, 2};
    r.color = Color::Green;
    Writer w;
    write_record(w, r);
    // "flag" is written as true, the struct's initialiser, because nothing was read into it.
    // "inner" is empty and is left out.
    EXPECT_EQ(w.str(), "{\"id\":-4,\"name\":\"q\\\"\\u0001\xC3\xA9\",\"label\":null,\"total\":0,\"flag\":true,"
                       "\"ids\":[1,2],\"color\":\"green\"}");
}

TEST(RecordHooks, MemberReaderAndWriterAndListsOfRecords) {
    // The list mixes Inner's object and array forms, and keys come in any order.
    auto h = read_record<Hooked>(R"({"units":3,"items":[{"a":1},[2,"b"],{"b":null,"a":3}]})");
    ASSERT_TRUE(h) << h.error().to_string();
    EXPECT_EQ(h->cents, 300);
    ASSERT_EQ(h->items.size(), 3u);
    EXPECT_EQ(h->items[1].b, "b");
    Writer w;
    write_record(w, *h);
    // Items are always written in object form, with an empty b written as null.
    EXPECT_EQ(w.str(), R"({"units":3,"items":[{"a":1,"b":null},{"a":2,"b":"b"},{"a":3,"b":null}]})");
    // The type's own messages still apply inside the hook, and positions are kept.
    EXPECT_EQ(outcome<Hooked>(R"({"units":"3"})"), "invalid type: string \"3\", expected i64 at line 1 column 12");
    // Column 20 is the closing brace of the empty second item, where the missing "a" is found.
    EXPECT_EQ(outcome<Hooked>(R"({"items":[{"a":1},{}]})"), "missing field `a` at line 1 column 20");
}

// Long lists are sized from the text still to be read: whether that guess is short (later
// elements are smaller), long (a long member follows) or right, every element is kept.
TEST(RecordLists, LongListsKeepEveryElementWhateverTheirSizes) {
    // items(n, b_length) builds n Inner objects; element i gets a "b" of b_length(i, n) x's.
    // Doubled braces in the format string are literal braces.
    auto items = [](std::size_t n, auto b_length) {
        std::string out = "[";
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0) out += ",";
            out += fmt::format(R"({{"a":{},"b":"{}"}})", i, std::string(b_length(i, n), 'x'));
        }
        return out + "]";
    };
    struct Case {
        const char* name;
        std::string text;
        std::size_t count;
    };
    // In "shrinking", b starts 300 long and falls toward 0; "growing" is the reverse. "long text
    // after" puts 4 << 20 = 4194304 y's after 3000 short elements.
    const Case cases[] = {
        {"uniform", R"({"items":)" + items(20000, [](std::size_t, std::size_t) { return 40; }) + R"(,"after":""})",
         20000},
        {"shrinking", R"({"items":)" + items(20000, [](std::size_t i, std::size_t n) { return 300 * (n - i) / n; }) +
                          R"(,"after":""})",
         20000},
        {"growing", R"({"items":)" + items(20000, [](std::size_t i, std::size_t n) { return 300 * i / n; }) +
                        R"(,"after":""})",
         20000},
        {"long text after", R"({"items":)" + items(3000, [](std::size_t, std::size_t) { return 20; }) + R"(,"after":")" +
                                std::string(4 << 20, 'y') + R"("})",
         3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = read_record<Listed>(c.text);
        ASSERT_TRUE(r) << r.error().to_string();
        ASSERT_EQ(r->items.size(), c.count);
        EXPECT_EQ(r->items.back().a, static_cast<std::int64_t>(c.count - 1));
        Writer w;
        write_record(w, *r);
        // The input is already in written form, so the output must match it byte for byte.
        // EXPECT_TRUE keeps gtest from printing the multi-megabyte texts on failure.
        EXPECT_TRUE(w.str() == c.text);  // every member of every element, in order
    }

    // A fault deep in a long list is reported where it stands.
    std::string text = R"({"items":[)";
    // Each element ends in a line feed, so element k begins on line k+1. The faulty 15001st
    // element's closing brace is at column 12.
    for (int i = 0; i < 15000; ++i) text += R"({"a":1,"b":"some text"},)" "\n";
    text += R"({"b":"no a"}]})";
    EXPECT_EQ(outcome<Listed>(text), "missing field `a` at line 15001 column 12");
}

}  // namespace
}  // namespace tyvo::json

namespace tyvo::json {
namespace {

using namespace testing_records;

// views_text holds for types with a string_view anywhere inside, including through vectors and
// optionals. It is false for owned strings and Value.
static_assert(views_text<Viewed> && views_text<NamedView> && views_text<std::vector<NamedView>>);
static_assert(views_text<std::optional<std::string_view>>);
static_assert(!views_text<Owned> && !views_text<Rec> && !views_text<Value> && !views_text<std::string>);
// Decoded<T> is Held<T> for types holding views, and T itself otherwise.
static_assert(std::is_same_v<Decoded<Viewed>, Held<Viewed>> && std::is_same_v<Decoded<Owned>, Owned>);

// Nothing makes a plain record out of a held one behind the writer's back: no conversion,
// no construction (a by-value parameter, a std::expected<T, E> made from one, a whole read
// result), no base to slice to or to bind a reference to, and no record lent by a
// temporary Held, which is gone when the statement ends.
template <class H>
concept LendsFromTemporary = requires(H h) { *std::move(h); } || requires(H h) { std::move(h).operator->(); } ||
                             requires(H h) { std::move(h).get(); } || requires(H h) { record_of(std::move(h)); };

static_assert(!std::is_convertible_v<const Held<Viewed>&, Viewed> && !std::is_convertible_v<Held<Viewed>, Viewed>);
static_assert(!std::is_constructible_v<Viewed, const Held<Viewed>&> && !std::is_constructible_v<Viewed, Held<Viewed>>);
static_assert(!std::is_assignable_v<Viewed&, const Held<Viewed>&>);
static_assert(!std::is_convertible_v<const Held<Viewed>&, std::expected<Viewed, ReadError>> &&
              !std::is_constructible_v<std::expected<Viewed, ReadError>, Held<Viewed>>);
// Not even the whole result of read_record can turn into an expected holding a plain Viewed.
static_assert(!std::is_constructible_v<std::expected<Viewed, ReadError>, decltype(read_record<Viewed>(""))>);
static_assert(!std::is_base_of_v<Viewed, Held<Viewed>> && !std::is_convertible_v<const Held<Viewed>&, const Viewed&>);
static_assert(!LendsFromTemporary<Held<Viewed>> && !LendsFromTemporary<const Held<Viewed>>);
// What a Held does give: its record by reference while it lives, and copies of itself.
static_assert(std::is_same_v<decltype(*std::declval<const Held<Viewed>&>()), const Viewed&> &&
              std::is_same_v<decltype(record_of(std::declval<const Held<Viewed>&>())), const Viewed&>);
static_assert(std::is_copy_constructible_v<Held<Viewed>> && std::is_copy_assignable_v<Held<Viewed>>);

// A record with views keeps its strings, escaped or not, after the text it was read from is
// gone, and so does a copy of it after the first is gone.
TEST(RecordViews, OutliveTheTextTheyWereReadFrom) {
    // The escapes, the surrogate pair and "\/" mean that the stored strings differ from the raw
    // text, so the views cannot simply point into it.
    const std::string written =
        R"({"id":7,"name":"plain","label":"tab\there \"q\"","tags":["a","b\\c","\u00e9\uD83D\uDE00"],)"
        R"("items":[{"key":"k1"},{"key":"k\n2","note":""}],"kind":"\/"})";
    // Wrapped in an optional so the held record can be dropped later in the test.
    std::optional<Held<Viewed>> kept;
    {
        std::string text = written;
        auto r = read_record<Viewed>(text);
        ASSERT_TRUE(r) << r.error().to_string();
        // The Held is copied out of the result while the text still exists.
        kept = *r;
        // The text is overwritten before it goes, so any view still pointing into it would show
        // z's.
        text.assign(text.size(), 'z');
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ((*kept)->id, 7);
    EXPECT_EQ((*kept)->name, "plain");
    EXPECT_EQ((*kept)->label, "tab\there \"q\"");
    EXPECT_EQ((*kept)->tags, (std::vector<std::string_view>{"a", "b\\c", "\xC3\xA9\xF0\x9F\x98\x80"}));
    ASSERT_EQ((*kept)->items.size(), 2u);
    EXPECT_EQ((*kept)->items[1].key, "k\n2");
    EXPECT_EQ((*kept)->items[1].note, "");
    EXPECT_EQ((*kept)->kind, "/");
    // The copy is taken and then the original is reset, so the copy must keep the strings alive by
    // itself.
    Held<Viewed> copy = *kept;
    kept.reset();
    Writer w;
    write_record(w, copy);
    auto owned = read_record<Owned>(written);
    ASSERT_TRUE(owned);
    Writer w_owned;
    write_record(w_owned, *owned);
    // The view-holding record writes exactly what an owned read of the same text writes.
    EXPECT_EQ(w.str(), w_owned.str());
    // The first 54 characters pin down how the label is re-escaped.
    EXPECT_EQ(w.str().substr(0, 54), R"({"id":7,"name":"plain","label":"tab\there \"q\"","tags)");

    // Defaults, and none for optional members left out.
    auto bare = read_record<Viewed>(R"({"id":1,"name":""})");
    ASSERT_TRUE(bare);
    EXPECT_EQ((*bare)->kind, "plain");
    EXPECT_FALSE((*bare)->label);
    EXPECT_TRUE((*bare)->tags.empty());
}

// Views change nothing of what a faulty text is told: the same messages at the same
// places, also after escaped line feeds, which are no line breaks of the text.
TEST(RecordViews, FailLikeOwnedStringsAtTheSamePlaces) {
    // Every case must fail for Owned, and Viewed must fail with the same text.
    const std::string cases[] = {
        "{\"id\":1,\"name\":\"a\\nb\",\"label\":\"c\\nd\",\n\"tags\":[\"x\",2]}",
        "{\"id\":1,\"name\":\"a\\nb\\n\\nc\" \"label\":null}",
        "{\"id\":1,\n\"name\":\"a\\\nb\"}",
        "{\"id\":1,\"name\":\"a\\qb\"}",
        "{\"id\":1,\"name\":\"\\uD800\\u0041\"}",
        "{\"id\":1,\"name\":\"abc",
        "{\"id\":1,\"name\":\"a\\",
        "{\"id\":1,\"name\":\"a\\n\tb\"}",
        "{\"id\":1,\"name\":null}",
        "{\"id\":1,\"name\":\"n\",\"label\":7}",
        "{\"id\":1,\"name\":\"n\",\"items\":[{\"key\":\"\\n\\n\"},{\"note\":\"x\"}]}",
        "{\"id\":1,\"name\":\"n\",\"items\":[[\"k\",\"\\t\",3]]}",
        "{\"id\":1,\"name\":\"n\",\"kind\":null}",
        "{\"name\":\"\\n\"}",
    };
    for (const auto& text : cases) {
        const std::string expected = outcome<Owned>(text);
        EXPECT_NE(expected, "ok") << text;
        EXPECT_EQ(outcome<Viewed>(text), expected) << text;
    }
    EXPECT_EQ(outcome<Viewed>(cases[0]), "invalid type: integer `2`, expected a string at line 2 column 13");
}

}  // namespace
}  // namespace tyvo::json
