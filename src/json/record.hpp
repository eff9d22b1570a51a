#pragma once
// JSON records described once by a member table, read and written by one engine.
//
// Describe a record next to its struct, in the struct's own namespace:
//
//     struct ApiThing {
//         std::int64_t id = 0;
//         std::optional<std::string> label;
//         std::uint64_t total = 0;
//         bool clamped = false;
//         std::optional<std::int64_t> parent_id;
//         ThingKind kind = ThingKind::Small;
//     };
//
//     inline auto json_table(std::type_identity<ApiThing>) {
//         return json::record("ApiThing",                            // name used in messages
//             json::member("id", &ApiThing::id).alias("thingId"),    // required; second key
//             json::optional("label", &ApiThing::label),             // absent or null = none
//             json::with_default("total", &ApiThing::total).count(), // 0 when absent; "usize"
//             json::with_default("clamped", &ApiThing::clamped, false),
//             json::optional("parentId", &ApiThing::parent_id).omit_when_empty(),
//             json::member("kind", &ApiThing::kind));
//     }
//
//     // Enumerations: the enum's values in the order of their wire values.
//     inline auto json_enum(std::type_identity<ThingKind>) {
//         return json::enumeration<ThingKind>({"small", "large"});  // .or_else(ThingKind::Other, "other")
//     }
//
//     std::expected<ApiThing, json::ReadError> t = json::read_record<ApiThing>(text);
//     json::Writer w;  json::write_record(w, *t);
//     bool ok = json::read_value(reader, thing);   // at a reader's position, e.g. as `data`
//
// Records are read from an object or from an array of the member values in table order;
// a short array takes the defaults of `with_default` members, and of optional members
// marked .none_when_array_ends(). omit_when_empty() leaves a none or empty member out of
// the output; otherwise none is written as null.
//
// Member types: bool, the integer types, std::string, std::string_view (see below),
// json::Value (any JSON value),
// std::vector<X>, std::optional<X>, described records and enumerations, and any
// type with out-of-line hooks found by argument-dependent lookup:
//     bool json_read(json::Reader&, T&);        void json_write(json::Writer&, const T&);
// (a hook may use json::read_fields / json::write_fields with a table of its own).
// A single member can also be given its own reader or writer, any callable:
//     .read_with([&](json::Reader&, M&) -> bool {...}), .write_with([](json::Writer&, const M&) {...})
//
// A std::string_view member points into the text read, or, for a string with escapes,
// into the arena of the reader's options (json/text_store.hpp): no allocation per string.
// A json::EscapedText member (json/escaped_text.hpp) stays as written, escapes and all,
// for a long text that is only passed on: it is unescaped while it is written.
// A record with such members (views_text<T>) is read as json::Held<T>, which keeps the
// text and the arena alive with it and lends the record out as `const T&` (`*held`,
// `held->name`); read_record does so with a copy of the text. A type
// with its own json_read hook that keeps views says so by argument-dependent lookup:
//     constexpr bool json_views_text(std::type_identity<T>) { return true; }
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <expected>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/memory.hpp"
#include "json/escaped_text.hpp"
#include "json/reader.hpp"
#include "json/text_store.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace tyvo::json {

// --- Member table ---------------------------------------------------------------

enum class Presence : std::uint8_t {
    Required,  // must appear; null refused
    Optional,  // absent or null give none
    Default,   // absent gives the default; null refused
};

struct NoHook {};

template <class Rec, class M, class ReadHook = NoHook, class WriteHook = NoHook>
struct Field {
    using record_type = Rec;
    using member_type = M;

    std::string_view name;
    M Rec::*ptr = nullptr;
    Presence presence = Presence::Required;
    std::string_view alias_name;
    bool omit_empty = false;         // left out of the output when none or empty
    bool as_count = false;           // unsigned 64-bit count: "usize" in messages
    bool none_at_array_end = false;  // optional member that a short array form may leave out
    std::optional<M> default_value;
    ReadHook read_hook{};    // bool(Reader&, M&), in place of the type's reader
    WriteHook write_hook{};  // void(Writer&, const M&), in place of the type's writer

