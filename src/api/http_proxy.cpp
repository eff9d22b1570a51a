/*
 * Reads the proxy environment variables into ProxySettings and decides for each URL whether it
 * goes through the http proxy, the https proxy, or directly. proxy_for rules out loopback hosts
 * first, then picks a proxy by scheme, then checks the host against the NO_PROXY list.
 * no_proxy_matches lower-cases the host and tests each trimmed, comma-separated entry with
 * entry_matches. An entry is checked for its port first, then read as a CIDR block, a literal
 * address or a domain suffix. An IP host never matches a domain entry.
 */
#include "api/http_proxy.hpp"

#include "api/discovery.hpp"

#include <arpa/inet.h>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tyvo::http {
namespace {

// Empty values count as unset, so an exported but empty HTTPS_PROXY falls through to ALL_PROXY
// instead of turning the proxy off.
std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// The lower-case name is read only when the upper-case one is unset or empty.
std::optional<std::string> first_env(const char* upper, const char* lower) {
    if (auto v = env(upper)) return v;
    return env(lower);
}

// Only spaces and tabs are stripped, so a list written as "a.com, b.com" still matches b.com.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Lower-cases ASCII letters only, whatever the locale; every other byte passes through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// An address in network byte order: 4 bytes for IPv4, 16 for IPv6.
struct Address {
    std::array<unsigned char, 16> bytes{};
    // Stays 0 until parse_ip sets AF_INET or AF_INET6.
    int family = 0;
    // Bounds a CIDR prefix: 32 bits for IPv4, 128 for any other family.
    int bits() const { return family == AF_INET ? 32 : 128; }
};

// Strips one pair of brackets so a URL host like "[::1]" parses as IPv6. IPv4 is tried first. The
// buffer starts zeroed, so an IPv4 address leaves bytes 4 to 15 at zero, and the whole-array
// comparison in entry_matches depends on that.
std::optional<Address> parse_ip(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    std::string s(text);
    Address a;
    if (inet_pton(AF_INET, s.c_str(), a.bytes.data()) == 1) {
        a.family = AF_INET;
        return a;
    }
    if (inet_pton(AF_INET6, s.c_str(), a.bytes.data()) == 1) {
        a.family = AF_INET6;
        return a;
    }
    return std::nullopt;
}

// Compares the whole bytes of the prefix, then the leading bits of the partial byte. For example,
// prefix 20 compares bytes 0 and 1, then byte 2 under mask 0xF0. Prefix 0 compares nothing and
// matches any address of the same family.
bool in_network(const Address& addr, const Address& net, int prefix) {
    if (addr.family != net.family) return false;
    for (int i = 0; i < prefix / 8; ++i)
        if (addr.bytes[static_cast<std::size_t>(i)] != net.bytes[static_cast<std::size_t>(i)]) return false;
    if (int rest = prefix % 8; rest != 0) {
        auto mask = static_cast<unsigned char>(0xFF << (8 - rest));
        auto i = static_cast<std::size_t>(prefix / 8);
        if ((addr.bytes[i] & mask) != (net.bytes[i] & mask)) return false;
    }
    return true;
}

// Rejects empty text, signs, trailing characters and values above 65535. Port 0 is accepted.
std::optional<std::uint16_t> parse_port(std::string_view text) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty() || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// Expects a non-empty entry, because it reads name.front(), and a host that no_proxy_matches has
// already lower-cased.
bool entry_matches(std::string_view entry, std::string_view host, std::uint16_t port) {
    if (entry == "*") return true;
    // Split off an optional port.
    std::string_view name = entry;
    std::optional<std::uint16_t> entry_port;
    // A bracketed entry keeps its brackets in name. Any text after the closing bracket must be ':'
    // and a valid port, or the entry matches nothing.
    if (name.front() == '[') {
        std::size_t close = name.find(']');
        if (close == std::string_view::npos) return false;
        std::string_view after = name.substr(close + 1);
        name = name.substr(0, close + 1);
        if (!after.empty()) {
            if (after.front() != ':' || !(entry_port = parse_port(after.substr(1)))) return false;
        }
    } else if (std::size_t colon = name.find(':');
               colon != std::string_view::npos && name.find(':', colon + 1) == std::string_view::npos) {
        // A colon is read as a port separator only when it is the only one, so an unbracketed
        // "::1" stays whole. For example, "example.com:8080" yields the name "example.com" and
        // port 8080.
        if (!(entry_port = parse_port(name.substr(colon + 1)))) return false;
        name = name.substr(0, colon);
    }
    // An entry with a port covers only that port; an entry without one covers every port.
    if (entry_port && *entry_port != port) return false;
    // An entry such as ":80" has no name left and matches nothing.
    if (name.empty()) return false;

    std::optional<Address> host_ip = parse_ip(host);
    if (std::size_t slash = name.find('/'); slash != std::string_view::npos) {
        auto net = parse_ip(name.substr(0, slash));
        unsigned prefix = 0;
        std::string_view bits = name.substr(slash + 1);
        auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), prefix);
        if (!net || ec != std::errc() || end != bits.data() + bits.size() || bits.empty() ||
            prefix > static_cast<unsigned>(net->bits()))
            return false;
        // A domain host never falls inside a CIDR block.
        return host_ip && in_network(*host_ip, *net, static_cast<int>(prefix));
    }
    // A literal address must equal the host in family and in all 16 bytes.
    if (auto ip = parse_ip(name)) return host_ip && host_ip->family == ip->family && host_ip->bytes == ip->bytes;
    // From here the entry is a domain, which an IP host cannot match.
    if (host_ip) return false;

    std::string domain = lower(name);
    // "*.example.com" becomes ".example.com".
    if (domain.starts_with("*.")) domain.erase(0, 1);
    if (domain.starts_with('.')) {
        // ".example.com" matches example.com itself and any name ending in ".example.com".
        return host == std::string_view(domain).substr(1) || host.ends_with(domain);
    }
    // The match must fall on a label boundary: "example.com" covers api.example.com but not
    // badexample.com.
    return host == domain || (host.size() > domain.size() && host.ends_with(domain) &&
                              host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

ProxySettings proxy_settings_from_env() {
    ProxySettings settings;
    std::optional<std::string> all = first_env("ALL_PROXY", "all_proxy");
    if (env("REQUEST_METHOD")) settings.http = env("http_proxy");
    else settings.http = first_env("HTTP_PROXY", "http_proxy");
    if (!settings.http) settings.http = all;
    settings.https = first_env("HTTPS_PROXY", "https_proxy");
    if (!settings.https) settings.https = all;
    // A missing NO_PROXY becomes an empty list, which excludes nothing.
    settings.no_proxy = first_env("NO_PROXY", "no_proxy").value_or("");
    return settings;
}

// A URL without a host is never loopback.
bool is_loopback_host(const url::Url& url) {
    return url.host && api::is_loopback_host(url.host_kind, *url.host);
}

bool no_proxy_matches(std::string_view no_proxy, std::string_view host, std::uint16_t port) {
    std::string host_lower = lower(host);
    while (!no_proxy.empty()) {
        std::size_t comma = no_proxy.find(',');
        std::string_view entry = trim(no_proxy.substr(0, comma));
        no_proxy = comma == std::string_view::npos ? std::string_view() : no_proxy.substr(comma + 1);
        // Empty entries, such as those from ",," or a trailing comma, are skipped. The first entry
        // that matches decides.
        if (!entry.empty() && entry_matches(entry, host_lower, port)) return true;
    }
    return false;
}

std::optional<std::string> proxy_for(const ProxySettings& settings, const url::Url& url) {
    if (is_loopback_host(url)) return std::nullopt;
    // Every scheme other than https uses the http proxy.
    const std::optional<std::string>& proxy = url.scheme == "https" ? settings.https : settings.http;
    if (!proxy) return std::nullopt;
    // A URL with no known port is checked as port 0.
    if (no_proxy_matches(settings.no_proxy, url.hostname(), url.port_or_default().value_or(0))) return std::nullopt;
    return proxy;
}

}  // namespace tyvo::http
