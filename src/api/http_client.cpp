// The HTTP client. All Beast and Asio code of the program lives in this file, to keep the
// heavy headers out of every other translation unit.
#include "api/http_client.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <new>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "api/http_charset.hpp"
#include "api/http_proxy.hpp"
#include "api/url.hpp"
#include "base/memory.hpp"

namespace tyvo::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = boost::system::error_code;
using Clock = std::chrono::steady_clock;

// Each phrase opens a Failure's description; make_failure appends the URL in parentheses after it
// when one is known.
constexpr std::string_view kSendPhrase = "error sending request";
constexpr std::string_view kBodyPhrase = "error decoding response body";
constexpr std::string_view kRedirectPhrase = "error following redirect";
constexpr std::string_view kBuilderPhrase = "builder error";

// A URL as shown in messages: never with user information, never with a fragment.
std::string display_url(const url::Url& u) {
    // The caller's Url is left untouched: credentials and fragment are cleared on a copy, so they
    // never reach a message.
    url::Url copy = u;
    copy.username.clear();
    copy.password.clear();
    copy.fragment.reset();
    return copy.href();
}

Failure make_failure(FailureKind kind, std::string_view phrase, std::string_view url_text, std::string cause,
                     bool timed_out = false) {
    Failure f;
    f.kind = kind;
    f.description = std::string(phrase);
    // An empty url_text, as when the URL did not even parse, leaves the description as the bare
    // phrase.
    if (!url_text.empty()) {
        f.description += " for url (";
        f.description += url_text;
        f.description += ")";
    }
    f.timed_out = timed_out;
    f.cause = std::move(cause);
    return f;
}

// The tchar set of HTTP: ASCII letters, digits and these fifteen marks; every other byte,
// including any at or above 0x80, is rejected.
bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// An empty string is not a token, so an empty method or header name is refused.
bool is_token(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_token_char); }

// Rejects control bytes other than tab, and DEL, so CR and LF can never split a header; bytes at
// or above 0x80 are let through.
bool is_valid_header_value(std::string_view v) {
    return std::none_of(v.begin(), v.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

// Folds ASCII letters only; strings of different length are unequal before any byte is compared.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lx = (x >= 'A' && x <= 'Z') ? x - 'A' + 'a' : x;
               auto ly = (y >= 'A' && y <= 'Z') ? y - 'A' + 'a' : y;
               return lx == ly;
           });
}

// Drops every header of that name whatever its case, e.g. "Content-Length" for "content-length".
void remove_headers(std::vector<Header>& headers, std::string_view name) {
    std::erase_if(headers, [&](const Header& h) { return iequals(h.name, name); });
}