    // A second key under which the member is also accepted (messages use `name`).
    Field alias(std::string_view key) const { return with([&](Field& f) { f.alias_name = key; }); }
    Field count() const { return with([](Field& f) { f.as_count = true; }); }
    Field omit_when_empty() const { return with([](Field& f) { f.omit_empty = true; }); }
    Field none_when_array_ends() const { return with([](Field& f) { f.none_at_array_end = true; }); }

    template <class Fn>
    Field<Rec, M, Fn, WriteHook> read_with(Fn fn) const {
        return {name, ptr, presence, alias_name, omit_empty, as_count, none_at_array_end, default_value,
                std::move(fn), write_hook};
    }
    template <class Fn>
    Field<Rec, M, ReadHook, Fn> write_with(Fn fn) const {
        return {name, ptr, presence, alias_name, omit_empty, as_count, none_at_array_end, default_value,
                read_hook, std::move(fn)};
    }

private:
    template <class F>
    Field with(F change) const {
        Field f = *this;
        change(f);
        return f;
    }
};

template <class Rec, class M>
Field<Rec, M> member(std::string_view name, M Rec::*ptr) {
    Field<Rec, M> f;
    f.name = name;
    f.ptr = ptr;
    return f;
}

template <class Rec, class X>
Field<Rec, std::optional<X>> optional(std::string_view name, std::optional<X> Rec::*ptr) {
    auto f = member(name, ptr);
    f.presence = Presence::Optional;
    return f;
}

template <class Rec, class M>
Field<Rec, M> with_default(std::string_view name, M Rec::*ptr, std::type_identity_t<M> value = M{}) {
    auto f = member(name, ptr);
    f.presence = Presence::Default;
    f.default_value = std::move(value);
    return f;
}

template <class Rec, class... Fs>
struct Table {
    static constexpr std::size_t size = sizeof...(Fs);
    static_assert(size <= 64, "a record has at most 64 members");

    std::string_view name;
    std::tuple<Fs...> fields;
    std::string expecting;        // "struct {name}"
    std::string expecting_array;  // "struct {name} with {n} elements"
    std::array<std::string_view, size> names{};
    std::array<std::string_view, size> aliases{};
    std::array<std::string, size> keys{};  // each name quoted, with its colon, as written

    // Index of the member that `key` names, by name or alias; -1 for none. Replies
    // usually list members in declaration order, so `hint` (the member expected next)
    // is tried first.
    int find(std::string_view key, std::size_t hint = 0) const {
        if (hint < size && same(names[hint], key)) return static_cast<int>(hint);
        for (std::size_t i = 0; i < size; ++i)
            if (same(names[i], key)) return static_cast<int>(i);
        for (std::size_t i = 0; i < size; ++i)
            if (!aliases[i].empty() && same(aliases[i], key)) return static_cast<int>(i);
        return -1;
    }

private:
    static bool same(std::string_view a, std::string_view b) {
        return a.size() == b.size() && (a.empty() || (a[0] == b[0] && std::memcmp(a.data(), b.data(), a.size()) == 0));
    }
};

// `"name":` as the writer writes it.
std::string quoted_key(std::string_view name);

template <class F, class... Fs>
auto record(std::string_view name, F first, Fs... rest) {
    using Rec = typename F::record_type;
    static_assert((std::is_same_v<Rec, typename Fs::record_type> && ...), "members of one record");
    Table<Rec, F, Fs...> t{name, std::tuple<F, Fs...>(std::move(first), std::move(rest)...), {}, {}};
    t.expecting = fmt::format("struct {}", name);
    t.expecting_array =
        fmt::format("struct {} with {} element{}", name, t.size, t.size == 1 ? "" : "s");
    std::apply(
        [&](const auto&... f) {
            std::size_t i = 0;
            ((t.names[i] = f.name, t.aliases[i] = f.alias_name, t.keys[i] = quoted_key(f.name), ++i), ...);
        },
        t.fields);
    return t;
}

