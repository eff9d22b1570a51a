// A fast stand-in for the app that serves large replies, so that a benchmark of whole
// tyvo runs measures tyvo and not the server.
//
//   large_reply_server <app-data-dir> [reply-bytes]
//
// Writes <app-data-dir>/http-api.json (0600), answers GET /api/version and the routes of
// bench/large_replies.hpp with success envelopes of about reply-bytes each (default
// 64 MiB), echoing the request's x-tyvo-request-id into requestId, and prints "ready" once
// it listens. Every reply is generated before that, so serving one is a single writev of
// memory. Runs until killed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "large_replies.hpp"

namespace {

using tyvo::bench::append_json_string;
using tyvo::bench::json_text;

// Every request is checked against "Bearer " followed by this value, and write_discovery publishes
// the same value, so clients that read the file pass the check.
constexpr std::string_view kToken = "bench-token-0123456789abcdef";

// The data of every route; the envelope around it is added per request.
std::map<std::string, std::string, std::less<>> g_routes;

// Loops until every part is sent, resuming after short writes. Parts already sent in full are
// skipped, and the first partly sent one is advanced in place, so the caller's iovec array is
// changed. For example, parts of 10 and 20 bytes with 15 written: the first is dropped and the
// second becomes its last 15 bytes. Returns false on any error except EINTR.
bool write_all(int fd, iovec* parts, int count) {
    while (count > 0) {
        ssize_t n = ::writev(fd, parts, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        auto done = static_cast<std::size_t>(n);
        while (count > 0 && done >= parts->iov_len) {
            done -= parts->iov_len;
            ++parts;
            --count;
        }
        if (count > 0) {
            parts->iov_base = static_cast<char*>(parts->iov_base) + done;
            parts->iov_len -= done;
        }
    }
    return true;
}

// ASCII-only lowercasing, used so header names match whatever their case.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The envelope is {"ok":…,"requestId":…,"data" or "error":…} with data_or_error inserted raw, so
// it must already be JSON. Head, prefix, data and closing brace go out as four iovec parts, so the
// large data is never copied into a combined buffer; content-length counts only the last three.
void reply(int fd, unsigned status, std::string_view request_id, std::string_view data_or_error, bool ok) {
    std::string before = "{\"ok\":" + std::string(ok ? "true" : "false") + ",\"requestId\":";
    append_json_string(before, request_id);
    before += ok ? ",\"data\":" : ",\"error\":";
    std::string_view after = "}";
    std::size_t length = before.size() + data_or_error.size() + after.size();
    std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") +
                       "\r\ncontent-type: application/json\r\ncontent-length: " + std::to_string(length) + "\r\n\r\n";
    iovec parts[4] = {{head.data(), head.size()},
                      {before.data(), before.size()},
                      {const_cast<char*>(data_or_error.data()), data_or_error.size()},
                      {const_cast<char*>(after.data()), after.size()}};
    write_all(fd, parts, 4);
}

// One connection: requests in turn until the peer closes.
void serve(int fd) {
    // in can hold bytes of the next request after the current one, and these are kept for the next
    // pass of the loop.
    std::string in;
    char buffer[16384];
    for (;;) {
        std::size_t end;
        // Reads until a complete header block has arrived; a read of 0, or an error other than
        // EINTR, closes the connection.
        while ((end = in.find("\r\n\r\n")) == std::string::npos) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ::close(fd);
                return;
            }
            in.append(buffer, static_cast<std::size_t>(n));
        }
        std::string head = in.substr(0, end);
        // Drops the header block and its blank line, leaving any body and later requests in in.
        in.erase(0, end + 4);
        std::size_t line_end = head.find("\r\n");
        std::string request_line = head.substr(0, line_end);
        std::string method = request_line.substr(0, request_line.find(' '));
        std::size_t target_start = method.size() + 1;
        // The target runs from after the first space to the second; for example, "GET
        // /api/projects HTTP/1.1" gives method GET and target /api/projects.
        std::string target = request_line.substr(target_start, request_line.find(' ', target_start) - target_start);
        std::string request_id, authorization;
        std::size_t content_length = 0;
        // Each pass starts at the \r\n before a header line and ends when next is npos; if the
        // head has only a request line, line_end is npos and nothing runs. Leading spaces are
        // trimmed from values, and a repeated header overwrites the earlier one.
        for (std::size_t pos = line_end; pos != std::string::npos && pos < head.size();) {
            std::size_t next = head.find("\r\n", pos + 2);
            std::string_view field(head.data() + pos + 2, (next == std::string::npos ? head.size() : next) - pos - 2);
            std::size_t colon = field.find(':');
            if (colon != std::string_view::npos) {
                std::string name = lower(field.substr(0, colon));
                std::string_view value = field.substr(colon + 1);
                while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
                if (name == "x-tyvo-request-id") request_id = value;
                else if (name == "authorization") authorization = value;
                else if (name == "content-length") content_length = std::strtoull(std::string(value).c_str(), nullptr, 10);
            }
            pos = next;
        }
        // A request body is not used; drop it.
        while (in.size() < content_length) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            in.append(buffer, static_cast<std::size_t>(n));
        }
        in.erase(0, content_length);