// Standard base64 with '=' padding; "ab" gives "YWI=" and "a" gives "YQ==".
std::string base64(std::string_view in) {
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Encodes whole groups of three bytes into four characters; one or two bytes left over are
    // handled after the loop.
    for (; i + 2 < in.size(); i += 3) {
        unsigned n = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += table[(n >> 6) & 63];
        out += table[n & 63];
    }
    // rest is 1 or 2 here: one byte yields two characters and "==", two bytes yield three
    // characters and "=".
    if (std::size_t rest = in.size() - i; rest > 0) {
        unsigned n = static_cast<unsigned char>(in[i]) << 16;
        if (rest == 2) n |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += table[(n >> 18) & 63];
        out += table[(n >> 12) & 63];
        out += rest == 2 ? table[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Used on proxy credentials from a URL, where reserved characters arrive as %XX escapes.
std::string percent_decode(std::string_view s) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' becomes a byte only when two hex digits follow it, so "a%41" gives "aA" while
        // "%zz" and a trailing "%4" are copied as they are.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2])));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// Host name or address without IPv6 brackets.
std::string bare_host(const url::Url& u) {
    // hostname() keeps an IPv6 literal in brackets; make_address, the resolver and the OpenSSL
    // host checks want it bare, so "[::1]" becomes "::1".
    std::string host = u.hostname();
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

// The authority form of a CONNECT request: host, a colon and the port from port_or_default, with 0
// when that gives none.
std::string host_and_port(const url::Url& u) {
    return u.hostname() + ":" + std::to_string(u.port_or_default().value_or(0));
}

// What a hop connects to: the origin itself or an http proxy in front of it.
struct Route {
    // The URL the request is for; the Host header, the request target and TLS verification are
    // taken from it, never from the proxy.
    url::Url target;
    // Set only when proxy_for chose a proxy for the target; the TCP connection then goes to this
    // URL instead.
    std::optional<url::Url> proxy;
    std::string proxy_authorization;  // "Basic ..." when the proxy URL carries credentials
};

// tls refers to tcp and is declared after it, so it is destroyed first; buffer holds bytes read
// past a response head until the body reader takes them.
struct Connection {
    beast::tcp_stream tcp;
    std::unique_ptr<ssl::stream<beast::tcp_stream&>> tls;
    beast::flat_buffer buffer;
    explicit Connection(asio::io_context& ioc) : tcp(ioc) {}
};

// The connection as one stream type, plain or TLS, so the HTTP algorithms are compiled
// once rather than once per stream type. A read fills only the first non-empty buffer,
// which the stream requirements allow; a write takes up to 16 buffers at once, so that a
// request's head leaves in one system call. The erased handler loses any executor of
// its own; that is fine on this single-threaded loop.
class AnyStream {
public:
    using executor_type = asio::any_io_executor;
    // Holds a reference only; the Connection must outlive every operation started through this
    // stream.
    explicit AnyStream(Connection& conn) : conn_(conn) {}
    // Completions run on the TCP stream's executor, the single io_context of the client.
    executor_type get_executor() { return conn_.tcp.get_executor(); }

    template <class MutableBuffers, class Token>
    auto async_read_some(const MutableBuffers& buffers, Token&& token) {
        // Only the first non-empty buffer of the sequence is handed to the underlying read.
        return asio::async_initiate<Token, void(error_code, std::size_t)>(
            [this](auto handler, const MutableBuffers& b) {
                read_some(first_buffer<asio::mutable_buffer>(b), Handler(std::move(handler)));
            },
            token, buffers);
    }

    template <class ConstBuffers, class Token>
    auto async_write_some(const ConstBuffers& buffers, Token&& token) {
        return asio::async_initiate<Token, void(error_code, std::size_t)>(
            [this](auto handler, const ConstBuffers& b) { write_some(gather(b), Handler(std::move(handler))); },
            token, buffers);
    }

private:
    using Handler = std::move_only_function<void(error_code, std::size_t)>;

    // Room for the 16 buffers of one gathered write; count says how many of parts are in use.
    struct Gathered {
        std::array<asio::const_buffer, 16> parts{};
        std::size_t count = 0;
        std::span<const asio::const_buffer> buffers() const { return {parts.data(), count}; }
    };

    // Returns an empty buffer when every buffer in the sequence is empty, so the read then asks
    // for zero bytes.
    template <class Buffer, class Buffers>
    static Buffer first_buffer(const Buffers& buffers) {
        for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it)
            if (Buffer b(*it); b.size() > 0) return b;
        return Buffer();
    }

    // The first non-empty buffers, as many as fit; the rest goes in a later write.
    template <class Buffers>
    static Gathered gather(const Buffers& buffers) {
        // Empty buffers are skipped and do not count towards the 16.
        Gathered out;
        for (auto it = asio::buffer_sequence_begin(buffers);
             it != asio::buffer_sequence_end(buffers) && out.count < out.parts.size(); ++it)
            if (asio::const_buffer b(*it); b.size() > 0) out.parts[out.count++] = b;
        return out;
    }

    // Goes to the TLS stream once a handshake has set conn_.tls, and to the bare TCP stream before
    // that or for plain http.
    void read_some(asio::mutable_buffer buffer, Handler handler) {
        auto done = [h = std::move(handler)](error_code ec, std::size_t n) mutable { h(ec, n); };
        if (conn_.tls) conn_.tls->async_read_some(buffer, std::move(done));
        else conn_.tcp.async_read_some(buffer, std::move(done));
    }

    void write_some(const Gathered& gathered, Handler handler) {
        auto done = [h = std::move(handler)](error_code ec, std::size_t n) mutable { h(ec, n); };
        if (conn_.tls) conn_.tls->async_write_some(gathered.buffers(), std::move(done));
        else conn_.tcp.async_write_some(gathered.buffers(), std::move(done));
    }

    // Not owned: the Connection belongs to the caller of the HTTP algorithm.
    Connection& conn_;
};

using Parser = bhttp::response_parser<bhttp::string_body>;

// body_limit(none) lifts Beast's default cap on body size, the head may take up to 64 KiB, and
// skip(true) makes the parser expect no body, as for HEAD or a CONNECT reply.
std::unique_ptr<Parser> new_parser(bool head_request) {
    auto parser = std::make_unique<Parser>();
    parser->body_limit(boost::none);
    parser->header_limit(64 * 1024);
    if (head_request) parser->skip(true);
    return parser;
}

// Only these five statuses are followed, and only when a Location header comes with them; 300 and
// 304 are returned to the caller.
bool is_redirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Adds OpenSSL's reason when certificate verification failed, e.g. a hostname mismatch, to the
// bare error message.
std::string tls_cause(const error_code& ec, SSL* ssl_handle) {
    std::string cause = ec.message();
    if (ssl_handle != nullptr) {
        long verify = SSL_get_verify_result(ssl_handle);
        if (verify != X509_V_OK) {
            cause += " (";
            cause += X509_verify_cert_error_string(verify);
            cause += ")";
        }
    }
    return cause;
}

}  // namespace

// One client drives one io_context on the calling thread; every network step is started and then
// run to completion before send moves on.
struct Client::Impl {
    ClientOptions options;
    ProxySettings proxies;
    // The concurrency hint of 1 matches the single thread that runs the loop.
    asio::io_context ioc{1};
    tcp::resolver resolver{ioc};
    // Built lazily so that a client that only speaks http never loads CA certificates.
    std::unique_ptr<ssl::context> tls;  // made on the first https connection

    // Proxy settings are read from the environment once, when the client is built, and reused for
    // every request.
    explicit Impl(ClientOptions o) : options(o), proxies(proxy_settings_from_env()) {}

    // Starts one asynchronous operation and runs the event loop on this thread until it
    // completes. Every operation started here is bounded by a stream time-out.
    template <class Initiate>
    error_code run(Initiate&& initiate) {
        struct State {
            bool done = false;
            error_code ec;
        };
        // Shared ownership lets the completion handler write into the state even when it runs
        // after run has returned.
        auto state = std::make_shared<State>();
        initiate([state](error_code ec, auto&&...) {
            state->ec = ec;
            state->done = true;
        });
        // Once run_one has found no work the context counts as stopped and returns at once;
        // restart is what lets this and every later run proceed.
        ioc.restart();
        while (!state->done) {
            // Zero handlers run means the context stopped or ran out of work before this operation
            // completed, so it is reported as aborted.
            if (ioc.run_one() == 0) {
                if (state->done) break;
                return asio::error::operation_aborted;
            }
        }
        return state->ec;
    }

    // Runs one read on the connection until it completes or `deadline` passes; then the
    // read is cancelled and the result is a time-out. The deadline is the event loop's own
    // wait, so no timer is armed per read.
    template <class Initiate>
    error_code run_until(Connection& conn, Clock::time_point deadline, Initiate&& initiate,
                         std::size_t* transferred = nullptr) {
        struct State {
            bool done = false;
            error_code ec;
            std::size_t n = 0;
        };
        auto state = std::make_shared<State>();
        // Records the byte count as well, so that a read cut off by the deadline still reports
        // what it delivered.
        initiate([state](error_code ec, std::size_t n) {
            state->ec = ec;
            state->n = n;
            state->done = true;
        });
        // restart is needed here for the same reason as in run: an earlier exhausted or stopped
        // loop would otherwise return at once.
        ioc.restart();
        bool expired = false;
        while (!state->done) {
            if (!expired) {
                // A handler ran before the deadline, possibly this read's; the loop checks done
                // again.
                if (ioc.run_one_until(deadline) > 0) continue;
                if (state->done) break;
                // A stopped context is not a passed deadline, so it is reported as an abort rather
                // than a time-out.
                if (ioc.stopped()) return asio::error::operation_aborted;
                // The deadline has passed: the socket's pending operations are cancelled, which
                // also ends a TLS read, since that stream reads through this socket.
                expired = true;
                error_code ignored;
                // The cancelled read still completes with an error; the loop keeps running until
                // that handler has fired, so no handler outlives the caller's buffers.
                conn.tcp.socket().cancel(ignored);
            } else if (ioc.run_one() == 0) {
                break;
            }
        }
        // Filled even on a time-out, so the caller counts bytes that arrived before the cancel.
        if (transferred) *transferred = state->n;
        // An expired deadline wins over whatever error the cancelled read reported.
        if (expired) return beast::error::timeout;
        return state->ec;
    }

    // A body whose length the head announced, read straight into its final place in reads
    // as large as the rest of it, with one deadline for the whole body.
    error_code read_sized_body(Connection& conn, AnyStream& stream, std::uint64_t length,
                               Clock::time_point deadline, std::string& body) {
        // A length the server merely claims is not reserved beyond this at once; more room is
        // made as the bytes arrive.
        constexpr std::uint64_t kFirstReserve = std::uint64_t{1} << 30;
        // Example: a 3 GiB length reserves 1 GiB first, then 2 GiB when that is full, then 3 GiB,
        // doubling what has arrived but never passing the announced length.
        body.clear();
        // min keeps a zero length at zero and caps the first reserve at kFirstReserve.
        body.reserve(static_cast<std::size_t>(std::min(length, kFirstReserve)));
        advise_huge_pages(body.data(), body.capacity());
        std::size_t got = 0;
        error_code ec;
        // Bytes that came with the head.
        std::size_t early = static_cast<std::size_t>(std::min<std::uint64_t>(conn.buffer.size(), length));
        body.append(static_cast<const char*>(conn.buffer.data().data()), early);
        conn.buffer.consume(early);
        got = early;
        std::exception_ptr thrown;
        // Ends on the full length, on a read error or time-out, or on an exception caught inside
        // the callback.
        while (got < length && !ec && !thrown) {
            // Only when the reads have filled the whole capacity while more is announced is the
            // string grown, by doubling what has arrived.
            if (got == body.capacity()) {
                body.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(length, std::uint64_t{2} * got)));
                advise_huge_pages(body.data(), body.capacity());
            }
            // The room is filled by the reads, never cleared first.
            auto room = static_cast<std::size_t>(std::min<std::uint64_t>(length, body.capacity()));
            // The callback's return value becomes the string's size, so bytes past got, never
            // written, are cut off and never seen.
            body.resize_and_overwrite(room, [&](char* data, std::size_t size) noexcept {
                try {
                    // Reads into the unfilled tail until the room is full; an error or time-out
                    // leaves got short of size and stops the outer loop too.
                    while (got < size && !ec) {
                        std::size_t n = 0;
                        auto space = asio::buffer(data + got, size - got);
                        ec = run_until(conn, deadline, [&](auto handler) { stream.async_read_some(space, std::move(handler)); },
                                       &n);
                        got += n;
                    }
                } catch (...) {
                    // resize_and_overwrite takes a noexcept callback, so an exception from the
                    // event loop is held here and rethrown once the string is consistent.
                    thrown = std::current_exception();
                }
                // On an exception got counts only the bytes that arrived, so the string keeps them
                // all.
                return got;
            });
        }
        // Rethrown only after the string holds a valid size.
        if (thrown) std::rethrow_exception(thrown);
        // The connection closed before the announced length: what the HTTP parser calls it.
        if (ec == asio::error::eof || ec == ssl::error::stream_truncated) ec = bhttp::error::partial_message;
        return ec;
    }

    // Verifies the server against the system's default CA paths, and refuses protocol versions
    // below TLS 1.2.
    ssl::context& tls_context() {
        if (!tls) {
            auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
            SSL_CTX_set_min_proto_version(ctx->native_handle(), TLS1_2_VERSION);
            ctx->set_default_verify_paths();
            ctx->set_verify_mode(ssl::verify_peer);
            tls = std::move(ctx);
        }
        return *tls;
    }

    // A domain lookup bounded by deadline; the port is passed as a service string so the endpoints
    // come back with it.
    std::expected<tcp::resolver::results_type, error_code> resolve(const std::string& host, std::uint16_t port,
                                                                 Clock::time_point deadline) {
        struct State {
            bool done = false;
            error_code ec;
            tcp::resolver::results_type results;
        };
        // The shared state outlives this function if the cancelled lookup completes later, so the
        // late handler writes into live memory.
        auto state = std::make_shared<State>();
        resolver.async_resolve(host, std::to_string(port),
                               [state](error_code ec, tcp::resolver::results_type results) {
                                   state->ec = ec;
                                   state->results = std::move(results);
                                   state->done = true;
                               });
        ioc.restart();
        while (!state->done) {
            // run_one_until returning zero while the lookup is still open means the deadline
            // passed.
            if (ioc.run_one_until(deadline) == 0 && !state->done) {
                // The lookup may go on in the resolver's own thread; its result is dropped.
                resolver.cancel();
                return std::unexpected(error_code(beast::error::timeout));
            }
        }
        // An error from the resolver is returned as it is, e.g. host not found.
        if (state->ec) return std::unexpected(state->ec);
        return state->results;
    }

    // TCP connection to the route's first hop, the tunnel through a proxy for https, and the
    // TLS handshake. Everything here is bounded by the connect limit.
    std::expected<void, Failure> connect(Connection& conn, const Route& route, const std::string& shown,
                                         Clock::time_point overall) {
        // Example: a 10 s connect limit and a request deadline 3 s away give a 3 s deadline with
        // overall_first set, so running out then counts as the request's time-out.
        Clock::time_point own = Clock::now() + options.connect_timeout;
        bool overall_first = overall < own;
        Clock::time_point deadline = std::min(own, overall);
        auto fail = [&](const error_code& ec, std::string cause) {
            bool timed_out = ec == beast::error::timeout;
            // Running out of the request's own limit while connecting is that limit's time-out.
            FailureKind kind = timed_out && overall_first ? FailureKind::Timeout : FailureKind::Connect;
            return std::unexpected(make_failure(kind, kSendPhrase, shown, std::move(cause), timed_out));
        };

        // Through a proxy the TCP connection and DNS lookup go to the proxy; the target is reached
        // only through it.
        const url::Url& first_hop = route.proxy ? *route.proxy : route.target;
        std::uint16_t port = first_hop.port_or_default().value_or(0);
        error_code ec;
        // An IP literal skips DNS entirely and is connected to as one endpoint.
        if (first_hop.host_kind == url::HostKind::Ipv4 || first_hop.host_kind == url::HostKind::Ipv6) {
            tcp::endpoint endpoint(asio::ip::make_address(bare_host(first_hop), ec), port);
            if (ec) return fail(ec, "invalid address: " + ec.message());
            // The stream time-out set before each step is what bounds the step run starts.
            conn.tcp.expires_at(deadline);
            ec = run([&](auto handler) { conn.tcp.async_connect(endpoint, std::move(handler)); });
        } else {
            auto results = resolve(bare_host(first_hop), port, deadline);
            if (!results) return fail(results.error(), "dns error: " + results.error().message());
            conn.tcp.expires_at(deadline);
            ec = run([&](auto handler) { conn.tcp.async_connect(*results, std::move(handler)); });
        }
        // All resolved endpoints have been tried in turn by async_connect before this error is
        // reported.
        if (ec) return fail(ec, ec.message());

        // Plain http is done here: with a proxy the request itself goes to the proxy in absolute
        // form, without a tunnel.
        if (route.target.scheme != "https") return {};

        // https through a proxy: a CONNECT tunnel to the target's host and port, then TLS end to
        // end through it.
        if (route.proxy) {
            bhttp::request<bhttp::string_body> req;
            req.method(bhttp::verb::connect);
            // The target and Host of CONNECT are both host:port, e.g. "example.com:443".
            req.target(host_and_port(route.target));
            req.version(11);
            req.insert("host", host_and_port(route.target));
            if (!route.proxy_authorization.empty()) req.insert("proxy-authorization", route.proxy_authorization);
            AnyStream stream(conn);
            conn.tcp.expires_at(deadline);
            ec = run([&](auto handler) { bhttp::async_write(stream, req, std::move(handler)); });
            if (ec) return fail(ec, "proxy tunnel: " + ec.message());
            // The reply to CONNECT has no body: the tunnel starts right after its head.
            auto reply = new_parser(true);
            // A buffer of its own, so nothing of the tunnel exchange ends up in the buffer the
            // real response is read with.
            beast::flat_buffer tunnel_buffer;
            ec = run([&](auto handler) { bhttp::async_read_header(stream, tunnel_buffer, *reply, std::move(handler)); });
            if (ec) return fail(ec, "proxy tunnel: " + ec.message());
            // Any 2xx opens the tunnel; another status ends with a Connect failure whose cause
            // gives the status, since ec is clear here.
            if (reply->get().result_int() / 100 != 2)
                return fail(ec, "proxy refused the tunnel with status " + std::to_string(reply->get().result_int()));
        }

        // The TLS stream wraps the TCP stream by reference; from now on AnyStream reads and writes
        // through TLS.
        conn.tls = std::make_unique<ssl::stream<beast::tcp_stream&>>(conn.tcp, tls_context());
        SSL* handle = conn.tls->native_handle();
        std::string host = bare_host(route.target);
        // A domain is sent as SNI and checked against the certificate's names; an IP literal gets
        // no SNI and is checked against the certificate's IP addresses.
        if (route.target.host_kind == url::HostKind::Domain) {
            SSL_set_tlsext_host_name(handle, host.c_str());
            SSL_set1_host(handle, host.c_str());
        } else {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), host.c_str());
        }
        // The handshake runs under the same connect deadline as the TCP connect and the tunnel.
        conn.tcp.expires_at(deadline);
        ec = run([&](auto handler) { conn.tls->async_handshake(ssl::stream_base::client, std::move(handler)); });
        if (ec) return fail(ec, tls_cause(ec, handle));
        return {};
    }

    // Picks the proxy for the target from the environment settings; a target without one is
    // reached directly.
    Route route_for(const url::Url& target, const std::string& shown) const {
        Route route{target, std::nullopt, {}};
        std::optional<std::string> proxy_text = proxy_for(proxies, target);
        if (!proxy_text) return route;
        std::string text = *proxy_text;
        if (text.find("://") == std::string::npos) text = "http://" + text;
        auto proxy = url::parse(text);
        // An unusable proxy setting is reported rather than silently bypassed.
        if (!proxy || proxy->scheme != "http" || !proxy->host || proxy->hostname().empty())
            throw make_failure(FailureKind::Connect, kSendPhrase, shown, "unsupported proxy setting");
        // Credentials in the proxy URL are percent-decoded and sent as Basic, e.g. user "u%40x"
        // and password "p" give base64 of "u@x:p".
        if (!proxy->username.empty() || !proxy->password.empty())
            route.proxy_authorization =
                "Basic " + base64(percent_decode(proxy->username) + ":" + percent_decode(proxy->password));
        route.proxy = std::move(*proxy);
        return route;
    }

    std::expected<Response, Failure> send(const Request& request) {
        const Clock::time_point start = Clock::now();
        const bool own_limit = request.timeout.has_value();
        // A request's own timeout bounds everything, body included; otherwise head_timeout bounds
        // connect, send and head, and body_timeout starts after the head.
        const Clock::time_point head_deadline = start + (own_limit ? *request.timeout : options.head_timeout);

        auto parsed = url::parse(request.url);
        // The description has no URL part because the URL could not be parsed.
        if (!parsed) return std::unexpected(make_failure(FailureKind::Other, kBuilderPhrase, "", "invalid URL: " + parsed.error().message));
        url::Url current = std::move(*parsed);
        std::string shown = display_url(current);
        // Only http and https with a non-empty host are accepted; the same check is made on every
        // redirect target.
        if ((current.scheme != "http" && current.scheme != "https") || !current.host || current.hostname().empty())
            return std::unexpected(make_failure(FailureKind::Other, kBuilderPhrase, shown, "URL scheme is not allowed"));
        // Method and headers are checked once, before any connection; the headers themselves are
        // only ever shrunk after this, so they stay valid on every hop.
        if (!is_token(request.method))
            return std::unexpected(make_failure(FailureKind::Other, kBuilderPhrase, shown, "invalid HTTP method"));
        for (const Header& h : request.headers) {
            if (!is_token(h.name))
                return std::unexpected(make_failure(FailureKind::Other, kBuilderPhrase, shown, "invalid header name"));
            if (!is_valid_header_value(h.value))
                return std::unexpected(make_failure(FailureKind::Other, kBuilderPhrase, shown, "invalid header value"));
        }

        // Redirects are compared with the first URL's origin, not the previous hop's, so
        // credentials dropped once stay dropped even when a later hop returns to the first origin.
        const std::string original_origin = current.origin();
        std::string method = request.method;
        std::vector<Header> headers = request.headers;
        // The client sets content-length itself from the body, and never sends chunked, so the
        // caller's framing headers are dropped.
        remove_headers(headers, "content-length");
        remove_headers(headers, "transfer-encoding");
        // A copy, because a 301, 302 or 303 redirect drops it for the following hops.
        std::optional<std::string> body = request.body;
        std::size_t redirects = 0;

        // One pass per hop; every hop opens a new connection, and a redirect goes round again.
        for (;;) {
            Route route = route_for(current, shown);
            // Lives for one hop only; the connection is closed when the pass ends, on return or on
            // a redirect.
            Connection conn(ioc);
            if (auto connected = connect(conn, route, shown, head_deadline); !connected)
                return std::unexpected(connected.error());

            // A time-out here is the head deadline's, so it is reported as a Timeout rather than a
            // send error.
            auto send_failure = [&](const error_code& ec) {
                bool timed_out = ec == beast::error::timeout;
                return std::unexpected(make_failure(timed_out ? FailureKind::Timeout : FailureKind::Send,
                                                    kSendPhrase, shown, ec.message(), timed_out));
            };

            // The request: host first, then the caller's headers in order, then the length.
            bhttp::request<bhttp::string_body> req;
            req.method_string(method);
            // Plain http through a proxy sends the full URL as the target; otherwise, tunnelled
            // https included, the target is path plus query.
            bool absolute_form = route.proxy && current.scheme == "http";
            req.target(absolute_form ? display_url(current) : current.pathname() + current.search());
            req.version(11);
            bool has_host = std::any_of(headers.begin(), headers.end(), [](const Header& h) { return iequals(h.name, "host"); });
            // A Host header given by the caller is kept; otherwise the host is sent with the port
            // only when the URL names one.
            if (!has_host) req.insert("host", current.host.value_or("") + (current.port ? ":" + std::to_string(*current.port) : ""));
            for (const Header& h : headers) req.insert(h.name, h.value);
            // Only in absolute form: for a tunnel the proxy credentials went with the CONNECT
            // request and never reach the origin.
            if (absolute_form && !route.proxy_authorization.empty()) req.insert("proxy-authorization", route.proxy_authorization);
            // Methods that usually carry a body get "content-length: 0" when there is none, so the
            // server does not wait for one.
            if (body) {
                req.insert("content-length", std::to_string(body->size()));
                req.body() = *body;
            } else if (method == "POST" || method == "PUT" || method == "PATCH") {
                req.insert("content-length", "0");
            }

            AnyStream stream(conn);
            // The head deadline bounds the write and every header read below through the stream's
            // own time-out.
            conn.tcp.expires_at(head_deadline);
            error_code ec = run([&](auto handler) { bhttp::async_write(stream, req, std::move(handler)); });
            if (ec) return send_failure(ec);

            const bool head_request = method == "HEAD";
            std::unique_ptr<Parser> parser;
            for (;;) {
                // A new parser per head; conn.buffer is shared, so bytes read past one interim
                // reply feed the next head.
                parser = new_parser(head_request);
                ec = run([&](auto handler) { bhttp::async_read_header(stream, conn.buffer, *parser, std::move(handler)); });
                if (ec) return send_failure(ec);
                unsigned status = parser->get().result_int();
                // 1xx replies other than 101 Switching Protocols are skipped; 101 and every final
                // status end the loop.
                if (status < 100 || status >= 200 || status == 101) break;
                // An interim reply (100 Continue and the like): the real one follows.
            }

            unsigned status = parser->get().result_int();
            auto location = parser->get().find(bhttp::field::location);
            // A redirect status without Location is no redirect: it is returned like any other
            // response.
            if (is_redirect(status) && location != parser->get().end()) {
                std::string location_text(location->value());
                // With max_redirects 3 the fourth redirect fails; with 0 the first one does.
                if (redirects >= options.max_redirects)
                    return std::unexpected(make_failure(FailureKind::Other, kRedirectPhrase, shown, "too many redirects"));
                // Location is resolved against the current URL, so a relative "/next" keeps the
                // scheme and host.
                auto next = url::parse(location_text, &current);
                if (!next)
                    return std::unexpected(make_failure(FailureKind::Other, kRedirectPhrase, shown,
                                                        "invalid Location: " + next.error().message));
                if ((next->scheme != "http" && next->scheme != "https") || !next->host || next->hostname().empty())
                    return std::unexpected(make_failure(FailureKind::Other, kRedirectPhrase, shown,
                                                        "redirect to an unsupported URL"));
                ++redirects;
                // 301, 302 and 303 turn into a GET without body or content-type, except for HEAD;
                // 307 and 308 repeat method and body unchanged.
                if ((status == 301 || status == 302 || status == 303) && method != "HEAD") {
                    method = "GET";
                    body.reset();
                    remove_headers(headers, "content-type");
                }
                // Credentials stay with the origin they were meant for.
                if (next->origin() != original_origin) {
                    // Only the caller's copies are removed; a Host header the caller set is kept
                    // as is.
                    remove_headers(headers, "authorization");
                    remove_headers(headers, "cookie");
                    remove_headers(headers, "proxy-authorization");
                }
                // shown follows the hop, so later failures name the URL that was being fetched.
                current = std::move(*next);
                shown = display_url(current);
                continue;
            }

            // Stays empty when the parser has already finished, as for HEAD, a 204 or a zero
            // length.
            std::string body;
            if (!parser->is_done()) {
                // Without the request's own limit the body gets a fresh body_timeout from the
                // moment the head has arrived.
                Clock::time_point body_deadline = own_limit ? head_deadline : Clock::now() + options.body_timeout;
                // From here the body's deadline alone bounds the reads.
                conn.tcp.expires_never();
                // A known length goes to read_sized_body; it counts the body itself, so the parser
                // is not advanced any further.
                if (!parser->chunked() && parser->content_length()) {
                    ec = read_sized_body(conn, stream, *parser->content_length(), body_deadline, body);
                } else {
                    // Chunked, or delimited by the end of the stream: the parser reads it, in
                    // reads of up to 64 KiB.
                    conn.buffer.reserve(64 * 1024);
                    // Only this one run_until call is bounded by the body deadline, so the whole
                    // chunked or stream-delimited body must arrive before it.
                    ec = run_until(conn, body_deadline, [&](auto handler) {
                        bhttp::async_read(stream, conn.buffer, *parser, std::move(handler));
                    });
                    // A TLS peer that just closes after a body delimited by the end of the stream.
                    if (ec == ssl::error::stream_truncated && parser->is_done()) ec = {};
                    // Taken out of the parser's message; the headers below are still read from the
                    // same message.
                    body = std::move(parser->get().body());
                }
                // Any body error, a time-out included, is reported as a Body failure, with
                // timed_out set for a time-out.
                if (ec) {
                    bool timed_out = ec == beast::error::timeout;
                    return std::unexpected(make_failure(FailureKind::Body, kBodyPhrase, shown, ec.message(), timed_out));
                }
            }

            // Carries the headers exactly as received, in order and with duplicates, next to the
            // decoded body.
            Response response;
            response.status = status;
            const auto& message = parser->get();
            std::optional<std::string_view> content_type;
            // The first content-type field decides the charset; content_type points into the
            // parser's message, which is still alive when decode_body runs.
            for (const auto& field : message) {
                response.headers.push_back({std::string(field.name_string()), std::string(field.value())});
                if (!content_type && iequals(field.name_string(), "content-type")) content_type = field.value();
            }
            // The rvalue overload can hand a valid UTF-8 body back without a copy.
            response.body = decode_body(std::move(body), content_type);
            return response;
        }
    }
};

