#pragma once
// A WHATWG URL Standard parser: special schemes, hosts (domain, IPv4, IPv6),
// default ports, path normalisation, percent-encode sets, relative resolution.
// Input is taken as UTF-8 bytes; bytes that are not UTF-8 are percent-encoded
// as they are in paths, queries and fragments, and make a domain host fail.
// Domains get a compact IDNA mapping (common case folding, full-width forms,
// ignored and disallowed code points) and Punycode, without NFC normalisation.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tyvo::url {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

struct Url {
    std::string scheme;                 // without ":"
    std::string username;               // percent-encoded as serialised
    std::string password;
    std::optional<std::string> host;    // serialised host: "example.com", "127.0.0.1", "[::1]"
    HostKind host_kind = HostKind::Empty;
    std::optional<std::uint16_t> port;  // absent when none or the scheme's default (0 is a port)
    std::vector<std::string> path;      // segments: "/api/" is {"api", ""}; an opaque path is one element
    bool opaque_path = false;
    std::optional<std::string> query;     // without "?"
    std::optional<std::string> fragment;  // without "#"

    bool is_special() const;
    std::string href() const;      // full serialisation
    std::string protocol() const;  // "http:"
    std::string hostname() const;  // host or ""
    std::string port_text() const; // "" or the port
    std::string pathname() const;
    std::string search() const;    // "" or "?query"
    std::string hash() const;      // "" or "#fragment"
    std::string origin() const;    // "null" for opaque origins
    std::optional<std::uint16_t> port_or_default() const;
};

struct UrlError {
    std::string message;  // a short description of the first validation failure
};

// Parses `input`, relative to `base` when given (the basic URL parser with no state override).
std::expected<Url, UrlError> parse(std::string_view input, const Url* base = nullptr);

// application/x-www-form-urlencoded serialisation of name/value pairs, in order.
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace tyvo::url
