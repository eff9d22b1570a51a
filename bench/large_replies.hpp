#pragma once
// Large replies for the whole-run benchmarks: the data of each route a benchmark asks for,
// generated once, about the same size each.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace tyvo::bench {

// "METHOD /api/..." to the `data` of its success envelope, for GET /api/version and the
// routes below, each about `target` bytes:
//   GET /api/projects                        projects list
//   GET /api/processes                       processes list
//   GET /api/processes/7/output              process output, one long text
//   GET /api/projects/1/todos                todos list
//   GET /api/projects/1/scratchpads/5        scratchpad read, one long content
std::map<std::string, std::string, std::less<>> large_reply_routes(std::size_t target);

// `text` as a JSON string literal, appended to `out`.
void append_json_string(std::string& out, std::string_view text);
std::string json_text(std::string_view text);

}  // namespace tyvo::bench
