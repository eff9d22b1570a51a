#pragma once
// Checks shared by the record tests: read a reply text as record T, expect it to fail
// (and give the reader's message), or read and write it back.
#include <gtest/gtest.h>

#include <string>

#include "json/record.hpp"
#include "json/writer.hpp"

namespace tyvo::test {

// `value` as compact JSON.
template <class T>
std::string written(const T& value) {
    json::Writer w;
    json::write_record(w, value);
    return w.take();
}

// The message of a read that must fail.
template <class T>
std::string read_error(const std::string& text) {
    auto r = json::read_record<T>(text);
    EXPECT_FALSE(r.has_value()) << text;
    return r ? std::string() : r.error().message;
}

// `text` read as T and written back.
template <class T>
std::string round_trip(const std::string& text) {
    auto r = json::read_record<T>(text);
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().to_string());
    if (!r) return {};
    return written(*r);
}

}  // namespace tyvo::test