// --- Enumerations -------------------------------------------------------------------

template <class E>
struct Enumeration {
    std::vector<std::string_view> wire;  // wire[i] is static_cast<E>(i)
    std::optional<E> catch_all;
    std::string_view catch_all_wire;
    std::string expected;  // "`a` or `b`", "one of `a`, `b`, `c`"

    // Every other string reads as `value`, which is written as `written_as`.
    Enumeration or_else(E value, std::string_view written_as) const {
        Enumeration e = *this;
        e.catch_all = value;
        e.catch_all_wire = written_as;
        return e;
    }

    std::optional<E> match(std::string_view s) const {
        for (std::size_t i = 0; i < wire.size(); ++i)
            if (wire[i] == s) return static_cast<E>(i);
        return catch_all;
    }

    std::string_view wire_of(E v) const {
        auto i = static_cast<std::size_t>(v);
        return i < wire.size() ? wire[i] : catch_all_wire;
    }
};

std::string list_variants(const std::vector<std::string_view>& wire);

template <class E, class Range>
Enumeration<E> enumeration(const Range& wire) {
    Enumeration<E> e;
    e.wire.assign(std::begin(wire), std::end(wire));
    e.expected = list_variants(e.wire);
    return e;
}

template <class E>
Enumeration<E> enumeration(std::initializer_list<std::string_view> wire) {
    return enumeration<E, std::initializer_list<std::string_view>>(wire);
}

// --- Finding descriptions ------------------------------------------------------------

template <class T>
concept HasTable = requires { json_table(std::type_identity<T>{}); };

template <class T>
concept HasEnum = std::is_enum_v<T> && requires { json_enum(std::type_identity<T>{}); };

template <class T>
concept HasReadHook = requires(Reader& r, T& t) {
    { json_read(r, t) } -> std::same_as<bool>;
};

template <class T>
concept HasWriteHook = requires(Writer& w, const T& t) { json_write(w, t); };

template <class T>
const auto& table_of() {
    static const auto table = json_table(std::type_identity<T>{});
    return table;
}

template <class E>
const auto& enum_of() {
    static const auto en = json_enum(std::type_identity<E>{});
    return en;
}

template <HasEnum E>
std::string_view enum_wire(E v) {
    return enum_of<E>().wire_of(v);
}

template <HasEnum E>
std::optional<E> enum_from_wire(std::string_view s) {
    return enum_of<E>().match(s);
}

// --- Records with views ---------------------------------------------------------------

namespace detail {
template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

template <class T>
constexpr bool views_text();

template <class Tbl>
struct table_views_text : std::false_type {};
template <class Rec, class... Fs>
struct table_views_text<Table<Rec, Fs...>>
    : std::bool_constant<(views_text<typename Fs::member_type>() || ...)> {};

template <class T>
concept DeclaresViews = requires { json_views_text(std::type_identity<T>{}); };

template <class T>
constexpr bool views_text() {
    if constexpr (std::is_same_v<T, std::string_view> || std::is_same_v<T, EscapedText>) return true;
    else if constexpr (DeclaresViews<T>) return json_views_text(std::type_identity<T>{});
    else if constexpr (is_vector<T>::value || is_optional<T>::value) return views_text<typename T::value_type>();
    else if constexpr (HasTable<T>)
        return table_views_text<std::remove_cvref_t<decltype(json_table(std::type_identity<T>{}))>>::value;
    else return false;
}
}  // namespace detail

// True when a T read from a text points into it (a string_view member, at any depth).
template <class T>
inline constexpr bool views_text = detail::views_text<T>();

