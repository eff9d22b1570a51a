#pragma once
// Which proxy, if any, carries a request: the usual proxy environment variables, the
// NO_PROXY exclusions, and never a proxy for a loopback host.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/url.hpp"

namespace tyvo::http {

struct ProxySettings {
    std::optional<std::string> http;   // proxy for http URLs
    std::optional<std::string> https;  // proxy for https URLs
    std::string no_proxy;              // comma-separated exclusions
};

// ALL_PROXY/all_proxy for both schemes, overridden by HTTP_PROXY/http_proxy and
// HTTPS_PROXY/https_proxy; upper case wins over lower case. HTTP_PROXY is ignored when
// REQUEST_METHOD is set (in a CGI program it may come from a request's Proxy header).
// Empty values count as unset.
ProxySettings proxy_settings_from_env();

// localhost, 127.0.0.0/8 and ::1. A proxy would reach its own loopback instead, and would
// see the bearer token.
bool is_loopback_host(const url::Url& url);

// Whether an entry of the exclusion list covers `host` (a URL's host: a lower-case domain,
// dotted IPv4, or bracketed IPv6) at `port`. Entries: "*"; a domain, covering its
// subdomains too (a leading "." or "*." means the same); an IP address or a CIDR block;
// each optionally with ":port" (IPv6 in brackets then).
bool no_proxy_matches(std::string_view no_proxy, std::string_view host, std::uint16_t port);

// The proxy URL text for `url`, or nullopt to connect directly.
std::optional<std::string> proxy_for(const ProxySettings& settings, const url::Url& url);

}  // namespace tyvo::http
