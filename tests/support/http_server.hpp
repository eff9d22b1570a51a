#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests. It serves on its own thread; each
// request is answered by a handler that returns a Reply, which may also misbehave.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/http_client.hpp"

namespace tyvo::test {

struct RecordedRequest {
    std::string method;
    std::string target;  // as sent on the request line: path and query, or absolute-form via a proxy
    std::vector<http::Header> headers;  // in the order received, names as sent
    std::string body;

    // First header of that name (ASCII case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
    // Names of all headers, lower-cased, in order.
    std::vector<std::string> header_names() const;
};

enum class Misbehaviour {
    None,
    StallBeforeHead,  // read the request, then send nothing until the client goes away or the server stops
    StallInBody,      // send the head (content-length of the whole body) and half the body, then stall
    Close,            // read the request, then close without answering
    NotHttp,          // write Reply::raw as it is, then close
    RawThenStall,     // write Reply::raw as it is, then send nothing more until the client goes away
};

struct Reply {
    unsigned status = 200;
    std::vector<http::Header> headers;  // written in order; content-length is added unless present
    std::string body;
    Misbehaviour misbehaviour = Misbehaviour::None;
    std::string raw;  // bytes for NotHttp
    // Wait this long before answering (only for a normal reply).
    std::chrono::milliseconds delay{0};
    // When set (normal reply only): send the head and the first half of the body, wait this
    // long, then send the rest.
    std::chrono::milliseconds body_pause{0};
    // When set: the bytes sent (head and body, or `raw`) leave in pieces cut at these offsets,
    // in increasing order, with `cut_pause` after each piece, so that the client meets the
    // cuts in separate reads.
    std::vector<std::size_t> cuts;
    std::chrono::milliseconds cut_pause{5};

    Reply() = default;
    explicit Reply(unsigned status, std::string body = {});
    Reply(unsigned status, std::vector<http::Header> headers, std::string body);

    static Reply stall_before_head();
    // The head announces the whole body; half of it is sent.
    static Reply stall_in_body(std::string body, std::vector<http::Header> headers = {});
    static Reply close_connection();
    static Reply not_http(std::string raw);
    // `raw` as it is, then a stall.
    static Reply raw_then_stall(std::string raw);
    // This reply, sent in pieces cut at `offsets`.
    Reply cut_at(std::vector<std::size_t> offsets, std::chrono::milliseconds pause = std::chrono::milliseconds(5)) &&;
    // This reply, sent after `delay`.
    Reply after(std::chrono::milliseconds wait) &&;
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class HttpServer {
public:
    // Listens on `address` (127.0.0.1 unless given), port 0 = ephemeral. Serves until destroyed.
    explicit HttpServer(Handler handler, std::uint16_t port = 0, const std::string& address = "127.0.0.1");
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    std::uint16_t port() const;
    // "http://<address>:<port>"
    std::string origin() const;
    // Every request received so far, in arrival order.
    std::vector<RecordedRequest> requests() const;
    void clear_requests();
    // Replaces the handler (takes effect for the next request).
    void set_handler(Handler handler);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tyvo::test
