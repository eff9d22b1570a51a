#pragma once
// Blocking HTTP/1.1 client over Boost.Beast with real time limits, proxies from the
// environment, redirects and TLS for https. The network I/O runs on the calling thread;
// every wait is bounded by the limits below.
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tyvo::http {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method;                // "GET", "POST", ...
    std::string url;                   // absolute URL
    std::vector<Header> headers;       // sent in this order
    std::optional<std::string> body;   // sent only when present
    // Replaces the client's head and body windows for this request only: one limit for the
    // whole exchange, from sending until the body is read.
    std::optional<std::chrono::milliseconds> timeout;
};

struct Response {
    unsigned status = 0;
    std::vector<Header> headers;  // as received, in order
    std::string body;             // decoded to UTF-8 from the content type's charset
};

// Where the exchange failed:
// Connect: the connection (TCP, proxy tunnel, TLS) could not be established, the connect
//          limit included.
// Timeout: the time limit ran out after the connection was made, before the reply head.
// Send:    the request was under way and failed before the reply head arrived (closed or
//          reset connection, a reply that is not HTTP).
// Body:    receiving the reply body failed (its time limit included).
// Other:   the request could not be built (bad URL, method or header value) or a redirect
//          could not be followed.
enum class FailureKind { Connect, Timeout, Send, Body, Other };

struct Failure {
    FailureKind kind = FailureKind::Other;
    // One line: a phrase for the kind of failure, then " for url (<url>)" where it concerns
    // one, e.g. "error sending request for url (http://127.0.0.1:9/api/version)".
    std::string description;
    // True when a time limit ended the exchange, whatever the kind (a Connect failure that
    // ran out of the connect limit, every Timeout, a Body failure that ran out of time).
    bool timed_out = false;
    // The underlying cause ("Connection refused", "certificate verify failed", ...): for
    // diagnostics and tests; not part of the description.
    std::string cause;
};

struct ClientOptions {
    std::chrono::milliseconds connect_timeout{2000};
    std::chrono::milliseconds head_timeout{30000};
    std::chrono::milliseconds body_timeout{30000};
    std::size_t max_redirects = 10;
};

class Client {
public:
    // Throws std::system_error when the event loop cannot be set up; create() returns that
    // as a value instead.
    explicit Client(ClientOptions options = {});
    static std::expected<std::unique_ptr<Client>, Failure> create(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request, follows redirects, and reads the whole body.
    std::expected<Response, Failure> send(const Request& request);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tyvo::http
