// A fast stand-in for the app that serves large replies, so that a benchmark of whole
// tyvo runs measures tyvo and not the server.
//
//   large_reply_server <app-data-dir> [reply-bytes]
//
// Writes <app-data-dir>/http-api.json (0600), answers GET /api/version and the routes
// below with success envelopes of about reply-bytes each (default 64 MiB), echoing the
// request's x-tyvo-request-id into requestId, and prints "ready" once it listens. Every
// reply is generated before that, so serving one is a single writev of memory. Runs
// until killed.
//
//   GET /api/projects                        projects list
//   GET /api/processes                       processes list
//   GET /api/processes/7/output              process output, one long text
//   GET /api/projects/1/todos                todos list
//   GET /api/projects/1/scratchpads/5        scratchpad read, one long content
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
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

namespace {

constexpr std::string_view kToken = "bench-token-0123456789abcdef";

// `text` escaped as the inside of a JSON string.
void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out.push_back(hex[u >> 4]);
                out.push_back(hex[u & 15]);
            } else {
                out.push_back(c);
            }
        }
    }
}

void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    append_escaped(out, text);
    out.push_back('"');
}

std::string json_text(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

// Text of about `length` bytes: words, some with escapes and non-ASCII characters.
std::string words(std::mt19937_64& rng, std::size_t length) {
    static constexpr std::string_view kWords[] = {"build", "the",   "server", "and",   "watch", "its",
                                                  "logs",  "until", "every",  "test",  "passes", "caf\xC3\xA9",
                                                  "\xE2\x9C\x93", "path/to/file.ts", "\"quoted\"", "tab\there"};
    std::string s;
    while (s.size() < length) {
        if (!s.empty()) s.push_back(' ');
        s += kWords[rng() % std::size(kWords)];
    }
    return s;
}

// Terminal output as the inside of a JSON string, about `length` bytes once escaped:
// lines of log text, now and then with colour escapes. Counts its lines.
std::string terminal_text(std::mt19937_64& rng, std::size_t length, std::uint64_t& lines) {
    std::string s;
    std::string line;
    while (s.size() < length) {
        line.clear();
        if (rng() % 8 == 0) line += "\x1b[32m";
        line += '[';
        line += std::to_string(++lines);
        line += "] ";
        line += words(rng, 20 + rng() % 100);
        if (rng() % 8 == 0) line += "\x1b[0m";
        line += rng() % 50 == 0 ? "\r\n" : "\n";
        append_escaped(s, line);
    }
    return s;
}

std::string project_scope() {
    return R"({"type":"project","projectId":1,"projectName":"tyvo","projectDisplayName":"Tyvo"})";
}

// The list members after the items: N items, all on one page.
std::string page_tail(std::uint64_t count) {
    return ",\"totalCount\":" + std::to_string(count) + ",\"offset\":0,\"limit\":" + std::to_string(count) +
           ",\"limitClamped\":false,\"hasMore\":false,\"nextOffset\":null}";
}

std::string projects_list(std::size_t target) {
    std::mt19937_64 rng(1);
    std::string d = R"({"scope":{"type":"all_projects"},"projects":[)";
    std::uint64_t n = 0;
    while (d.size() < target) {
        if (n > 0) d.push_back(',');
        ++n;
        std::string name = "project-" + std::to_string(n);
        d += "{\"id\":" + std::to_string(n) + ",\"workspaceId\":" + std::to_string(1 + rng() % 4);
        d += ",\"name\":" + json_text(name);
        d += ",\"displayName\":" + (rng() % 3 == 0 ? std::string("null") : json_text(words(rng, 10 + rng() % 30)));
        d += ",\"path\":" + json_text("/home/someone/src/clients/" + name + "/" + words(rng, rng() % 40));
        d += ",\"executionProfileId\":" + (rng() % 2 ? std::string("null") : json_text("node-20"));
        d += ",\"executionProfileSource\":\"default\"}";
    }
    return d + "]" + page_tail(n);
}

std::string processes_list(std::size_t target) {
    static constexpr std::string_view kKinds[] = {"command", "terminal", "agent", "universal_agent"};
    static constexpr std::string_view kStatuses[] = {"stopped", "starting", "running", "stopping", "exited", "failed"};
    std::mt19937_64 rng(2);
    std::string d = R"({"scope":{"type":"all_projects","projectId":null,"projectName":null,"projectDisplayName":null},"processes":[)";
    std::uint64_t n = 0;
    while (d.size() < target) {
        if (n > 0) d.push_back(',');
        ++n;
        bool alive = rng() % 2 == 0;
        d += "{\"id\":" + std::to_string(n) + ",\"name\":" + json_text(words(rng, 8 + rng() % 30));
        d += ",\"kind\":\"" + std::string(kKinds[rng() % 4]) + "\"";
        d += ",\"command\":" + json_text("npm run " + words(rng, rng() % 80));
        d += ",\"status\":\"" + std::string(kStatuses[rng() % 6]) + "\"";
        d += ",\"projectId\":" + std::to_string(1 + rng() % 50) + ",\"projectName\":" + json_text(words(rng, 12));
        d += ",\"pid\":" + (alive ? std::to_string(1000 + rng() % 60000) : std::string("null"));
        d += ",\"uptimeSeconds\":" + (alive ? std::to_string(rng() % 100000) : std::string("null")) + "}";
    }
    return d + "]" + page_tail(n);
}

std::string process_output(std::size_t target) {
    std::mt19937_64 rng(3);
    std::uint64_t lines = 0;
    std::string text = terminal_text(rng, target, lines);
    std::string d = R"({"id":7,"projectId":1,"processName":"web server","kind":"raw","lines":)";
    d += std::to_string(lines);
    d += ",\"text\":\"";
    d += text;
    d += "\"}";
    return d;
}

std::string todos_list(std::size_t target) {
    std::mt19937_64 rng(4);
    std::string d = "{\"scope\":" + project_scope() + ",\"todos\":[";
    std::uint64_t n = 0;
    while (d.size() < target) {
        if (n > 0) d.push_back(',');
        ++n;
        d += "{\"id\":" + std::to_string(n) + ",\"projectId\":1,\"title\":" + json_text(words(rng, 20 + rng() % 60));
        d += ",\"body\":" + json_text(words(rng, rng() % 10 == 0 ? 1000 + rng() % 4000 : rng() % 300));
        d += ",\"priority\":\"" + std::string(rng() % 3 == 0 ? "high" : "medium") + "\"";
        d += ",\"status\":\"in_progress\",\"completed\":false";
        d += ",\"lockedBy\":" + (rng() % 3 == 0 ? json_text("agent-" + std::to_string(rng() % 100)) : std::string("null"));
        d += ",\"commentCount\":" + std::to_string(rng() % 20) + ",\"tags\":[";
        for (std::uint64_t i = 0, k = rng() % 4; i < k; ++i) d += i ? ",\"ui\"" : "\"backend\"";
        d += "],\"blockerIds\":[";
        for (std::uint64_t i = 0, k = rng() % 3; i < k; ++i) {
            if (i > 0) d += ',';
            d += std::to_string(rng() % 100000);
        }
        d += "],\"isBlocked\":false,\"unresolvedBlockerCount\":0,\"createdAt\":\"2024-05-01T12:00:00.123Z\"";
        d += ",\"completedAt\":null,\"updatedAt\":\"2024-05-02T08:30:00.000Z\"}";
    }
    return d + "]" + page_tail(n);
}

std::string scratchpad_read(std::size_t target) {
    std::mt19937_64 rng(5);
    std::string content;
    std::string line;
    std::uint64_t lines = 0;
    while (content.size() < target) {
        line.clear();
        if (rng() % 40 == 0) {
            line += "## ";
            line += words(rng, 20);
            line += '\n';
            ++lines;
        }
        line += words(rng, 40 + rng() % 120);
        line += '\n';
        ++lines;
        append_escaped(content, line);
    }
    std::string d = "{\"id\":5,\"scope\":";
    d += project_scope();
    d += ",\"projectId\":1,\"scratchpad\":{\"id\":5,\"projectId\":1,\"name\":\"notes\",\"content\":\"";
    d += content;
    d += "\",\"revision\":12,\"archived\":false,\"tags\":[\"plan\",\"research\"],\"updatedByActorId\":\"tyvo-cli\"";
    d += ",\"updatedByActorName\":\"Tyvo CLI\",\"updatedAt\":\"2024-05-02T08:30:00.000Z\"}";
    d += ",\"meta\":{\"totalLines\":";
    d += std::to_string(lines);
    d += ",\"offset\":0,\"limit\":null,\"limitMode\":\"unbounded\",\"hasMore\":false,\"nextOffset\":null";
    d += ",\"requestedMode\":null,\"effectiveMode\":\"full\",\"mode\":\"full\",\"sectionHeading\":null}}";
    return d;
}

// The data of every route; the envelope around it is added per request.
std::map<std::string, std::string, std::less<>> g_routes;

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

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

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
    std::string in;
    char buffer[16384];
    for (;;) {
        std::size_t end;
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
        in.erase(0, end + 4);
        std::size_t line_end = head.find("\r\n");
        std::string request_line = head.substr(0, line_end);
        std::string method = request_line.substr(0, request_line.find(' '));
        std::size_t target_start = method.size() + 1;
        std::string target = request_line.substr(target_start, request_line.find(' ', target_start) - target_start);
        std::string request_id, authorization;
        std::size_t content_length = 0;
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

        if (authorization != "Bearer " + std::string(kToken)) {
            reply(fd, 401, request_id, R"({"code":"unauthorized","message":"missing or invalid bearer token"})", false);
            continue;
        }
        auto route = g_routes.find(method + " " + target);
        if (route == g_routes.end()) {
            reply(fd, 404, request_id, R"({"code":"not_found","message":"no such route"})", false);
            continue;
        }
        reply(fd, 200, request_id, route->second, true);
    }
}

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
    std::size_t target = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : std::size_t{64} << 20;
    ::signal(SIGPIPE, SIG_IGN);

    // The envelope adds about 80 bytes around the data.
    std::size_t data_target = target > 1024 ? target - 1024 : target;
    g_routes["GET /api/version"] = R"({"apiVersion":"1","appVersion":"bench","capabilities":["version","status"]})";
    g_routes["GET /api/projects"] = projects_list(data_target);
    g_routes["GET /api/processes"] = processes_list(data_target);
    g_routes["GET /api/processes/7/output"] = process_output(data_target);
    g_routes["GET /api/projects/1/todos"] = todos_list(data_target);
    g_routes["GET /api/projects/1/scratchpads/5"] = scratchpad_read(data_target);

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
    if (!write_discovery(dir, ntohs(addr.sin_port))) {
        std::perror("large_reply_server: discovery file");
        return 73;
    }
    for (const auto& [route, data] : g_routes) std::printf("%s %zu\n", route.c_str(), data.size());
    std::printf("ready\n");
    std::fflush(stdout);

    for (;;) {
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            std::perror("large_reply_server: accept");
            return 71;
        }
        std::thread(serve, fd).detach();
    }
}