// A record together with the text (and the arena of unescaped strings) its views point
// into; copies share the text. The record is lent out as `const T&`, and never by a
// temporary Held, whose text goes when the statement ends. Nothing turns a Held into a
// plain T (a T parameter, a std::expected<T, E>, a slice to a base): a T pointing into the
// text comes only from copying `*held` on purpose. That copy stays allowed, for a record
// edited while its Held lives; a view copied out of a member could not be stopped anyway.
template <class T>
class Held {
    static_assert(std::is_class_v<T>);

public:
    Held(T record, std::shared_ptr<const TextStore> text) : record_(std::move(record)), text_(std::move(text)) {}

    const T& get() const& { return record_; }
    const T& operator*() const& { return record_; }
    const T* operator->() const& { return &record_; }
    const T& get() const&& = delete;
    const T& operator*() const&& = delete;
    const T* operator->() const&& = delete;

private:
    T record_;
    std::shared_ptr<const TextStore> text_;
};

// The record of a decoded reply, held or not: what a handler reads. Not from a temporary.
template <class T>
const T& record_of(const T& record) {
    return record;
}
template <class T>
const T& record_of(const Held<T>& held) {
    return *held;
}
template <class T>
void record_of(const T&&) = delete;

namespace detail {
template <class T>
struct held_record : std::type_identity<void> {};
template <class T>
struct held_record<Held<T>> : std::type_identity<T> {};
}  // namespace detail

// What reading a T from a text gives: T itself, or T held with its text.
template <class T>
using Decoded = std::conditional_t<views_text<T>, Held<T>, T>;

// --- Reading ------------------------------------------------------------------------

struct Hints {
    bool count = false;  // name unsigned 64-bit values "usize"
};

template <class T>
bool read_value(Reader& r, T& out, Hints hints = {});

namespace detail {

template <class>
inline constexpr bool always_false = false;

template <class I>
constexpr std::string_view integer_name(bool count) {
    if constexpr (std::is_signed_v<I>) {
        if constexpr (sizeof(I) == 8) return "i64";
        else if constexpr (sizeof(I) == 4) return "i32";
        else if constexpr (sizeof(I) == 2) return "i16";
        else return "i8";
    } else {
        if constexpr (sizeof(I) == 8) return count ? "usize" : "u64";
        else if constexpr (sizeof(I) == 4) return "u32";
        else if constexpr (sizeof(I) == 2) return "u16";
        else return "u8";
    }
}

bool integer_type_error(Reader& r, const Number& n, std::string_view name);   // float found
bool integer_value_error(Reader& r, const Number& n, std::string_view name);  // out of range
bool read_bool(Reader& r, bool& out);
bool read_string(Reader& r, std::string& out);
bool read_text(Reader& r, std::string_view& out);
bool read_escaped_text(Reader& r, EscapedText& out);
bool unknown_variant(Reader& r, std::string_view found, const std::string& expected);

template <class I>
bool read_integer(Reader& r, I& out, std::string_view name) {
    int c = r.peek();
    if (c != '-' && (c < '0' || c > '9')) return r.invalid_type(name);
    Number n;
    if (!r.number(n)) return false;
    switch (n.kind) {
    case Number::Kind::Unsigned:
        if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
            out = static_cast<I>(n.u);
            return true;
        }
        break;
    case Number::Kind::Signed:
        if constexpr (std::is_signed_v<I>) {
            if (n.i >= static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
                out = static_cast<I>(n.i);
                return true;
            }
        }
        break;
    case Number::Kind::Float: return integer_type_error(r, n, name);
    }
    return integer_value_error(r, n, name);
}

