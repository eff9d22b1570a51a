/*
 * Runs a small HTTP/1.1 server on Boost.Asio and Beast for tests, with one background thread
 * driving all I/O. The acceptor hands each connection to a Session. The Session parses a request
 * with Beast, records it under the shared mutex, asks the handler for a Reply and writes the
 * response bytes itself, so a Reply can delay, split, stall, send raw bytes or drop the
 * connection. Sessions have no owner but their pending operations, which hold shared_from_this; a
 * kept-alive connection loops back to reading the next request. The destructor stops the
 * io_context and joins the thread.
 */
#include "support/http_server.hpp"

#include <algorithm>
#include <array>
#include <thread>
#include <utility>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace tyvo::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;

// Only A to Z are lowered, byte by byte, independent of the locale; all other bytes are kept.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// name must already be lowercase, since only the stored header names are lowered.
bool has_header(const std::vector<http::Header>& headers, std::string_view name) {
    for (const auto& h : headers)
        if (ascii_lower(h.name) == name) return true;
    return false;
}

// Uses Beast's standard phrase, and "Status" for codes it has none for, e.g. 299 gives the status
// line HTTP/1.1 299 Status.
std::string reason_phrase(unsigned status) {
    std::string_view reason = bhttp::obsolete_reason(static_cast<bhttp::status>(status));
    if (reason.empty() || reason == "<unknown-status>") return "Status";
    return std::string(reason);
}

// The caller chooses content_length, so StallInBody can announce more bytes than it sends.
std::string head_text(const Reply& reply, std::size_t content_length) {
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_phrase(reply.status) + "\r\n";
    for (const auto& h : reply.headers) out += h.name + ": " + h.value + "\r\n";
    // A reply that sets its own content-length or transfer-encoding keeps it unchanged, so tests
    // can announce wrong lengths or chunked bodies whose bytes they supply themselves.
    if (!has_header(reply.headers, "content-length") && !has_header(reply.headers, "transfer-encoding"))
        out += "content-length: " + std::to_string(content_length) + "\r\n";
    out += "\r\n";
    return out;
}

}  // namespace

Reply::Reply(unsigned status, std::string body) : status(status), body(std::move(body)) {}

Reply::Reply(unsigned status, std::vector<http::Header> headers, std::string body)
    : status(status), headers(std::move(headers)), body(std::move(body)) {}

Reply Reply::stall_before_head() {
    Reply r;
    r.misbehaviour = Misbehaviour::StallBeforeHead;
    return r;
}

Reply Reply::stall_in_body(std::string body, std::vector<http::Header> headers) {
    Reply r(200, std::move(headers), std::move(body));
    r.misbehaviour = Misbehaviour::StallInBody;
    return r;
}

Reply Reply::close_connection() {
    Reply r;
    r.misbehaviour = Misbehaviour::Close;
    return r;
}

Reply Reply::not_http(std::string raw) {
    Reply r;
    r.misbehaviour = Misbehaviour::NotHttp;
    r.raw = std::move(raw);
    return r;
}

Reply Reply::raw_then_stall(std::string raw) {
    Reply r;
    r.misbehaviour = Misbehaviour::RawThenStall;
    r.raw = std::move(raw);
    return r;
}

// Rvalue-qualified, so it chains on a temporary such as the result of Reply::not_http.
Reply Reply::cut_at(std::vector<std::size_t> offsets, std::chrono::milliseconds pause) && {
    cuts = std::move(offsets);
    cut_pause = pause;
    return std::move(*this);
}

Reply Reply::after(std::chrono::milliseconds wait) && {
    delay = wait;
    return std::move(*this);
}

// Case-insensitive; with duplicate headers the first one wins.
std::optional<std::string> RecordedRequest::header(std::string_view name) const {
    std::string wanted = ascii_lower(name);
    for (const auto& h : headers)
        if (ascii_lower(h.name) == wanted) return h.value;
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::header_names() const {
    std::vector<std::string> names;
    // Lowercased in arrival order with duplicates kept, so tests can check order and count
    // exactly.
    for (const auto& h : headers) names.push_back(ascii_lower(h.name));
    return names;
}

namespace {

struct ServerState {
    // The hint of 1 matches the single thread that runs this context.
    asio::io_context ioc{1};
    tcp::acceptor acceptor{ioc};
    std::thread thread;
    // Guards handler and records, which test threads read and replace while the server thread uses
    // them.
    mutable std::mutex mutex;
    Handler handler;
    std::vector<RecordedRequest> records;
    std::uint16_t port = 0;
    std::string address;

    void accept();
};

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(ServerState& server, tcp::socket socket)
        : server_(server), stream_(std::move(socket)), timer_(stream_.get_executor()) {}

    void read_request() {
        // A fresh parser per request, since a Beast parser handles one message; buffer_ persists,
        // keeping bytes already read past the previous request.
        parser_.emplace();
        // No body size cap; headers may take up to 1 MiB.
        parser_->body_limit(boost::none);
        parser_->header_limit(1024 * 1024);
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = shared_from_this()](error_code ec, std::size_t) { self->on_request(ec); });
    }