        // The token is checked before the route, so an unknown route with a bad token gets 401,
        // not 404.
        if (authorization != "Bearer " + std::string(kToken)) {
            reply(fd, 401, request_id, R"({"code":"unauthorized","message":"missing or invalid bearer token"})", false);
            continue;
        }
        // The key has the same "METHOD path" form that large_reply_routes uses, so the target,
        // including any query string, must match exactly.
        auto route = g_routes.find(method + " " + target);
        if (route == g_routes.end()) {
            reply(fd, 404, request_id, R"({"code":"not_found","message":"no such route"})", false);
            continue;
        }
        // route->second is passed as a view into g_routes, which main fills before any connection
        // thread starts.
        reply(fd, 200, request_id, route->second, true);
    }
}

// Writes the file a client reads to find this server: base URL, token, pid and port. O_TRUNC
// replaces an older file, and fchmod sets 0600 even when the file already existed, since the mode
// given to open applies only on creation.
bool write_discovery(const std::filesystem::path& dir, std::uint16_t port) {
    std::string base = "http://127.0.0.1:" + std::to_string(port) + "/api/";
    std::string text = "{\"schemaVersion\":1,\"apiVersion\":\"1\",\"appVersion\":\"bench\",\"baseUrl\":" + json_text(base) +
                       ",\"token\":" + json_text(kToken) + ",\"capabilities\":[\"version\",\"status\"],\"pid\":" +
                       std::to_string(::getpid()) + ",\"port\":" + std::to_string(port) + "}";
    std::string path = (dir / "http-api.json").string();
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: large_reply_server <app-data-dir> [reply-bytes]\n");
        return 64;
    }
    std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    // The default is 64 MiB. SIGPIPE is ignored next, so a client that closes mid-reply makes
    // writev fail instead of ending the process.
    std::size_t target = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : std::size_t{64} << 20;
    ::signal(SIGPIPE, SIG_IGN);

    // Every reply is generated before the socket listens, so once "ready" is printed each route is
    // served from memory.
    g_routes = tyvo::bench::large_reply_routes(target);

    // addr is zeroed, so port 0 lets the kernel pick a free loopback port; getsockname reads the
    // chosen port back for the discovery file.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 64) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        std::perror("large_reply_server: listen");
        return 71;
    }
    std::filesystem::create_directories(dir);
    // The discovery file is written only after listen succeeds, so a client that finds it can
    // connect at once.
    if (!write_discovery(dir, ntohs(addr.sin_port))) {
        std::perror("large_reply_server: discovery file");
        return 73;
    }
    for (const auto& [route, data] : g_routes) std::printf("%s %zu\n", route.c_str(), data.size());
    std::printf("ready\n");
    // stdout to a pipe is block-buffered, so the flush is what lets a waiting reader see "ready".
    std::fflush(stdout);

    for (;;) {
        // One detached thread per connection; the threads share only g_routes, and they only read
        // it.
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // EINTR and ECONNABORTED are retried; any other accept error ends the server with code
            // 71.
            if (errno == EINTR || errno == ECONNABORTED) continue;
            std::perror("large_reply_server: accept");
            return 71;
        }
        std::thread(serve, fd).detach();
    }
}