// Room for a full list before it grows. A long list (a reply of many records) is sized
// from the text still to be read at the average length of its elements so far, instead
// of doubling: every doubling moves the whole list into fresh memory and holds the old
// and the new copy at once. The guess is at most 64 times the elements read so far (a
// short list may be followed by a long text), and room never filled is never touched.
template <class T>
void grow_list(const Reader& r, std::vector<T>& out, std::size_t list_start) {
    constexpr std::size_t kSmall = 64 * 1024;  // below this, doubling costs nothing worth saving
    const std::size_t n = out.size();
    if (n * sizeof(T) < kSmall) return;  // emplace_back doubles
    const std::size_t used = r.offset() - list_start;
    const std::size_t rest = r.size() - r.offset();
    if (used == 0) return;
    // n elements took `used` bytes; a sixteenth more for elements that run shorter.
    std::size_t guess = n + static_cast<std::size_t>(static_cast<double>(rest) * static_cast<double>(n) /
                                                     static_cast<double>(used));
    guess += guess / 16;
    out.reserve(std::clamp(guess, 2 * n, 64 * n));
    advise_huge_pages(out.data(), out.capacity() * sizeof(T));
}

template <class T>
bool read_list(Reader& r, std::vector<T>& out, Hints hints) {
    if (r.peek() != '[') return r.invalid_type("a sequence");
    if (!r.enter()) return false;
    r.bump();
    out.clear();
    const std::size_t start = r.offset();
    bool first = true;
    for (;;) {
        int e = r.next_element(first);
        if (e < 0) return false;
        if (e == 0) break;
        if (out.size() == out.capacity()) grow_list(r, out, start);
        out.emplace_back();
        if (!read_value(r, out.back(), hints)) return false;
    }
    r.bump();
    r.leave();
    return true;
}

template <class E>
bool read_enum(Reader& r, E& out) {
    const auto& en = enum_of<E>();
    auto match = [&](std::string_view s) {
        if (auto v = en.match(s)) {
            out = *v;
            return true;
        }
        return unknown_variant(r, s, en.expected);
    };
    int c = r.peek();
    if (c == '"') {
        std::string_view s;
        return r.string(s) && match(s);
    }
    if (c != '{') return r.fail_peek(c == -1 ? "EOF while parsing a value" : "expected value");
    // {"variant": null}
    if (!r.enter()) return false;
    r.bump();
    int k = r.peek();
    if (k == '"') {
        std::string_view s;
        if (!r.string(s) || !match(s)) return false;
    } else if (k == '}') {
        return r.fail_peek("expected value");
    } else if (k == -1) {
        return r.fail_peek("EOF while parsing a value");
    } else {
        return r.invalid_type("variant identifier");
    }
    if (!r.colon()) return false;
    if (r.peek() != 'n') return r.invalid_type("unit");
    if (!r.literal("null")) return false;
    int e = r.peek();
    if (e == '}') {
        r.bump();
        r.leave();
        return true;
    }
    return r.fail_peek(e == -1 ? "EOF while parsing an object" : "expected value");
}

template <class Rec, class M, class RH, class WH>
bool read_field(Reader& r, Rec& rec, const Field<Rec, M, RH, WH>& f) {
    M& m = rec.*(f.ptr);
    if constexpr (std::is_same_v<RH, NoHook>)
        return read_value(r, m, Hints{f.as_count});
    else
        return f.read_hook(r, m);
}

template <class Rec, class M, class RH, class WH>
bool settle_missing(Reader& r, Rec& rec, const Field<Rec, M, RH, WH>& f) {
    switch (f.presence) {
    case Presence::Required: return r.fail_here(fmt::format("missing field `{}`", f.name));
    case Presence::Optional: rec.*(f.ptr) = M{}; return true;
    case Presence::Default: rec.*(f.ptr) = *f.default_value; return true;
    }
    return true;
}

template <class Rec, class M, class RH, class WH>
bool read_array_field(Reader& r, Rec& rec, const Field<Rec, M, RH, WH>& f, std::size_t index, bool& first,
                      bool& ended, const std::string& expecting_array) {
    if (!ended) {
        int e = r.next_element(first);
        if (e < 0) return false;
        ended = e == 0;
    }
    if (!ended) return read_field(r, rec, f);
    if (f.presence == Presence::Default) {
        rec.*(f.ptr) = *f.default_value;
        return true;
    }
    if (f.presence == Presence::Optional && f.none_at_array_end) {
        rec.*(f.ptr) = M{};
        return true;
    }
    r.bump();  // the closing ']'
    return r.fail_here(fmt::format("invalid length {}, expected {}", index, expecting_array));
}

