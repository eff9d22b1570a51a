// Reading a large todo-list reply into records (with owned strings, and with views into
// the reply as the commands' records have them), and writing the records back as the
// commands do: through an output buffer that hands the text on to a stream in pieces.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "api/envelope.hpp"
#include "base/output_buffer.hpp"
#include "base/stream.hpp"
#include "json/record.hpp"
#include "json/text_store.hpp"
#include "json/writer.hpp"
#include "todos/todo_records.hpp"

namespace bench_records {

using namespace tyvo;

// Shaped like a todo as the app sends it: 16 members, texts, integers and lists, with
// owned strings (one allocation per long string). The commands' own record, ApiTodo,
// keeps views into the reply instead.
struct Todo {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::string title;
    std::string body;
    std::string priority;
    std::string status;
    bool completed = false;
    std::optional<std::string> locked_by;
    std::int64_t comment_count = 0;
    std::vector<std::string> tags;
    std::vector<std::int64_t> blocker_ids;
    bool is_blocked = false;
    std::int64_t unresolved_blocker_count = 0;
    std::string created_at;
    std::optional<std::string> completed_at;
    std::string updated_at;
};

inline auto json_table(std::type_identity<Todo>) {
    using R = Todo;
    return json::record("ApiTodo", json::member("id", &R::id), json::member("projectId", &R::project_id),
                        json::member("title", &R::title), json::member("body", &R::body),
                        json::member("priority", &R::priority), json::member("status", &R::status),
                        json::member("completed", &R::completed), json::optional("lockedBy", &R::locked_by),
                        json::member("commentCount", &R::comment_count), json::member("tags", &R::tags),
                        json::member("blockerIds", &R::blocker_ids), json::member("isBlocked", &R::is_blocked),
                        json::member("unresolvedBlockerCount", &R::unresolved_blocker_count),
                        json::member("createdAt", &R::created_at), json::optional("completedAt", &R::completed_at),
                        json::member("updatedAt", &R::updated_at));
}

template <class Item>
struct TodoListOf {
    std::vector<Item> todos;
    std::uint64_t total_count = 0;
    std::uint64_t offset = 0;
    std::uint64_t limit = 0;
    bool has_more = false;
};

template <class Item>
auto json_table(std::type_identity<TodoListOf<Item>>) {
    using R = TodoListOf<Item>;
    return json::record("ApiTodoListResponse", json::member("todos", &R::todos),
                        json::with_default("totalCount", &R::total_count).count(),
                        json::with_default("offset", &R::offset).count(),
                        json::with_default("limit", &R::limit).count(),
                        json::with_default("hasMore", &R::has_more, false));
}

using TodoList = TodoListOf<Todo>;
using TodoViewList = TodoListOf<ApiTodo>;

}  // namespace bench_records

