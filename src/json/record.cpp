/*
 * Non-template helpers of the record engine: the key text the writer emits, the variant list used
 * in enumeration messages, and the scalar readers. Each scalar reader checks the byte at peek()
 * before calling the matching Reader scalar, so a wrong token fails as "invalid type" instead of a
 * syntax error.
 */
#include "json/record.hpp"

#include "base/json_string.hpp"

namespace tyvo::json {

// The key is quoted and followed by its colon, e.g. `id` gives `"id":`; read_object_form drops the
// colon to match keys without scanning.
std::string quoted_key(std::string_view name) {
    std::string key;
    json_string::append_quoted(key, name);
    key.push_back(':');
    return key;
}

// Three or more give "one of `a`, `b`, `c`"; an empty list gives just "one of ".
std::string list_variants(const std::vector<std::string_view>& wire) {
    if (wire.size() == 1) return fmt::format("`{}`", wire[0]);
    if (wire.size() == 2) return fmt::format("`{}` or `{}`", wire[0], wire[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (i > 0) out += ", ";
        out += fmt::format("`{}`", wire[i]);
    }
    return out;
}

namespace detail {

bool integer_type_error(Reader& r, const Number& n, std::string_view name) {
    return r.fail_here(fmt::format("invalid type: {}, expected {}", describe_number(n), name));
}

bool integer_value_error(Reader& r, const Number& n, std::string_view name) {
    return r.fail_here(fmt::format("invalid value: {}, expected {}", describe_number(n), name));
}

// `out` is set before the literal is checked, so it changes even when the literal then fails.
bool read_bool(Reader& r, bool& out) {
    int c = r.peek();
    if (c == 't') {
        out = true;
        return r.literal("true");
    }
    if (c == 'f') {
        out = false;
        return r.literal("false");
    }
    return r.invalid_type("a boolean");
}

bool read_string(Reader& r, std::string& out) {
    if (r.peek() != '"') return r.invalid_type("a string");
    return r.string(out);
}

bool read_text(Reader& r, std::string_view& out) {
    if (r.peek() != '"') return r.invalid_type("a string");
    return r.kept_string(out);
}

bool read_escaped_text(Reader& r, EscapedText& out) {
    if (r.peek() != '"') return r.invalid_type("a string");
    std::string_view raw;
    // `out` is replaced only when the raw string is read.
    if (!r.raw_string(raw)) return false;
    out = EscapedText(raw);
    return true;
}

bool unknown_variant(Reader& r, std::string_view found, const std::string& expected) {
    return r.fail_here(fmt::format("unknown variant `{}`, expected {}", found, expected));
}

}  // namespace detail
}  // namespace tyvo::json
