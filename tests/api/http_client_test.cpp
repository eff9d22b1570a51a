// The HTTP client against real servers on this machine: scripted HTTP servers, a TLS
// server with a certificate made here, and tinyproxy.
#include "api/http_client.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "api/http_charset.hpp"
#include "api/http_proxy.hpp"
#include "api/url.hpp"
#include "base/utf8_text.hpp"
#include "support/fake_app.hpp"
#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

// Passed to posix_spawn so tinyproxy inherits this process's environment.
extern char** environ;

namespace tyvo::http {
namespace {

using namespace std::chrono_literals;
using test::HttpServer;
using test::Misbehaviour;
using test::RecordedRequest;
using test::Reply;

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnv {
public:
    // Restores in reverse order, so a variable set twice ends at its value from before the first
    // set. For example, if HTTP_PROXY was unset and then set to A and then to B, saved_ holds
    // [unset, A]. A is applied first and then the variable is unset.
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) apply(it->first, it->second);
    }
    // Records the present value, or nullopt when the variable is absent, before applying the new
    // one; a nullopt value unsets the variable.
    void set(const std::string& name, std::optional<std::string> value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        apply(name, value);
    }

private:
    // Overwrites an existing value (the last setenv argument is 1) or removes the variable when no
    // value is given.
    static void apply(const std::string& name, const std::optional<std::string>& value) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    // Pairs of name and previous value, in the order set was called.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Every variable that could route the client through a proxy or change which certificates it
// trusts. REQUEST_METHOD is included because its presence changes how HTTP_PROXY is treated in
// ProxySettingsFromTheEnvironment.
constexpr const char* kProxyVariables[] = {"ALL_PROXY",   "all_proxy", "HTTP_PROXY", "http_proxy",
                                           "HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy",
                                           "REQUEST_METHOD", "SSL_CERT_FILE", "SSL_CERT_DIR"};

class HttpClientTest : public ::testing::Test {
protected:
    HttpClientTest() {
        // Each listed variable is unset for the length of the test. env puts the previous values
        // back when the fixture is destroyed.
        for (const char* name : kProxyVariables) env.set(name, std::nullopt);
    }

    // For exchanges meant to fail: a stalled server is given up on quickly. Exchanges meant
    // to succeed keep the default limits.
    static ClientOptions short_limits() {
        // 500 ms each for connecting, for the head and for the body.
        ClientOptions o;
        o.connect_timeout = 500ms;
        o.head_timeout = 500ms;
        o.body_timeout = 500ms;
        return o;
    }

    static Request get(std::string url, std::vector<Header> headers = {}) {
        // Builds a GET with the given headers and the last two fields empty, so no body is sent.
        return Request{"GET", std::move(url), std::move(headers), std::nullopt, std::nullopt};
    }

