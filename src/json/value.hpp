#pragma once
// Any JSON value. Objects keep their members in insertion order.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tyvo::json {

struct Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
using Object = std::vector<Member>;

struct Null {
    friend bool operator==(Null, Null) { return true; }
};

struct Value {
    // Integers that fit int64 are Int, larger positive ones UInt; -0 and anything
    // beyond 64 bits, or with a fraction or exponent, is Double.
    std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object> data;

    Value() = default;
    Value(Null n) : data(n) {}
    Value(bool b) : data(b) {}
    Value(std::int64_t i) : data(i) {}
    Value(std::uint64_t u) : data(u) {}
    Value(double d) : data(d) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Object o) : data(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<Null>(data); }
    template <class T> bool is() const { return std::holds_alternative<T>(data); }
    template <class T> const T& get() const { return std::get<T>(data); }
    template <class T> T& get() { return std::get<T>(data); }

    friend bool operator==(const Value&, const Value&) = default;
};

}  // namespace tyvo::json