namespace {

using namespace bench_records;
using tyvo::json::Writer;

std::string words(std::mt19937_64& rng, std::size_t length, bool escapes) {
    static const char* const kWords[] = {"refactor", "the",   "reader", "so",     "that", "it",     "never",
                                         "copies",   "plain", "runs",   "twice",  "and",  "writes", "output"};
    std::string s;
    while (s.size() < length) {
        if (!s.empty()) s += ' ';
        s += kWords[rng() % 14];
        if (escapes && rng() % 16 == 0) s += (rng() % 2) ? "\n\t\"quoted\" caf\xC3\xA9" : "\\path\\x";
    }
    return s;
}

// About `target` bytes of a todo-list success envelope.
std::string make_reply(std::size_t target) {
    std::mt19937_64 rng(42);
    Writer w;
    w.begin_object().key("ok").boolean(true).key("requestId").string("cli-bench-1").key("data").begin_object();
    w.key("scope").begin_object().key("type").string("project").key("projectId").integer(1).end_object();
    w.key("todos").begin_array();
    std::int64_t id = 1;
    while (w.str().size() < target) {
        bool escapes = rng() % 4 == 0;
        w.begin_object();
        w.key("id").integer(id);
        w.key("projectId").integer(1 + static_cast<std::int64_t>(rng() % 40));
        w.key("title").string(words(rng, 20 + rng() % 60, escapes));
        std::size_t body = rng() % 10 == 0 ? 1000 + rng() % 6000 : rng() % 300;
        w.key("body").string(words(rng, body, escapes));
        w.key("priority").string(rng() % 3 == 0 ? "high" : "medium");
        w.key("status").string("in_progress");
        w.key("completed").boolean(rng() % 2 == 0);
        if (rng() % 3 == 0)
            w.key("lockedBy").string("agent-" + std::to_string(rng() % 100));
        else
            w.key("lockedBy").null();
        w.key("commentCount").integer(static_cast<std::int64_t>(rng() % 20));
        w.key("tags").begin_array();
        for (std::uint64_t i = 0, n = rng() % 5; i < n; ++i) w.string(i % 2 ? "backend" : "ui");
        w.end_array();
        w.key("blockerIds").begin_array();
        for (std::uint64_t i = 0, n = rng() % 4; i < n; ++i) w.integer(static_cast<std::int64_t>(rng() % 100000));
        w.end_array();
        w.key("isBlocked").boolean(false);
        w.key("unresolvedBlockerCount").integer(0);
        w.key("createdAt").string("2024-05-01T12:00:00.123Z");
        w.key("completedAt").null();
        w.key("updatedAt").string("2024-05-02T08:30:00.000Z");
        // Members this program does not know.
        w.key("revision").integer(static_cast<std::int64_t>(rng() % 1000));
        w.key("meta").begin_object().key("source").string("import").key("history").begin_array();
        for (int i = 0; i < 3; ++i) w.begin_object().key("at").integer(i).key("by").string("someone").end_object();
        w.end_array().key("score").floating(0.25 * static_cast<double>(rng() % 9)).end_object();
        w.end_object();
        ++id;
    }
    w.end_array().key("totalCount").integer(id - 1).key("offset").integer(0).key("limit").integer(id - 1);
    w.key("hasMore").boolean(false).end_object().end_object();
    return w.take();
}

const std::string& reply() {
    static const std::string text = make_reply(64u << 20);
    return text;
}

template <class List>
bool read_list(tyvo::json::Reader& r, List& out) {
    return tyvo::json::read_value(r, out);
}

// Standard output sent to /dev/null: the bytes are counted and dropped.
class DiscardStream final : public tyvo::OutputStream {
public:
    void write(std::string_view text) override { bytes += text.size(); }
    std::uint64_t bytes = 0;
};

// Every case runs a second before it is measured and then for at least three, so that no
// figure rests on one cold iteration.
constexpr double kWarmUp = 1.0;
constexpr double kMinTime = 3.0;

void BM_ReadTodoReply(benchmark::State& state) {
    const std::string& text = reply();
    for (auto _ : state) {
        auto envelope = tyvo::api::read_http_success_envelope_with<TodoList>(text, read_list<TodoList>);
        if (!envelope) state.SkipWithError(envelope.error().to_string().c_str());
        benchmark::DoNotOptimize(envelope);
        // Freeing the records is not part of reading them.
        state.PauseTiming();
        envelope = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadTodoReply)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kWarmUp)->MinTime(kMinTime);

// The same reply read as the commands read it: text members as views into the reply,
// strings with escapes unescaped into an arena made for each reading.
void BM_ReadTodoReplyAsViews(benchmark::State& state) {
    const std::string& text = reply();
    for (auto _ : state) {
        auto arena = std::make_unique<tyvo::json::StringArena>();
        auto envelope =
            tyvo::api::read_http_success_envelope_with<TodoViewList>(text, read_list<TodoViewList>, arena.get());
        if (!envelope) state.SkipWithError(envelope.error().to_string().c_str());
        benchmark::DoNotOptimize(envelope);
        state.PauseTiming();
        envelope = {};
        arena.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadTodoReplyAsViews)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(kWarmUp)
    ->MinTime(kMinTime);

const TodoList* records(benchmark::State& state) {
    static const auto envelope = tyvo::api::read_http_success_envelope_with<TodoList>(reply(), read_list<TodoList>);
    if (!envelope) {
        state.SkipWithError(envelope.error().to_string().c_str());
        return nullptr;
    }
    return &envelope->data;
}

void write_envelope(Writer& w, const TodoList& list) {
    w.begin_object().key("ok").boolean(true).key("command").string("todos list").key("data");
    tyvo::json::write_record(w, list);
    w.end_object();
}

// As `todos list --json` writes its output.
void BM_WriteTodoRecords(benchmark::State& state) {
    const TodoList* list = records(state);
    if (list == nullptr) return;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        DiscardStream out;
        tyvo::OutputBuffer buffer(out);
        Writer w(buffer);
        write_envelope(w, *list);
        buffer.flush();
        bytes += out.bytes;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.counters["records"] = static_cast<double>(list->todos.size());
}
BENCHMARK(BM_WriteTodoRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kWarmUp)->MinTime(kMinTime);

// The whole document kept in one string that grows as it is written (request bodies and
// tests write this way; commands never do for large output).
void BM_WriteTodoRecordsToString(benchmark::State& state) {
    const TodoList* list = records(state);
    if (list == nullptr) return;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        Writer w;
        write_envelope(w, *list);
        bytes += w.str().size();
        benchmark::DoNotOptimize(w.str().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WriteTodoRecordsToString)->Unit(benchmark::kMillisecond)->UseRealTime()->MinWarmUpTime(kWarmUp)->MinTime(kMinTime);

}  // namespace

// The figures are taken with the allocator's default settings, as a tyvo run has them.
// TYVO_BENCH_TUNED_MALLOC=1 keeps freed memory in the process instead (no fresh pages per
// iteration), for comparison; the context line of the report says which was used.
int main(int argc, char** argv) {
    const bool tuned = std::getenv("TYVO_BENCH_TUNED_MALLOC") != nullptr;
    if (tuned) {
        mallopt(M_MMAP_THRESHOLD, 1 << 30);
        mallopt(M_TRIM_THRESHOLD, -1);
    }
    benchmark::AddCustomContext("allocator", tuned ? "tuned (TYVO_BENCH_TUNED_MALLOC)" : "glibc defaults");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
