#pragma once
// Blocking HTTP/1.1 client over Boost.Beast with real time limits, proxies from the
// environment, redirects and TLS for https.
#include <chrono>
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
    // Replaces the client's request limit for this request only (from sending until the body is read).
    std::optional<std::chrono::milliseconds> timeout;
};

struct Response {
    unsigned status = 0;
    std::vector<Header> headers;
    std::string body;  // decoded to UTF-8 from the content type's charset
};

enum class FailureKind { Connect, Timeout, Send, Body, Other };

struct Failure {
    FailureKind kind = FailureKind::Other;
    std::string description;  // one line
};

struct ClientOptions {
    std::chrono::milliseconds connect_timeout{2000};
    std::chrono::milliseconds head_timeout{30000};
    std::chrono::milliseconds body_timeout{30000};
};

class Client {
public:
    explicit Client(ClientOptions options = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    std::expected<Response, Failure> send(const Request& request);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tyvo::http