template <class Rec, class Tbl, std::size_t... I>
bool read_member_at(Reader& r, Rec& rec, const Tbl& t, int index, std::index_sequence<I...>) {
    bool ok = false;
    (void)((index == static_cast<int>(I) && (ok = read_field(r, rec, std::get<I>(t.fields)), true)) || ...);
    return ok;
}

template <class Rec, class Tbl, std::size_t... I>
bool read_object_form(Reader& r, Rec& rec, const Tbl& t, std::index_sequence<I...> seq) {
    if (!r.enter()) return false;
    r.bump();
    std::uint64_t seen = 0;
    std::size_t next = 0;
    bool first = true;
    std::string_view key;
    for (;;) {
        // Replies usually list members in table order: the next one is tried as written.
        const std::string_view expected =
            next < t.size ? std::string_view(t.keys[next]).substr(0, t.keys[next].size() - 1) : std::string_view{};
        int k = r.next_key(first, key, expected);
        if (k < 0) return false;
        if (k == 0) break;
        int index = k == 2 ? static_cast<int>(next) : t.find(key, next);
        if (index < 0) {
            if (!r.colon() || !r.skip_value()) return false;
            continue;
        }
        std::uint64_t bit = std::uint64_t{1} << index;
        if (seen & bit) return r.fail_here(fmt::format("duplicate field `{}`", t.names[index]));
        seen |= bit;
        next = static_cast<std::size_t>(index) + 1;
        if (!r.colon() || !read_member_at(r, rec, t, index, seq)) return false;
    }
    r.bump();  // '}'
    r.leave();
    return ((((seen >> I) & 1) != 0 || settle_missing(r, rec, std::get<I>(t.fields))) && ...);
}

template <class Rec, class Tbl, std::size_t... I>
bool read_array_form(Reader& r, Rec& rec, const Tbl& t, std::index_sequence<I...>) {
    if (!r.enter()) return false;
    r.bump();
    bool first = true;
    bool ended = false;
    if (!(read_array_field(r, rec, std::get<I>(t.fields), I, first, ended, t.expecting_array) && ...))
        return false;
    if (ended) {
        r.bump();
    } else if (!r.end_record_array()) {
        return false;
    }
    r.leave();
    return true;
}

}  // namespace detail

// Reads a record described by `table` at the reader's position, in object or array form.
template <class Rec, class... Fs>
bool read_fields(Reader& r, Rec& out, const Table<Rec, Fs...>& table) {
    int c = r.peek();
    if (c == '{') return detail::read_object_form(r, out, table, std::index_sequence_for<Fs...>{});
    if (c == '[') return detail::read_array_form(r, out, table, std::index_sequence_for<Fs...>{});
    return r.invalid_type(table.expecting);
}

template <class T>
bool read_value(Reader& r, T& out, Hints hints) {
    if constexpr (HasReadHook<T>) {
        return json_read(r, out);
    } else if constexpr (std::is_same_v<T, bool>) {
        return detail::read_bool(r, out);
    } else if constexpr (std::is_integral_v<T>) {
        return detail::read_integer(r, out, detail::integer_name<T>(hints.count));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return detail::read_string(r, out);
    } else if constexpr (std::is_same_v<T, std::string_view>) {
        return detail::read_text(r, out);
    } else if constexpr (std::is_same_v<T, EscapedText>) {
        return detail::read_escaped_text(r, out);
    } else if constexpr (std::is_same_v<T, Value>) {
        return r.any(out);
    } else if constexpr (detail::is_vector<T>::value) {
        return detail::read_list(r, out, hints);
    } else if constexpr (detail::is_optional<T>::value) {
        if (r.peek() == 'n') {
            out.reset();
            return r.literal("null");
        }
        return read_value(r, out.emplace(), hints);
    } else if constexpr (HasEnum<T>) {
        return detail::read_enum(r, out);
    } else if constexpr (HasTable<T>) {
        return read_fields(r, out, table_of<T>());
    } else {
        static_assert(detail::always_false<T>, "no JSON description for this type");
    }
}

