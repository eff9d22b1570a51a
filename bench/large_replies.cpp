/*
 * Builds the JSON text of the `data` member for each benchmark route by plain string
 * concatenation. Each generator seeds its own std::mt19937_64 with a fixed value, so a given
 * target yields the same bytes on every run. Each one appends items until the text reaches the
 * target, so it ends a little past it: by up to one item, plus the page tail. Strings pass through
 * append_escaped, either whole through json_text or line by line for the long texts, which are
 * escaped straight into the string body. large_reply_routes calls every generator once and maps
 * "METHOD path" to its data.
 */
#include "large_replies.hpp"

#include <cstdint>
#include <iterator>
#include <random>

namespace tyvo::bench {
namespace {

// `text` escaped as the inside of a JSON string.
void append_escaped(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    for (char c : text) {
        auto u = static_cast<unsigned char>(c);
        // The switch is on the char, so bytes at or above 0x80 reach the default, fail u < 0x20
        // and are copied unchanged; multi-byte UTF-8 therefore passes through as raw bytes.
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

}  // namespace

// Appends in place, so whatever the caller has already put in out stays before the opening quote.
void append_json_string(std::string& out, std::string_view text) {
    out.push_back('"');
    append_escaped(out, text);
    out.push_back('"');
}

// Same as append_json_string into a fresh string; for example, the three bytes a"b come out as the
// six bytes "a\"b".
std::string json_text(std::string_view text) {
    std::string out;
    append_json_string(out, text);
    return out;
}

namespace {

// Text of about `length` bytes: words, some with escapes and non-ASCII characters.
std::string words(std::mt19937_64& rng, std::size_t length) {
    // The list mixes plain words with entries that need escaping (quotes, a tab) and multi-byte
    // characters, so escaped sizes differ from raw ones.
    static constexpr std::string_view kWords[] = {"build", "the",   "server", "and",   "watch", "its",
                                                  "logs",  "until", "every",  "test",  "passes", "caf\xC3\xA9",
                                                  "\xE2\x9C\x93", "path/to/file.ts", "\"quoted\"", "tab\there"};
    std::string s;
    // Stops once the text reaches length, so it can overshoot by one word plus a space; a length
    // of 0 gives an empty string.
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
    // s is measured after escaping, so length bounds the escaped size that will sit between the
    // quotes. lines is incremented before it is printed, so numbering carries on from the caller's
    // value, starting at 1 from 0.
    while (s.size() < length) {
        line.clear();
        if (rng() % 8 == 0) line += "\x1b[32m";
        line += '[';
        line += std::to_string(++lines);
        line += "] ";
        line += words(rng, 20 + rng() % 100);
        if (rng() % 8 == 0) line += "\x1b[0m";
        // About one line in fifty ends with \r\n, so the \r escape is exercised as well as \n.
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
    // Starts with a comma because it follows the closing bracket of the item array, and it closes
    // the data object. With offset 0 and limit equal to count, one page holds every item; for
    // example, count 3 gives totalCount 3 and limit 3.
    return ",\"totalCount\":" + std::to_string(count) + ",\"offset\":0,\"limit\":" + std::to_string(count) +
           ",\"limitClamped\":false,\"hasMore\":false,\"nextOffset\":null}";
}

std::string projects_list(std::size_t target) {
    std::mt19937_64 rng(1);
    // scope is already closed here; the projects array is left open for items and is closed by the
    // return line.
    std::string d = R"({"scope":{"type":"all_projects"},"projects":[)";
    std::uint64_t n = 0;
    while (d.size() < target) {
        // A comma before every item but the first keeps the array valid JSON.
        if (n > 0) d.push_back(',');
        ++n;
        std::string name = "project-" + std::to_string(n);
        d += "{\"id\":" + std::to_string(n) + ",\"workspaceId\":" + std::to_string(1 + rng() % 4);
        d += ",\"name\":" + json_text(name);
        // About a third of display names are null, so readers meet both the string and the null
        // form.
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
    // The text is generated first so that its line count, which terminal_text fills in, can be
    // written ahead of it in the object.
    std::string text = terminal_text(rng, target, lines);
    std::string d = R"({"id":7,"projectId":1,"processName":"web server","kind":"raw","lines":)";
    d += std::to_string(lines);
    // text is already escaped by terminal_text, so it goes between the quotes as is rather than
    // through json_text.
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
        // One body in ten asks for 1000 to 4999 bytes and the rest for under 300, so a few long
        // strings sit among many short ones.
        d += ",\"body\":" + json_text(words(rng, rng() % 10 == 0 ? 1000 + rng() % 4000 : rng() % 300));
        d += ",\"priority\":\"" + std::string(rng() % 3 == 0 ? "high" : "medium") + "\"";
        d += ",\"status\":\"in_progress\",\"completed\":false";
        d += ",\"lockedBy\":" + (rng() % 3 == 0 ? json_text("agent-" + std::to_string(rng() % 100)) : std::string("null"));
        d += ",\"commentCount\":" + std::to_string(rng() % 20) + ",\"tags\":[";
        // The first tag is "backend" and later ones are "ui", so k from 0 to 3 gives [],
        // ["backend"], ["backend","ui"] or ["backend","ui","ui"].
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
        // About one round in forty adds a heading line before the text line; lines counts both, so
        // totalLines equals the number of newlines in content.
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

}  // namespace

// Every call regenerates all five large bodies, so the returned map holds roughly five times
// target bytes; the version route is a short fixed text.
std::map<std::string, std::string, std::less<>> large_reply_routes(std::size_t target) {
    // The envelope adds about 80 bytes around the data.
    std::size_t data_target = target > 1024 ? target - 1024 : target;
    std::map<std::string, std::string, std::less<>> routes;
    routes["GET /api/version"] = R"({"apiVersion":"1","appVersion":"bench","capabilities":["version","status"]})";
    routes["GET /api/projects"] = projects_list(data_target);
    routes["GET /api/processes"] = processes_list(data_target);
    routes["GET /api/processes/7/output"] = process_output(data_target);
    routes["GET /api/projects/1/todos"] = todos_list(data_target);
    routes["GET /api/projects/1/scratchpads/5"] = scratchpad_read(data_target);
    return routes;
}

}  // namespace tyvo::bench