// Building Impl reads the proxy settings; a throw from it is turned into a Failure by create.
Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>(options)) {}

Client::~Client() = default;

// The factory that turns setup exceptions into a Failure; the constructor itself lets them pass.
std::expected<std::unique_ptr<Client>, Failure> Client::create(ClientOptions options) {
    try {
        return std::make_unique<Client>(options);
    } catch (const std::bad_alloc&) {
        throw;  // out of memory is the run's internal error, not a network failure
    } catch (const std::exception& e) {
        // Built without a URL, so the description is "client setup error: " followed by the
        // exception's text.
        return std::unexpected(make_failure(FailureKind::Other, std::string("client setup error: ") + e.what(), "", e.what()));
    }
}

// Every failure comes back as a Failure: those thrown as values, such as a bad proxy setting, and
// other exceptions alike.
std::expected<Response, Failure> Client::send(const Request& request) {
    std::string shown;
    // Computed before the try so that a Failure made from a stray exception still names the URL,
    // without credentials; it stays empty when the URL does not parse.
    if (auto parsed = url::parse(request.url)) shown = display_url(*parsed);
    try {
        // Impl::send returns its own failures; only thrown ones reach the handlers below.
        return impl_->send(request);
    } catch (const Failure& failure) {
        return std::unexpected(failure);
    } catch (const std::bad_alloc&) {
        throw;  // out of memory is the run's internal error, not a network failure
    } catch (const std::exception& e) {
        return std::unexpected(make_failure(FailureKind::Other, kSendPhrase, shown, e.what()));
    }
}

}  // namespace tyvo::http