private:
    void on_request(error_code ec) {
        // Any read error, including the client closing between requests, ends the session.
        if (ec) return close();
        const auto& message = parser_->get();
        RecordedRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        for (const auto& field : message)
            request.headers.push_back({std::string(field.name_string()), std::string(field.value())});
        request.body = message.body();
        keep_alive_ = message.keep_alive();

        Handler handler;
        {
            // The request is recorded before the handler runs, so it shows in requests() even when
            // the handler throws or the reply misbehaves.
            std::lock_guard lock(server_.mutex);
            server_.records.push_back(request);
            handler = server_.handler;
        }
        Reply reply;
        try {
            reply = handler ? handler(request) : Reply(404, "no handler");
        } catch (const std::exception& e) {
            reply = Reply(500, {{"content-type", "text/plain"}}, std::string("handler threw: ") + e.what());
        }
        // A connection: close header in the reply ends keep-alive after this reply, whatever the
        // request asked for.
        if (has_header(reply.headers, "connection")) {
            for (const auto& h : reply.headers)
                if (ascii_lower(h.name) == "connection" && ascii_lower(h.value) == "close") keep_alive_ = false;
        }
        act(std::move(reply));
    }

    void act(Reply reply) {
        auto self = shared_from_this();
        switch (reply.misbehaviour) {
        case Misbehaviour::None:
            // The delay is zeroed before re-entering act, so the second pass sends instead of
            // waiting again.
            if (reply.delay.count() > 0) {
                timer_.expires_after(reply.delay);
                reply.delay = std::chrono::milliseconds(0);
                timer_.async_wait([self, reply = std::move(reply)](error_code ec) mutable {
                    if (ec) return self->close();
                    self->act(std::move(reply));
                });
                return;
            }
            // body_pause sends the head and first half, waits, then sends the rest; a 5-byte body
            // goes out as 2 bytes, then 3. Cuts are not applied on this path.
            if (reply.body_pause.count() > 0) {
                std::size_t half = reply.body.size() / 2;
                out_ = head_text(reply, reply.body.size()) + reply.body.substr(0, half);
                asio::async_write(stream_, asio::buffer(out_), [self, reply = std::move(reply), half](error_code ec, std::size_t) mutable {
                    if (ec) return self->close();
                    self->timer_.expires_after(reply.body_pause);
                    self->timer_.async_wait([self, rest = reply.body.substr(half)](error_code ec2) mutable {
                        if (ec2) return self->close();
                        self->write(std::move(rest), self->keep_alive_);
                    });
                });
                return;
            }
            return write_pieces(head_text(reply, reply.body.size()) + reply.body, std::move(reply.cuts),
                                reply.cut_pause, keep_alive_ ? After::Next : After::Close);
        case Misbehaviour::StallBeforeHead:
            return stall();
        case Misbehaviour::StallInBody: {
            // The head announces the full body, or 1 byte when it is empty, yet only half goes out
            // before stall; e.g. 10 bytes are announced and 5 sent, so the client waits for the
            // rest.
            std::size_t announced = reply.body.empty() ? 1 : reply.body.size();
            out_ = head_text(reply, announced) + reply.body.substr(0, reply.body.size() / 2);
            asio::async_write(stream_, asio::buffer(out_), [self](error_code ec, std::size_t) {
                if (ec) return self->close();
                self->stall();
            });
            return;
        }
        case Misbehaviour::Close:
            return close();
        case Misbehaviour::NotHttp:
            return write_pieces(std::move(reply.raw), std::move(reply.cuts), reply.cut_pause, After::Close);
        case Misbehaviour::RawThenStall:
            return write_pieces(std::move(reply.raw), std::move(reply.cuts), reply.cut_pause, After::Stall);
        }
    }

    // What a session does once write_pieces has sent everything: read the next request, close, or
    // stall.
    enum class After { Next, Close, Stall };

    // Writes `bytes` in the pieces that `cuts` make, pausing after each, then goes on as
    // `after` says.
    void write_pieces(std::string bytes, std::vector<std::size_t> cuts, std::chrono::milliseconds pause, After after) {
        out_ = std::move(bytes);
        cuts_ = std::move(cuts);
        // Offsets of zero or at or past the end would give empty first or last pieces, so they are
        // dropped.
        std::erase_if(cuts_, [&](std::size_t at) { return at == 0 || at >= out_.size(); });
        cut_pause_ = pause;
        after_ = after;
        next_piece(0, 0);
    }

    void next_piece(std::size_t from, std::size_t cut) {
        // Offsets are not sorted; max keeps the range valid, so an earlier offset after a later
        // one yields an empty piece and one more pause. With 10 bytes and cuts {4, 7} the pieces
        // are [0,4), [4,7) and [7,10), with a pause after each of the first two.
        std::size_t to = cut < cuts_.size() ? std::max(cuts_[cut], from) : out_.size();
        // The buffer points into the member out_ because the bytes must outlive this call until
        // the write completes.
        asio::async_write(stream_, asio::buffer(out_.data() + from, to - from),
                          [self = shared_from_this(), to, cut](error_code ec, std::size_t) {
                              if (ec) return self->close();
                              if (to < self->out_.size()) {
                                  self->timer_.expires_after(self->cut_pause_);
                                  self->timer_.async_wait([self, to, cut](error_code ec2) {
                                      if (ec2) return self->close();
                                      self->next_piece(to, cut + 1);
                                  });
                                  return;
                              }
                              // after_ is consulted only once the last piece is out.
                              switch (self->after_) {
                              case After::Next: return self->read_request();
                              case After::Close: return self->close();
                              case After::Stall: return self->stall();
                              }
                          });
    }

    // Sends the rest of a body_pause reply, then reads the next request or closes.
    void write(std::string bytes, bool keep_alive) {
        out_ = std::move(bytes);
        asio::async_write(stream_, asio::buffer(out_), [self = shared_from_this(), keep_alive](error_code ec, std::size_t) {
            if (ec || !keep_alive) return self->close();
            self->read_request();
        });
    }

    // Holds the connection open without answering until the client goes away.
    void stall() {
        // Whatever the client sends is read into sink_ and discarded; the loop ends only on an
        // error or end of stream.
        stream_.socket().async_read_some(asio::buffer(sink_), [self = shared_from_this()](error_code ec, std::size_t) {
            if (ec) return self->close();
            self->stall();
        });
    }

    void close() {
        error_code ignored;
        // Cancelling the timer makes a pending wait finish with an error, whose handler calls
        // close again; every error code here is ignored.
        timer_.cancel();
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.socket().close(ignored);
    }

    ServerState& server_;
    beast::tcp_stream stream_;
    asio::steady_timer timer_;
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::string out_;
    std::vector<std::size_t> cuts_;
    std::chrono::milliseconds cut_pause_{0};
    After after_ = After::Close;
    std::array<char, 4096> sink_{};
    bool keep_alive_ = true;
};

