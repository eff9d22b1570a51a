#pragma once
// Internals of the URL parser shared between its source files: percent-encode
// sets and the host parser. Not for use outside src/api/url*.cpp.
#include <expected>
#include <string>
#include <string_view>

#include "api/url.hpp"

namespace tyvo::url::detail {

enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo, Component, Form };

// True when the byte must be percent-encoded in the given set; every byte of a
// non-ASCII code point is.
bool in_encode_set(unsigned char c, EncodeSet set);

// Appends `c`, percent-encoded with upper-case hex when it is in `set`.
void append_encoded(std::string& out, unsigned char c, EncodeSet set);

struct Host {
    std::string text;  // serialised: "example.com", "10.0.0.1", "[::1]", "" ...
    HostKind kind = HostKind::Empty;
};

// The host parser; `not_special` selects opaque hosts for non-special schemes.
std::expected<Host, UrlError> parse_host(std::string_view input, bool not_special);

}  // namespace tyvo::url::detail