    // Tests call env.set for their own variables, and the values are put back along with the
    // cleared ones when the fixture is destroyed.
    ScopedEnv env;
};

// A port on 127.0.0.1 where nothing listens (bound, then released).
std::uint16_t closed_port() {
    // Binding with sin_port left at zero lets the kernel choose a free port. getsockname reads the
    // port back before the socket is closed. Tinyproxy also uses the result as the port to
    // configure its proxy on.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Answers with "method target body" as plain text. For example, a POST of {"name":"x"} to /p comes
// back as "POST /p {"name":"x"}".
test::Handler echo_handler() {
    return [](const RecordedRequest& r) {
        return Reply(200, {{"content-type", "text/plain"}}, r.method + " " + r.target + " " + r.body);
    };
}

// ---------------------------------------------------------------------------------------
// Requests and replies

TEST_F(HttpClientTest, SendsHeadersInOrderAndReadsStatusHeadersAndBody) {
    // The reply headers go out in a fixed order, and the client must keep that order in
    // response->headers.
    HttpServer server([](const RecordedRequest&) {
        return Reply(201, {{"x-first", "1"}, {"content-type", "application/json"}, {"x-last", "3"}}, R"({"a":1})");
    });
    Client client;
    // The percent escape %2C in the query must reach the server as written, not decoded to a
    // comma.
    auto response = client.send(get(server.origin() + "/api/version?x=1&y=%2C",
                                    {{"accept", "application/json"},
                                     {"authorization", "Bearer t"},
                                     {"x-tyvo-request-id", "cli-1"},
                                     {"x-tyvo-actor-id", "tyvo-cli"},
                                     {"x-tyvo-actor-name", "Tyvo CLI"}}));
    ASSERT_TRUE(response) << response.error().description << ": " << response.error().cause;
    EXPECT_EQ(response->status, 201u);
    EXPECT_EQ(response->body, R"({"a":1})");
    ASSERT_GE(response->headers.size(), 3u);
    EXPECT_EQ(response->headers[0].name, "x-first");
    EXPECT_EQ(response->headers[1].name, "content-type");
    EXPECT_EQ(response->headers[2].name, "x-last");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/version?x=1&y=%2C");
    // host comes first, then the caller's headers in the order given, and nothing else is added
    // for a GET without a body.
    EXPECT_EQ(requests[0].header_names(),
              (std::vector<std::string>{"host", "accept", "authorization", "x-tyvo-request-id", "x-tyvo-actor-id",
                                        "x-tyvo-actor-name"}));
    // host includes the port, because the server does not listen on the default port.
    EXPECT_EQ(requests[0].header("host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(requests[0].header("authorization"), "Bearer t");
    EXPECT_EQ(requests[0].body, "");
}

// Uses Client::create rather than a plain Client and sends each case on that one client. A POST
// body of 12 bytes gets content-length 12. A POST with no body and a PATCH with an empty body
// still get content-length 0, while DELETE and GET without a body get none.
TEST_F(HttpClientTest, BodiesAndContentLength) {
    HttpServer server(echo_handler());
    auto created = Client::create();
    ASSERT_TRUE(created);
    Client& client = **created;
    struct Case {
        const char* method;
        std::optional<std::string> body;
        std::optional<std::string> content_length;  // as received
    };
    for (const Case& c : {Case{"POST", std::string(R"({"name":"x"})"), "12"}, Case{"POST", std::nullopt, "0"},
                          Case{"PATCH", std::string(""), "0"}, Case{"DELETE", std::nullopt, std::nullopt},
                          Case{"GET", std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.method);
        // Cleared before each send so that requests().at(0) is this case's request.
        server.clear_requests();
        std::vector<Header> headers;
        if (c.body) headers.push_back({"content-type", "application/json"});
        auto response = client.send(Request{c.method, server.origin() + "/p", headers, c.body, std::nullopt});
        ASSERT_TRUE(response) << response.error().cause;
        EXPECT_EQ(response->body, std::string(c.method) + " /p " + c.body.value_or(""));
        auto r = server.requests().at(0);
        EXPECT_EQ(r.header("content-length"), c.content_length);
        // content-type appears only where the test added it itself, which is exactly the cases
        // with a body.
        EXPECT_EQ(r.header("content-type").has_value(), c.body.has_value());
        if (c.body) {
            // With a body, content-length comes after every caller header.
            EXPECT_EQ(r.header_names().back(), "content-length");
        }
    }
}

// Each case's text is handed to the server as its whole reply. A chunked body of 5 + 6 bytes gives
// "hello world", and a body without a length runs until the connection closes. The 100 interim
// reply is skipped in favour of the final 404, a 204 has an empty body, and a 302 without a
// location is returned as it is rather than followed.
TEST_F(HttpClientTest, ReplyFraming) {
    struct Case {
        const char* name;
        std::string raw;
        unsigned status;
        std::string body;
    };
    const Case cases[] = {
        {"chunked", "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", 200,
         "hello world"},
        {"until close", "HTTP/1.1 200 OK\r\ncontent-type: text/plain\r\n\r\nno length", 200, "no length"},
        {"interim reply first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\ncontent-length: 2\r\n\r\nno",
         404, "no"},
        {"no body", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
        {"redirect without location", "HTTP/1.1 302 Found\r\ncontent-length: 4\r\n\r\nhere", 302, "here"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server(test::fixed(Reply::not_http(c.raw)));
        Client client;
        auto response = client.send(get(server.origin() + "/"));
        ASSERT_TRUE(response) << response.error().description << ": " << response.error().cause;
        EXPECT_EQ(response->status, c.status);
        EXPECT_EQ(response->body, c.body);
    }
}

TEST_F(HttpClientTest, LargeBodyHasNoLimit) {
    // 3 × 1024 × 1024 = 3,145,728 bytes must arrive in full.
    std::string big(3 * 1024 * 1024, 'x');
    HttpServer server([&](const RecordedRequest&) { return Reply(200, big); });
    Client client;
    auto response = client.send(get(server.origin() + "/"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body.size(), big.size());
}

// Text of `size` bytes in which ASCII alternates with two-, three- and four-byte UTF-8
// sequences, so that any cut is likely to fall inside a character.
std::string utf8_text(std::size_t size) {
    // Parts are appended in turn until size is reached, and then the text is trimmed to size. The
    // trim can leave part of a multi-byte sequence at the end, and the loop drops bytes until the
    // text is valid again. So the result can be up to three bytes shorter than size, and callers
    // use the returned length.
    static constexpr std::string_view kParts[] = {"plain ascii, ", "caf\xC3\xA9 ", "\xE2\x82\xAC ", "\xF0\x9F\x98\x80 ",
                                                  "{\"k\":[1,2]} "};
    std::string out;
    for (std::size_t i = 0; out.size() < size; ++i) out += kParts[i % std::size(kParts)];
    out.resize(size);
    while (!utf8::is_valid(out)) out.pop_back();  // no sequence cut at the end
    return out;
}

// The same text sent as chunks of the given sizes (the last chunk takes the rest).
std::string chunked(std::string_view body, std::vector<std::size_t> sizes) {
    std::string out;
    while (!body.empty()) {
        // Each chunk takes its length from the front of sizes, capped at what remains. Once sizes
        // runs out, the rest goes in one chunk. For example, a 10-byte body with sizes {1, 2}
        // gives chunks of 1, 2 and 7 bytes, each introduced by its length in hex, and then the
        // closing "0\r\n\r\n".
        std::size_t n = std::min(body.size(), sizes.empty() ? body.size() : sizes.front());
        if (!sizes.empty()) sizes.erase(sizes.begin());
        out += fmt::format("{:x}\r\n", n);
        out.append(body.substr(0, n));
        out += "\r\n";
        body.remove_prefix(n);
    }
    return out + "0\r\n\r\n";
}

TEST_F(HttpClientTest, BodiesSplitAcrossReadsArriveWhole) {
    // A body of 307,217 bytes before trimming, larger than 256 KiB and not a round number.
    const std::string body = utf8_text(300 * 1024 + 17);
    const std::string sized_head = fmt::format("HTTP/1.1 200 OK\r\ncontent-length: {}\r\n\r\n", body.size());
    const std::string chunked_head = "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n";
    const std::string close_head = "HTTP/1.1 200 OK\r\nconnection: close\r\n\r\n";
    // Cuts around a body that starts at `at`: inside the head, at the body's first byte,
    // inside multi-byte characters, around 64 KiB, and just before the end.
    auto cuts_from = [&](std::size_t at, std::size_t total) {
        // Offsets are into the raw reply, so at is the length of the head. 1 cuts inside the
        // status line, at − 3 and at − 1 cut inside the closing blank line, and total − 1 leaves a
        // single byte for the last read.
        return std::vector<std::size_t>{1, at - 3, at - 1, at, at + 1, at + 14, at + 15, at + 16, at + 65535,
                                        at + 65536, at + 65537, at + 200001, total - 1};
    };
    struct Case {
        const char* name;
        std::string raw;
        std::vector<std::size_t> cuts;
    };
    // Chunks of 1, 2, 65536, 3, 100000 and 7 bytes, then one chunk with the rest of the body.
    const std::string chunks = chunked(body, {1, 2, 65536, 3, 100000, 7});
    const Case cases[] = {
        {"content-length, in one piece", sized_head + body, {}},
        {"content-length, cut", sized_head + body, cuts_from(sized_head.size(), sized_head.size() + body.size())},
        {"content-length, the head alone first", sized_head + body, {sized_head.size()}},
        {"chunked, cut", chunked_head + chunks,
         {chunked_head.size() + 1, chunked_head.size() + 4, chunked_head.size() + 5, chunked_head.size() + 70000,
          chunked_head.size() + chunks.size() - 3}},
        {"until close, cut", close_head + body, cuts_from(close_head.size(), close_head.size() + body.size())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply is sent in pieces split at the case's offsets, with 2 ms pauses. A case
        // without offsets goes out whole.
        HttpServer server(test::fixed(Reply::not_http(c.raw).cut_at(c.cuts, 2ms)));
        Client client;
        auto response = client.send(get(server.origin() + "/"));
        ASSERT_TRUE(response) << response.error().description << ": " << response.error().cause;
        EXPECT_EQ(response->status, 200u);
        ASSERT_EQ(response->body.size(), body.size());
        // Inside EXPECT_TRUE, a failure prints the expression rather than both 300 KiB bodies.
        EXPECT_TRUE(response->body == body);
    }
}

TEST_F(HttpClientTest, LargeBodiesAreDecodedLikeSmallOnes) {
    // 204,800 bytes before trimming, cut at offsets 5000 and 150000, so the decoding has to work
    // across reads. A bad byte or a cut-off final sequence each become one three-byte replacement
    // in the expected text. The byte-order mark is dropped, and the latin1 body comes out
    // re-encoded as UTF-8.
    const std::string text = utf8_text(200 * 1024);
    struct Case {
        const char* name;
        std::string body;
        const char* content_type;
        std::string expected;
    };
    const Case cases[] = {
        {"valid UTF-8", text, "application/json", text},
        {"a bad byte in the middle", text.substr(0, 100000) + "\xFF" + text.substr(100000), "application/json",
         text.substr(0, 100000) + "\xEF\xBF\xBD" + text.substr(100000)},
        {"a sequence cut at the end", text + "\xF0\x9F\x98", "application/json", text + "\xEF\xBF\xBD"},
        {"byte-order mark", "\xEF\xBB\xBF" + text, "application/json", text},
        {"latin1", std::string(100000, 'a') + "\xE9", "text/plain; charset=latin1", std::string(100000, 'a') + "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server(test::fixed(Reply(200, {{"content-type", c.content_type}}, c.body).cut_at({5000, 150000})));
        Client client;
        auto response = client.send(get(server.origin() + "/"));
        ASSERT_TRUE(response) << response.error().description << ": " << response.error().cause;
        EXPECT_TRUE(response->body == c.expected);
    }
}

// The body has one window, however its bytes are spread over reads: a body that trickles in
// within the window for each piece but not for the whole runs out of time.
TEST_F(HttpClientTest, BodyWindowCoversTheWholeBody) {
    // The 4000-byte body is split at 100, 500, …, 3700: ten cuts with a 100 ms pause at each. Each
    // pause is within the 400 ms body window, but together they take about 1 s, so the body must
    // fail as timed out. The same holds with chunks of 400 bytes.
    const std::string body(4000, 'b');
    const std::string sized = fmt::format("HTTP/1.1 200 OK\r\ncontent-length: {}\r\n\r\n", body.size()) + body;
    const std::string chunks = "HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n" + chunked(body, {400});
    std::vector<std::size_t> cuts;
    for (std::size_t at = 100; at < 4000; at += 400) cuts.push_back(at);
    for (const std::string& raw : {sized, chunks}) {
        HttpServer server(test::fixed(Reply::not_http(raw).cut_at(cuts, 100ms)));
        ClientOptions options = short_limits();
        // A long head limit means only the body window can end the exchange.
        options.head_timeout = 30s;
        options.body_timeout = 400ms;
        Client client(options);
        auto response = client.send(get(server.origin() + "/"));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, FailureKind::Body) << response.error().cause;
        EXPECT_TRUE(response.error().timed_out);
    }
}

TEST_F(HttpClientTest, HeadRequestReadsNoBody) {
    HttpServer server([](const RecordedRequest&) {
        // If the client waited for the announced five bytes, it would sit until the body window
        // ran out instead of returning an empty body.
        return Reply(200, {{"content-length", "5"}}, "");  // a HEAD reply announces a body it does not send
    });
    Client client;
    auto response = client.send(Request{"HEAD", server.origin() + "/", {}, std::nullopt, std::nullopt});
    ASSERT_TRUE(response) << response.error().cause;
    EXPECT_EQ(response->status, 200u);
    EXPECT_EQ(response->body, "");
}

// ---------------------------------------------------------------------------------------
// Failures

TEST_F(HttpClientTest, RefusedRequestsAreNeverSent) {
    HttpServer server(echo_handler());
    Client client;
    struct Case {
        const char* name;
        Request request;
    };
    const std::string url = server.origin() + "/x";
    // Every case must fail with kind Other and a description starting "builder error". The server
    // must record no request at all, and the empty check after the bad URL covers all six.
    const Case cases[] = {
        {"line feed in a header value", Request{"GET", url, {{"authorization", "Bearer a\nb"}}, {}, {}}},
        {"DEL in a header value", Request{"GET", url, {{"x-a", std::string("a\x7f")}}, {}, {}}},
        {"blank in a header name", Request{"GET", url, {{"x a", "1"}}, {}, {}}},
        {"bad method", Request{"GE T", url, {}, {}, {}}},
        {"not http", Request{"GET", "ftp://127.0.0.1/x", {}, {}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto response = client.send(c.request);
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, FailureKind::Other);
        EXPECT_TRUE(response.error().description.starts_with("builder error")) << response.error().description;
    }
    auto bad_url = client.send(get("not a url"));
    ASSERT_FALSE(bad_url);
    EXPECT_EQ(bad_url.error().kind, FailureKind::Other);
    EXPECT_TRUE(server.requests().empty());

    // A tab is allowed in a header value.
    auto tab = client.send(get(url, {{"x-a", "a\tb"}}));
    ASSERT_TRUE(tab);
    EXPECT_EQ(server.requests().at(0).header("x-a"), "a\tb");
}

TEST_F(HttpClientTest, ConnectionRefusedIsAConnectFailure) {
    // Nothing listens on this port, so the refusal comes at once: a Connect failure that did not
    // time out. The description names the full URL.
    std::uint16_t port = closed_port();
    Client client(short_limits());
    auto response = client.send(get("http://127.0.0.1:" + std::to_string(port) + "/api/version"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, FailureKind::Connect);
    EXPECT_FALSE(response.error().timed_out);
    EXPECT_EQ(response.error().description,
              "error sending request for url (http://127.0.0.1:" + std::to_string(port) + "/api/version)");
}

TEST_F(HttpClientTest, ConnectLimitIsAConnectFailure) {
    // A listener with a full accept queue never completes the handshake of a further client.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 0), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    // The second connection fills the queue of a listener with backlog 0. The sockets are closed
    // only after send returns, so the queue stays full for the whole attempt.
    int filler = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(filler, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    ClientOptions options = short_limits();
    // A 200 ms connect limit against a 30 s head limit means only the connect limit can fire,
    // giving a Connect failure marked as timed out.
    options.connect_timeout = 200ms;
    options.head_timeout = 30s;
    Client client(options);
    auto response = client.send(get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/"));
    ::close(filler);
    ::close(fd);
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, FailureKind::Connect);
    EXPECT_TRUE(response.error().timed_out);
}

TEST_F(HttpClientTest, MisbehavingServers) {
    struct Case {
        const char* name;
        Reply reply;
        FailureKind kind;
        bool timed_out;
        const char* phrase;
    };
    // With 500 ms limits, a stall before the head is a Timeout and a stall anywhere in a body is a
    // timed-out Body failure. A server that closes or speaks something other than HTTP before the
    // head is a Send failure. A body cut short or broken without a stall is a Body failure that
    // did not time out. The description is always the phrase, " for url (", the URL and ")".
    const Case cases[] = {
        {"stall before the head", Reply::stall_before_head(), FailureKind::Timeout, true,
         "error sending request"},
        {"stall inside the body", Reply::stall_in_body("0123456789"), FailureKind::Body, true,
         "error decoding response body"},
        {"closed without answer", Reply::close_connection(), FailureKind::Send, false,
         "error sending request"},
        {"not HTTP", Reply::not_http("SSH-2.0-OpenSSH_9.2\r\n\r\n"),
         FailureKind::Send, false, "error sending request"},
        {"closed inside the body",
         Reply::not_http("HTTP/1.1 200 OK\r\ncontent-length: 100\r\n\r\nshort"),
         FailureKind::Body, false, "error decoding response body"},
        {"broken chunk",
         Reply::not_http("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\nzz\r\nhello\r\n0\r\n\r\n"),
         FailureKind::Body, false, "error decoding response body"},
        {"stall inside a long body", Reply::stall_in_body(std::string(1 << 20, 'x')), FailureKind::Body, true,
         "error decoding response body"},
        {"stall inside a chunked body",
         Reply::raw_then_stall("HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n5\r\nhello\r\n"),
         FailureKind::Body, true, "error decoding response body"},
        {"stall inside a body that ends with the stream", Reply::raw_then_stall("HTTP/1.1 200 OK\r\n\r\npartial"),
         FailureKind::Body, true, "error decoding response body"},
        {"closed inside a long body",
         Reply::not_http("HTTP/1.1 200 OK\r\ncontent-length: 2000000\r\n\r\n" + std::string(1000000, 'x')),
         FailureKind::Body, false, "error decoding response body"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpServer server(test::fixed(c.reply));
        Client client(short_limits());
        const std::string url = server.origin() + "/api/status";
        auto response = client.send(get(url));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, c.kind) << response.error().cause;
        EXPECT_EQ(response.error().timed_out, c.timed_out);
        EXPECT_EQ(response.error().description, std::string(c.phrase) + " for url (" + url + ")");
    }
}

TEST_F(HttpClientTest, HeadAndBodyHaveSeparateWindows) {
    // The head comes late in the first window and the rest of the body late in the second:
    // together they take longer than either window.
    HttpServer server([](const RecordedRequest&) {
        // The head is held back 1.2 s and the body is split by a 1.2 s pause. Each wait fits its
        // own 2 s window, but together they take 2.4 s.
        Reply reply = Reply(200, "first half|second half").after(1200ms);
        reply.body_pause = 1200ms;
        return reply;
    });
    ClientOptions options;
    options.head_timeout = 2s;
    options.body_timeout = 2s;
    Client client(options);
    auto response = client.send(get(server.origin() + "/"));
    ASSERT_TRUE(response) << response.error().description << ": " << response.error().cause;
    EXPECT_EQ(response->body, "first half|second half");
}

TEST_F(HttpClientTest, RequestLimitReplacesTheClientWindows) {
    HttpServer server([](const RecordedRequest& r) {
        // The path decides the behaviour; any other path, /stall-head included, stalls before the
        // head.
        if (r.target == "/slow") return Reply(200, "done").after(600ms);
        if (r.target == "/stall-body") return Reply::stall_in_body("0123456789");
        return Reply::stall_before_head();
    });
    ClientOptions options = short_limits();
    options.head_timeout = 100ms;
    options.body_timeout = 100ms;
    Client client(options);

    // Too slow for the client's window, but within the request's own limit.
    Request slow = get(server.origin() + "/slow");
    // Without a limit of its own, the 600 ms delay is beyond the client's 100 ms head window and
    // the request fails.
    EXPECT_FALSE(client.send(slow));
    // With its own limit of 10 s, the same request succeeds, so the request limit replaces the
    // client windows rather than adding to them.
    slow.timeout = 10s;
    auto response = client.send(slow);
    ASSERT_TRUE(response) << response.error().cause;
    EXPECT_EQ(response->body, "done");

    // Running out of the request's limit is a time-out before the head, a timed-out body after it.
    Request stall = get(server.origin() + "/stall-head");
    stall.timeout = 300ms;
    auto head = client.send(stall);
    ASSERT_FALSE(head);
    EXPECT_EQ(head.error().kind, FailureKind::Timeout);
    EXPECT_TRUE(head.error().timed_out);

    Request stall_body = get(server.origin() + "/stall-body");
    stall_body.timeout = 300ms;
    auto body = client.send(stall_body);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error().kind, FailureKind::Body);
    EXPECT_TRUE(body.error().timed_out);
}

TEST_F(HttpClientTest, ClientIsReusableAfterFailures) {
    // Sends a failing stalled request and then an ordinary one three times over on one client.
    // Every ordinary send must still succeed, so a failed exchange leaves nothing behind that
    // breaks later sends.
    HttpServer server([](const RecordedRequest& r) {
        if (r.target == "/stall") return Reply::stall_before_head();
        return Reply(200, "fine");
    });
    Client client;
    Request stall = get(server.origin() + "/stall");
    stall.timeout = 200ms;
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(client.send(stall));
        auto ok = client.send(get(server.origin() + "/ok"));
        ASSERT_TRUE(ok);
        EXPECT_EQ(ok->body, "fine");
    }
}

// ---------------------------------------------------------------------------------------
// Redirects

Reply redirect(unsigned status, std::string location) {
    // A redirect of the given status with a location header and an empty body.
    return Reply(status, {{"location", std::move(location)}}, "");
}

TEST_F(HttpClientTest, RedirectsKeepAuthorizationOnlyWithinTheOrigin) {
    HttpServer other([](const RecordedRequest& r) {
        // Builds its way back from the x-back-port header, which must survive the cross-origin hop
        // even though authorization does not.
        if (r.target == "/away") return redirect(302, "http://127.0.0.1:" + r.header("x-back-port").value() + "/final");
        return Reply(200, "other");
    });
    HttpServer origin([&](const RecordedRequest& r) {
        // A relative location is resolved against the requesting origin, keeping both path and
        // query.
        if (r.target == "/same") return redirect(301, "/api/landed?q=1");
        if (r.target == "/leave") return redirect(302, other.origin() + "/landing");
        if (r.target == "/leave-and-return") return redirect(307, other.origin() + "/away");
        return Reply(200, "here " + r.target);
    });
    Client client;
    std::vector<Header> headers = {{"authorization", "Bearer secret"},
                                   {"x-back-port", std::to_string(origin.port())}};

    auto same = client.send(get(origin.origin() + "/same", headers));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->body, "here /api/landed?q=1");
    EXPECT_EQ(origin.requests().back().header("authorization"), "Bearer secret");

    auto leave = client.send(get(origin.origin() + "/leave", headers));
    ASSERT_TRUE(leave);
    EXPECT_EQ(leave->body, "other");
    EXPECT_FALSE(other.requests().back().header("authorization"));
    EXPECT_EQ(other.requests().back().header("x-back-port"), std::to_string(origin.port()));

    // Once dropped it stays dropped, even back at the original origin.
    origin.clear_requests();
    // The chain is origin /leave-and-return, then other /away, then origin /final. Authorization
    // must be absent at /final even though it is back on the first origin.
    auto back = client.send(get(origin.origin() + "/leave-and-return", headers));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->body, "here /final");
    EXPECT_FALSE(origin.requests().back().header("authorization"));
}

TEST_F(HttpClientTest, RedirectMethodAndBody) {
    HttpServer server([](const RecordedRequest& r) {
        // /to/<status> answers with that redirect status to /end, and /end echoes the method, body
        // and content-type, with "-" when there is no content-type.
        if (r.target.starts_with("/to/")) return redirect(static_cast<unsigned>(std::stoi(r.target.substr(4))), "/end");
        return Reply(200, r.method + " " + r.body + " " + r.header("content-type").value_or("-"));
    });
    Client client;
    struct Case {
        unsigned status;
        std::string expected;
    };
    // 301, 302 and 303 resend a POST as a GET without body or content-type, giving "GET", an empty
    // body and "-", hence the two spaces. 307 and 308 resend the POST with its body and
    // content-type.
    for (const Case& c : {Case{301, "GET  -"}, Case{302, "GET  -"}, Case{303, "GET  -"},
                          Case{307, "POST {} application/json"}, Case{308, "POST {} application/json"}}) {
        SCOPED_TRACE(c.status);
        auto response = client.send(Request{"POST", server.origin() + "/to/" + std::to_string(c.status),
                                            {{"content-type", "application/json"}}, std::string("{}"), std::nullopt});
        ASSERT_TRUE(response) << response.error().description;
        EXPECT_EQ(response->body, c.expected);
    }
}

TEST_F(HttpClientTest, AtMostTenRedirectsInARow) {
    HttpServer server([](const RecordedRequest& r) {
        // /n redirects to /n−1 and /0 answers, so a request for /n takes n redirects.
        int n = std::stoi(r.target.substr(1));
        if (n == 0) return Reply(200, "end");
        return redirect(302, fmt::format("/{}", n - 1));
    });
    Client client;
    // Ten redirects in a row, from /10 down to /0, are allowed.
    auto ten = client.send(get(server.origin() + "/10"));
    ASSERT_TRUE(ten);
    EXPECT_EQ(ten->body, "end");

    // From /11 the eleventh redirect would be the one from /1, so the failure description names
    // /1.
    auto eleven = client.send(get(server.origin() + "/11"));
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().kind, FailureKind::Other);
    EXPECT_EQ(eleven.error().description, "error following redirect for url (" + server.origin() + "/1)");
}

TEST_F(HttpClientTest, UnusableRedirectTargets) {
    HttpServer server([](const RecordedRequest& r) {
        // One location is malformed and the other uses a file scheme. Both must fail with kind
        // Other and the "error following redirect" prefix.
        if (r.target == "/bad") return redirect(302, "http://[::1");
        return redirect(302, "file:///etc/passwd");
    });
    Client client;
    for (const char* path : {"/bad", "/file"}) {
        SCOPED_TRACE(path);
        auto response = client.send(get(server.origin() + path));
        ASSERT_FALSE(response);
        EXPECT_EQ(response.error().kind, FailureKind::Other);
        EXPECT_TRUE(response.error().description.starts_with("error following redirect for url (")) << response.error().description;
    }
}

// ---------------------------------------------------------------------------------------
// Body text

TEST(HttpCharset, CharsetOfContentType) {
    struct Case {
        const char* content_type;
        std::optional<std::string> charset;
    };
    // Other parameters are skipped, the value's quotes are removed and trailing blanks are
    // trimmed. charset with no value, or an empty value, gives nothing. So does a type with no
    // slash or an empty part before it, even when a valid charset follows.
    const Case cases[] = {
        {"application/json", std::nullopt},
        {"application/json; charset=utf-8", "utf-8"},
        {"text/plain;charset=\"ISO-8859-1\"", "ISO-8859-1"},
        {"text/plain; format=flowed; charset=latin1 ", "latin1"},
        {"text/plain; charset", std::nullopt},
        {"text/plain; charset=", std::nullopt},
        {"nonsense; charset=latin1", std::nullopt},
        {"/json; charset=latin1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(content_type_charset(c.content_type), c.charset) << c.content_type;
}

TEST(HttpCharset, DecodesByLabelAndByteOrderMark) {
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> content_type;
        std::string text;
    };
    // decode_body takes the raw bytes and an optional content type. Going by the case names, UTF-8
    // is the default and bad sequences are replaced. latin1 and US-ASCII labels are read as
    // windows-1252, and utf-16 without an endianness means little endian. A byte-order mark wins
    // over any declared charset, and an unknown label or an unparsable type falls back to UTF-8.
    const Case cases[] = {
        {"utf-8 by default", "caf\xC3\xA9", std::nullopt, "caf\xC3\xA9"},
        {"bad utf-8 bytes", "a\xFF" "b\xC3" "c\xE2\x82", std::nullopt, "a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD"},
        {"surrogate encoded in utf-8", "\xED\xA0\x80", std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"overlong", "\xC0\xAF", std::nullopt, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"four bytes", "\xF0\x9F\x98\x80", "text/plain; charset=utf8", "\xF0\x9F\x98\x80"},
        {"latin1 is windows-1252", "caf\xE9 \x80 \x81", "text/plain; charset=latin1", "caf\xC3\xA9 \xE2\x82\xAC \xC2\x81"},
        {"us-ascii is windows-1252 too", "\x93q\x94", "text/plain; charset=US-ASCII", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"utf-16le", std::string("h\0i\0", 4), "application/json; charset=utf-16le", "hi"},
        {"utf-16 means little endian", std::string("h\0", 2), "application/json; charset=utf-16", "h"},
        {"utf-16be with a pair", std::string("\xD8\x3D\xDE\x00", 4), "text/plain; charset=UTF-16BE", "\xF0\x9F\x98\x80"},
        {"utf-16 lone surrogate and odd byte", std::string("\x00\xD8" "a\0" "z", 5), "text/plain; charset=utf-16le",
         "\xEF\xBF\xBD" "a\xEF\xBF\xBD"},
        {"utf-8 mark wins over the charset", "\xEF\xBB\xBF\xC3\xA9", "text/plain; charset=latin1", "\xC3\xA9"},
        {"utf-16be mark", std::string("\xFE\xFF\0h", 4), std::nullopt, "h"},
        {"utf-16le mark", std::string("\xFF\xFEh\0", 4), "text/plain; charset=utf-8", "h"},
        {"unknown label is utf-8", "caf\xC3\xA9", "text/plain; charset=klingon", "caf\xC3\xA9"},
        {"unparsable type is utf-8", "caf\xC3\xA9", "charset=latin1", "caf\xC3\xA9"},
        {"legacy single byte", "\xB1", "text/plain; charset=iso-8859-2", "\xC4\x85"},
        {"legacy multi byte", "\x82\xA0", "text/plain; charset=shift_jis", "\xE3\x81\x82"},
        {"replacement encoding", "abc", "text/plain; charset=iso-2022-kr", "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<std::string_view> type;
        if (c.content_type) type = *c.content_type;
        EXPECT_EQ(decode_body(c.bytes, type), c.text);
        // The second call passes an rvalue copy, and both forms must produce the same text.
        EXPECT_EQ(decode_body(std::string(c.bytes), type), c.text);  // a body given up
    }
}

TEST(HttpCharset, LabelsAreMatchedWithoutCaseOrSurroundingBlanks) {
    // Case and blanks or tabs around the label do not matter, and aliases resolve to one canonical
    // name. utf-32 is not recognised, and a blank inside the label is not removed.
    EXPECT_EQ(encoding_for_label(" UTF-8\t"), "UTF-8");
    EXPECT_EQ(encoding_for_label("Latin1"), "windows-1252");
    EXPECT_EQ(encoding_for_label("ISO_8859-1:1987"), "windows-1252");
    EXPECT_EQ(encoding_for_label("utf-16"), "UTF-16LE");
    EXPECT_FALSE(encoding_for_label("utf-32"));
    EXPECT_FALSE(encoding_for_label("latin 1"));
}

TEST_F(HttpClientTest, BodyIsDecodedInTheCharsetOfItsReply) {
    HttpServer server([](const RecordedRequest&) {
        // The header name is written in mixed case and must still be found, so the ISO-8859-1 body
        // arrives re-encoded as UTF-8.
        return Reply(200, {{"Content-Type", "application/json; charset=ISO-8859-1"}}, "{\"name\":\"Jos\xE9\"}");
    });
    Client client;
    auto response = client.send(get(server.origin() + "/"));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->body, "{\"name\":\"Jos\xC3\xA9\"}");
}

// ---------------------------------------------------------------------------------------
// Proxies

TEST_F(HttpClientTest, ProxySettingsFromTheEnvironment) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> vars;
        std::optional<std::string> http;
        std::optional<std::string> https;
        std::string no_proxy;
    };
    // all_proxy applies to both schemes, a scheme-specific variable beats it, and upper case beats
    // lower case for the same name. An empty value counts as unset. With REQUEST_METHOD set,
    // HTTP_PROXY is ignored, while http_proxy or ALL_PROXY still apply. NO_PROXY beats no_proxy.
    const Case cases[] = {
        {"nothing", {}, std::nullopt, std::nullopt, ""},
        {"all for both", {{"all_proxy", "a:1"}}, "a:1", "a:1", ""},
        {"scheme wins over all", {{"ALL_PROXY", "a:1"}, {"http_proxy", "h:2"}}, "h:2", "a:1", ""},
        {"upper case wins", {{"HTTPS_PROXY", "S:1"}, {"https_proxy", "s:1"}}, std::nullopt, "S:1", ""},
        {"empty is unset", {{"HTTP_PROXY", ""}, {"http_proxy", "h:2"}}, "h:2", std::nullopt, ""},
        {"CGI ignores HTTP_PROXY", {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "evil:1"}}, std::nullopt, std::nullopt, ""},
        {"CGI keeps http_proxy", {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "evil:1"}, {"http_proxy", "h:2"}}, "h:2",
         std::nullopt, ""},
        {"CGI falls back to all", {{"REQUEST_METHOD", "GET"}, {"HTTP_PROXY", "evil:1"}, {"ALL_PROXY", "a:1"}}, "a:1",
         "a:1", ""},
        {"exclusions", {{"no_proxy", "x"}, {"NO_PROXY", "y"}}, std::nullopt, std::nullopt, "y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This guard restores each case's variables on top of the fixture's cleared state, so
        // cases do not leak into each other.
        ScopedEnv local;
        for (const auto& [name, value] : c.vars) local.set(name, value);
        ProxySettings s = proxy_settings_from_env();
        EXPECT_EQ(s.http, c.http);
        EXPECT_EQ(s.https, c.https);
        EXPECT_EQ(s.no_proxy, c.no_proxy);
    }
}

TEST(HttpProxy, NoProxyMatching) {
    struct Case {
        const char* no_proxy;
        const char* host;
        std::uint16_t port;
        bool matches;
    };
    // * matches everything. A bare name matches itself and its subdomains but not a longer name
    // that merely ends the same way, and a leading "." or "*." behaves the same. Matching ignores
    // case, and entries are comma-separated with blanks allowed. A port limits an entry to that
    // port. IPv4 and IPv6 entries match exactly or by prefix length, with or without brackets.
    // Address entries never match names or the other address family, and an empty list or bare
    // commas match nothing.
    const Case cases[] = {
        {"*", "example.com", 80, true},
        {"example.com", "example.com", 80, true},
        {"example.com", "api.example.com", 80, true},
        {"example.com", "badexample.com", 80, false},
        {".example.com", "example.com", 80, true},
        {".example.com", "a.b.example.com", 80, true},
        {"*.example.com", "a.example.com", 80, true},
        {"Example.COM", "example.com", 80, true},
        {"other.org, example.com ", "example.com", 443, true},
        {"example.com:8080", "example.com", 8080, true},
        {"example.com:8080", "example.com", 80, false},
        {"10.0.0.1", "10.0.0.1", 80, true},
        {"10.0.0.1", "10.0.0.2", 80, false},
        {"10.0.0.0/8", "10.200.3.4", 80, true},
        {"10.0.0.0/8", "11.0.0.1", 80, false},
        {"192.168.1.0/24:443", "192.168.1.7", 443, true},
        {"192.168.1.0/24:443", "192.168.1.7", 80, false},
        {"::1", "[::1]", 80, true},
        {"[fd00::1]:8443", "[fd00::1]", 8443, true},
        {"fd00::/8", "[fd12::5]", 80, true},
        {"fd00::/8", "10.0.0.1", 80, false},
        {"10.0.0.1", "ten.example", 80, false},
        {"", "example.com", 80, false},
        {",,", "example.com", 80, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(no_proxy_matches(c.no_proxy, c.host, c.port), c.matches) << c.no_proxy << " / " << c.host;
}

TEST(HttpProxy, LoopbackHosts) {
    struct Case {
        const char* url;
        bool loopback;
    };
    const Case cases[] = {
        {"http://localhost:1/", true},         {"http://LOCALHOST:1/", true},
        {"http://127.0.0.1:1/", true},         {"http://127.200.3.4:1/", true},
        {"http://[::1]:1/", true},             {"http://[0:0:0:0:0:0:0:1]:1/", true},
        {"http://localhost.:1/", false},       {"http://[::ffff:127.0.0.1]:1/", false},
        {"http://128.0.0.1:1/", false},        {"http://api.localhost:1/", false},
        {"http://example.com/", false},        {"http://0.0.0.0:1/", false},
    };
    for (const Case& c : cases) {
        auto u = url::parse(c.url);
        ASSERT_TRUE(u) << c.url;
        EXPECT_EQ(is_loopback_host(*u), c.loopback) << c.url;
    }
}

// An address that is not loopback by the client's rule, yet reaches this machine: Linux
// connects 0.0.0.0 to the local host, where servers listen on 127.0.0.1.
constexpr const char* kNotLoopback = "0.0.0.0";

TEST_F(HttpClientTest, LoopbackNeverGoesThroughAProxy) {
    HttpServer server([](const RecordedRequest& r) { return Reply(200, r.target); });
    // Both proxy settings point at a closed port, so any request routed through them would fail.
    // Both loopback spellings must still reach the server directly.
    const std::string dead = "http://127.0.0.1:" + std::to_string(closed_port());
    env.set("HTTP_PROXY", dead);
    env.set("ALL_PROXY", dead);
    Client client;
    for (std::string host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        auto response = client.send(get("http://" + host + ":" + std::to_string(server.port()) + "/direct"));
        ASSERT_TRUE(response) << response.error().description << ": " << response.error().cause;
        EXPECT_EQ(response->body, "/direct");
    }
}

TEST_F(HttpClientTest, ProxyAndNoProxyForOtherHosts) {
    HttpServer server([](const RecordedRequest& r) { return Reply(200, r.target); });
    const std::string port = std::to_string(server.port());
    const std::string url = std::string("http://") + kNotLoopback + ":" + port + "/x";
    env.set("HTTP_PROXY", "http://127.0.0.1:" + std::to_string(closed_port()));

    {
        Client client(short_limits());
        auto through_dead_proxy = client.send(get(url));
        ASSERT_FALSE(through_dead_proxy);
        EXPECT_EQ(through_dead_proxy.error().kind, FailureKind::Connect);
        EXPECT_TRUE(server.requests().empty());
    }
    // Each form must make the same URL go direct: the exact address, "*", a prefix inside a list,
    // and address plus port. A new client is built after each change of NO_PROXY.
    for (std::string no_proxy : std::vector<std::string>{"0.0.0.0", "*", "example.com, 0.0.0.0/8", "0.0.0.0:" + port}) {
        SCOPED_TRACE(no_proxy);
        env.set("NO_PROXY", no_proxy);
        Client client;
        auto direct = client.send(get(url));
        ASSERT_TRUE(direct) << direct.error().cause;
        EXPECT_EQ(direct->body, "/x");
    }
}

// ---------------------------------------------------------------------------------------
// TLS

struct KeyAndCert {
    // Owns both objects and frees them on destruction. Copying is deleted so that they are never
    // freed twice.
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    KeyAndCert() = default;
    KeyAndCert(const KeyAndCert&) = delete;
    KeyAndCert& operator=(const KeyAndCert&) = delete;
    ~KeyAndCert() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    std::string pem() const {
        // Writes the certificate in PEM to a memory BIO and copies the bytes out before the BIO is
        // freed.
        BIO* bio = BIO_new(BIO_s_mem());
        PEM_write_bio_X509(bio, cert);
        char* data = nullptr;
        long n = BIO_get_mem_data(bio, &data);
        std::string out(data, static_cast<std::size_t>(n));
        BIO_free(bio);
        return out;
    }
};

// A self-signed certificate for the given subject alternative names ("DNS:x,IP:y").
void make_self_signed(KeyAndCert& kc, const std::string& alt_names) {
    // The ASSERTs here return early from this void function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test too.
    kc.key = EVP_EC_gen("P-256");
    ASSERT_NE(kc.key, nullptr);
    kc.cert = X509_new();
    X509_set_version(kc.cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(kc.cert), 1);
    // Valid from one hour before now until one hour after.
    X509_gmtime_adj(X509_getm_notBefore(kc.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(kc.cert), 3600);
    X509_set_pubkey(kc.cert, kc.key);
    X509_NAME* name = X509_get_subject_name(kc.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("tyvo test"), -1, -1, 0);
    // The issuer is the subject itself and the certificate is signed with its own key, so it is
    // self-signed.
    X509_set_issuer_name(kc.cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, kc.cert, kc.cert, nullptr, nullptr, 0);
    // Adds the requested alternative names and a critical CA:TRUE, so that the certificate can
    // also serve as its own trust anchor through SSL_CERT_FILE.
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, alt_names}, std::pair{NID_basic_constraints, std::string("critical,CA:TRUE")}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
        ASSERT_NE(ext, nullptr);
        X509_add_ext(kc.cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    ASSERT_GT(X509_sign(kc.cert, kc.key, EVP_sha256()), 0);
}

// Answers every TLS connection with "200 secure" on a thread of its own.
class TlsServer {
public:
    explicit TlsServer(const KeyAndCert& kc) {
        ctx_ = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate(ctx_, kc.cert);
        SSL_CTX_use_PrivateKey(ctx_, kc.key);
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 8);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~TlsServer() {
        // shutdown makes the blocked accept fail, which ends the loop in serve. Only then can the
        // thread be joined and the socket closed.
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        SSL_CTX_free(ctx_);
    }
    std::uint16_t port() const { return port_; }
    int handshakes() const { return handshakes_; }

private:
    // Handles one request per connection. A 5 s receive limit keeps a silent client from holding
    // the thread. Handshakes are counted only when they succeed. The request is read up to its
    // blank line and always answered with the same reply, which closes the connection.
    void serve() {
        while (!stop_) {
            int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) break;
            timeval tv{5, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            SSL* ssl = SSL_new(ctx_);
            SSL_set_fd(ssl, client);
            if (SSL_accept(ssl) == 1) {
                ++handshakes_;
                std::string request;
                char buffer[4096];
                while (request.find("\r\n\r\n") == std::string::npos) {
                    int n = SSL_read(ssl, buffer, sizeof buffer);
                    if (n <= 0) break;
                    request.append(buffer, static_cast<std::size_t>(n));
                }
                std::string reply = "HTTP/1.1 200 OK\r\ncontent-length: 6\r\nconnection: close\r\n\r\nsecure";
                SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
                SSL_shutdown(ssl);
            }
            SSL_free(ssl);
            ::close(client);
        }
    }

    SSL_CTX* ctx_ = nullptr;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Atomic because the serving thread increments it while the test thread reads it.
    std::atomic<int> handshakes_{0};
};

TEST_F(HttpClientTest, UntrustedCertificateIsRefused) {
    KeyAndCert kc;
    ASSERT_NO_FATAL_FAILURE(make_self_signed(kc, "IP:127.0.0.1,DNS:localhost"));
    TlsServer server(kc);
    Client client;
    auto response = client.send(get("https://127.0.0.1:" + std::to_string(server.port()) + "/"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, FailureKind::Connect);
    EXPECT_NE(response.error().cause.find("certificate verify failed"), std::string::npos) << response.error().cause;
    EXPECT_EQ(server.handshakes(), 0);
}

TEST_F(HttpClientTest, TrustedCertificateMustNameTheHost) {
    KeyAndCert kc;
    ASSERT_NO_FATAL_FAILURE(make_self_signed(kc, "IP:127.0.0.1,DNS:localhost"));
    test::TempDir dir;
    env.set("SSL_CERT_FILE", dir.write_file("ca.pem", kc.pem()).string());
    TlsServer server(kc);
    const std::string port = std::to_string(server.port());
    Client client;
    for (std::string host : {"127.0.0.1", "localhost"}) {
        auto response = client.send(get("https://" + host + ":" + port + "/"));
        ASSERT_TRUE(response) << host << ": " << response.error().cause;
        EXPECT_EQ(response->body, "secure");
    }
    // 127.0.0.2 reaches the same listener only if it listens on it; use a name it lacks instead.
    KeyAndCert other;
    ASSERT_NO_FATAL_FAILURE(make_self_signed(other, "DNS:elsewhere.example"));
    test::TempDir dir2;
    env.set("SSL_CERT_FILE", dir2.write_file("ca.pem", other.pem()).string());
    TlsServer wrong_name(other);
    Client fresh;
    auto refused = fresh.send(get("https://127.0.0.1:" + std::to_string(wrong_name.port()) + "/"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, FailureKind::Connect);
    EXPECT_NE(refused.error().cause.find("certificate verify failed"), std::string::npos) << refused.error().cause;
}

// ---------------------------------------------------------------------------------------
// A real proxy

std::optional<std::string> tinyproxy_binary() {
    for (const char* path : {"/usr/sbin/tinyproxy", "/usr/bin/tinyproxy"})
        if (::access(path, X_OK) == 0) return std::string(path);
    return std::nullopt;
}

// tinyproxy on 127.0.0.1 with its own configuration, stopped on destruction.
class Tinyproxy {
public:
    explicit Tinyproxy(const std::string& binary, const std::string& extra_config = "") {
        // Uses closed_port to choose a free port, then writes a configuration that listens on it
        // and accepts only 127.0.0.1.
        port_ = closed_port();
        std::string config = "Port " + std::to_string(port_) +
                             "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\nMaxClients 20\nLogLevel Info\n" +
                             extra_config;
        config_path_ = dir_.write_file("tinyproxy.conf", config).string();
        log_path_ = (dir_.path() / "tinyproxy.log").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Output from the child goes to the log file, with the second descriptor duplicated onto
        // the first, so log() shows both streams.
        posix_spawn_file_actions_addopen(&actions, 1, log_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args{binary, "-d", "-c", config_path_};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int rc = posix_spawn(&pid_, binary.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // If the spawn fails, pid_ stays -1, so ready reports false and the destructor signals
        // nothing.
        if (rc != 0) pid_ = -1;
    }
    ~Tinyproxy() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // Waits until it accepts connections (or gives up after a while).
    bool ready() const {
        if (pid_ <= 0) return false;
        // Tries up to 200 times, 25 ms apart, for about 5 s in all.
        for (int i = 0; i < 200; ++i) {
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(port_);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
            ::close(fd);
            if (ok) return true;
            std::this_thread::sleep_for(25ms);
        }
        return false;
    }
    std::string url(const std::string& userinfo = "") const {
        return "http://" + userinfo + "127.0.0.1:" + std::to_string(port_);
    }
    std::string log() const {
        std::FILE* f = std::fopen(log_path_.c_str(), "r");
        if (!f) return {};
        std::string out;
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) out.append(buffer, n);
        std::fclose(f);
        return out;
    }

private:
    test::TempDir dir_;
    std::string config_path_;
    std::string log_path_;
    std::uint16_t port_ = 0;
    pid_t pid_ = -1;
};

TEST_F(HttpClientTest, ThroughTinyproxy) {
    auto binary = tinyproxy_binary();
    if (!binary) GTEST_SKIP() << "tinyproxy is not installed";
    Tinyproxy proxy(*binary);
    ASSERT_TRUE(proxy.ready()) << proxy.log();

    HttpServer server([](const RecordedRequest& r) {
        return Reply(200, r.target + " " + r.header("authorization").value_or("-") + " " +
                              r.header("proxy-authorization").value_or("-"));
    });
    const std::string origin = std::string("http://") + kNotLoopback + ":" + std::to_string(server.port());
    env.set("http_proxy", proxy.url());

    Client client;
    // The origin's authorization must pass through the proxy, and no proxy-authorization header
    // must reach the origin.
    auto plain = client.send(get(origin + "/api/version?a=1", {{"authorization", "Bearer t"}}));
    ASSERT_TRUE(plain) << plain.error().description << ": " << plain.error().cause << "\n" << proxy.log();
    EXPECT_EQ(plain->body, "/api/version?a=1 Bearer t -");
    // The proxy log must show the request line with the full URL, which proves the request went
    // through the proxy.
    EXPECT_NE(proxy.log().find("GET " + origin + "/api/version?a=1"), std::string::npos) << proxy.log();

    // https goes through a tunnel, with TLS to the origin itself.
    KeyAndCert kc;
    ASSERT_NO_FATAL_FAILURE(make_self_signed(kc, std::string("IP:") + kNotLoopback));
    test::TempDir dir;
    env.set("SSL_CERT_FILE", dir.write_file("ca.pem", kc.pem()).string());
    env.set("HTTPS_PROXY", proxy.url());
    TlsServer tls(kc);
    const std::string authority = std::string(kNotLoopback) + ":" + std::to_string(tls.port());
    Client tls_client;
    auto secure = tls_client.send(get("https://" + authority + "/"));
    ASSERT_TRUE(secure) << secure.error().description << ": " << secure.error().cause << "\n" << proxy.log();
    EXPECT_EQ(secure->body, "secure");
    // The proxy only sees a CONNECT to the origin's authority, and TLS runs between the client and
    // the origin itself.
    EXPECT_NE(proxy.log().find("CONNECT " + authority), std::string::npos) << proxy.log();
}

TEST_F(HttpClientTest, ProxyCredentialsGoToTheProxyOnly) {
    auto binary = tinyproxy_binary();
    if (!binary) GTEST_SKIP() << "tinyproxy is not installed";
    // The proxy requires these basic credentials.
    Tinyproxy proxy(*binary, "BasicAuth tyvo secret\n");
    ASSERT_TRUE(proxy.ready()) << proxy.log();
    HttpServer server([](const RecordedRequest& r) {
        return Reply(200, r.header("proxy-authorization").value_or("no proxy credentials"));
    });
    const std::string url = std::string("http://") + kNotLoopback + ":" + std::to_string(server.port()) + "/";

    env.set("HTTP_PROXY", proxy.url("tyvo:s%65cret@"));  // percent-decoded before use
    Client client;
    auto allowed = client.send(get(url));
    ASSERT_TRUE(allowed) << allowed.error().description << ": " << allowed.error().cause;
    EXPECT_EQ(allowed->status, 200u);
    // The proxy accepts the credentials, and the origin sees no proxy-authorization header.
    EXPECT_EQ(allowed->body, "no proxy credentials");

    env.set("HTTP_PROXY", proxy.url("tyvo:wrong@"));
    Client refused_client;
    auto refused = refused_client.send(get(url));
    // A rejection by the proxy comes back as an ordinary response with its status, not as a
    // failure.
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->status == 407u || refused->status == 401u) << refused->status;  // tinyproxy sends 401
    // Only the first, allowed request reached the origin.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpClientTest, UnsupportedProxySchemeIsNotBypassed) {
    HttpServer server([](const RecordedRequest&) { return Reply(200, "direct"); });
    // A socks5 proxy setting must not be bypassed: the send fails to connect with cause
    // "unsupported proxy setting", and the server receives nothing directly.
    env.set("HTTP_PROXY", "socks5://127.0.0.1:1080");
    Client client;
    auto response = client.send(get(std::string("http://") + kNotLoopback + ":" + std::to_string(server.port()) + "/"));
    ASSERT_FALSE(response);
    EXPECT_EQ(response.error().kind, FailureKind::Connect);
    EXPECT_EQ(response.error().cause, "unsupported proxy setting");
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace tyvo::http