// Reads a whole text holding one value of type T (usually a record). A T with views
// comes held with a copy of the text.
template <class T>
std::expected<Decoded<T>, ReadError> read_record(std::string_view text, ReadOptions options = {}) {
    if constexpr (views_text<T>) {
        auto store = std::make_shared<TextStore>(std::string(text));
        options.arena = &store->arena();
        Reader r(store->text(), options);
        T out{};
        if (!read_value(r, out) || !r.finish()) return std::unexpected(r.error());
        return Held<T>(std::move(out), std::move(store));
    } else {
        Reader r(text, options);
        T out{};
        if (!read_value(r, out) || !r.finish()) return std::unexpected(r.error());
        return out;
    }
}

// --- Writing ------------------------------------------------------------------------

template <class T>
void write_value(Writer& w, const T& v);

namespace detail {

template <class M>
bool is_empty(const M& m) {
    if constexpr (is_optional<M>::value) return !m.has_value();
    else if constexpr (is_vector<M>::value || std::is_same_v<M, std::string> || std::is_same_v<M, std::string_view> ||
                       std::is_same_v<M, EscapedText>)
        return m.empty();
    else if constexpr (std::is_same_v<M, Value>) return m.is_null();
    else return false;
}

template <class Rec, class M, class RH, class WH>
void write_field(Writer& w, const Rec& rec, const Field<Rec, M, RH, WH>& f, std::string_view key) {
    const M& m = rec.*(f.ptr);
    if (f.omit_empty && is_empty(m)) return;
    w.quoted_key(key);
    if constexpr (std::is_same_v<WH, NoHook>)
        write_value(w, m);
    else
        f.write_hook(w, m);
}

}  // namespace detail

// Writes a record described by `table` as a compact object, members in table order.
template <class Rec, class... Fs>
void write_fields(Writer& w, const Rec& rec, const Table<Rec, Fs...>& table) {
    w.begin_object();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (detail::write_field(w, rec, std::get<I>(table.fields), table.keys[I]), ...);
    }(std::index_sequence_for<Fs...>{});
    w.end_object();
}

template <class T>
void write_value(Writer& w, const T& v) {
    if constexpr (!std::is_void_v<typename detail::held_record<T>::type>) {
        write_value(w, *v);
    } else if constexpr (HasWriteHook<T>) {
        json_write(w, v);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.boolean(v);
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        w.integer(v);
    } else if constexpr (std::is_integral_v<T>) {
        w.unsigned_integer(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        w.floating(v);
    } else if constexpr (std::is_convertible_v<const T&, std::string_view> || std::is_same_v<T, EscapedText>) {
        w.string(v);
    } else if constexpr (std::is_same_v<T, Value>) {
        w.value(v);
    } else if constexpr (detail::is_vector<T>::value) {
        w.begin_array();
        for (const auto& e : v) write_value(w, e);
        w.end_array();
    } else if constexpr (detail::is_optional<T>::value) {
        if (v)
            write_value(w, *v);
        else
            w.null();
    } else if constexpr (HasEnum<T>) {
        w.string(enum_wire(v));
    } else if constexpr (HasTable<T>) {
        write_fields(w, v, table_of<T>());
    } else {
        static_assert(detail::always_false<T>, "no JSON description for this type");
    }
}

// Appends a record (or any described value) as compact JSON.
template <class T>
void write_record(Writer& w, const T& v) {
    write_value(w, v);
}

}  // namespace tyvo::json