void ServerState::accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec) return;  // closed at shutdown
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);  // pieces leave at once
        // The new Session lives only through the handlers it queues.
        std::make_shared<Session>(*this, std::move(socket))->read_request();
        // Re-armed after each connection, so the server keeps accepting until the acceptor is
        // closed or the context stops.
        accept();
    });
}

}  // namespace

struct HttpServer::Impl : ServerState {};

HttpServer::HttpServer(Handler handler, std::uint16_t port, const std::string& address)
    : impl_(std::make_shared<Impl>()) {
    impl_->handler = std::move(handler);
    tcp::endpoint endpoint(asio::ip::make_address(address), port);
    // An IPv6 address is bracketed so origin() forms a valid URL, e.g. ::1 becomes [::1].
    impl_->address = endpoint.address().is_v6() ? std::string("[").append(endpoint.address().to_string()).append("]")
                                                : endpoint.address().to_string();
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(asio::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    // Read back from the socket, so a requested port of 0 yields the ephemeral port actually
    // bound.
    impl_->port = impl_->acceptor.local_endpoint().port();
    // The first accept is queued before the thread starts, so run has work and does not return at
    // once.
    impl_->accept();
    impl_->thread = std::thread([impl = impl_.get()] { impl->ioc.run(); });
}

HttpServer::~HttpServer() {
    // stop makes run return with sessions still pending; join then waits for the thread before
    // impl_ and its sockets are released.
    impl_->ioc.stop();
    impl_->thread.join();
}

std::uint16_t HttpServer::port() const { return impl_->port; }

std::string HttpServer::origin() const { return "http://" + impl_->address + ":" + std::to_string(impl_->port); }

std::vector<RecordedRequest> HttpServer::requests() const {
    std::lock_guard lock(impl_->mutex);
    // Returns a copy, so callers may read it while the server keeps recording.
    return impl_->records;
}

void HttpServer::clear_requests() {
    std::lock_guard lock(impl_->mutex);
    impl_->records.clear();
}

void HttpServer::set_handler(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    // Takes effect from the next request, since each session copies the handler when a request
    // arrives.
    impl_->handler = std::move(handler);
}

}  // namespace tyvo::test
