// Fuzzes the JSON reader and writer: any input must be read or refused without a
// crash, and whatever is read must be written back to text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/discovery_file.hpp"
#include "api/envelope.hpp"
#include "json/record.hpp"
#include "json/writer.hpp"

namespace fuzz_records {

using namespace tyvo;

enum class Kind { Alpha, Beta, Gamma };
// Kind has no fallback, unlike Code below.
inline auto json_enum(std::type_identity<Kind>) { return json::enumeration<Kind>({"alpha", "beta", "gamma"}); }

enum class Code { Known, Other };
// Only "known" is named; the or_else clause supplies Other, with "other" as its name.
inline auto json_enum(std::type_identity<Code>) { return json::enumeration<Code>({"known"}).or_else(Code::Other, "other"); }

struct Leaf {
    std::int32_t small = 0;
    std::optional<std::uint16_t> port;
};
inline auto json_table(std::type_identity<Leaf>) {
    return json::record("Leaf", json::member("small", &Leaf::small), json::optional("port", &Leaf::port));
}

struct Node {
    std::int64_t id = 0;
    std::string name;
    std::optional<std::string> label;
    std::uint64_t count = 0;
    bool flag = false;
    std::vector<std::string> tags;
    std::vector<std::int64_t> ids;
    Kind kind = Kind::Alpha;
    Code code = Code::Known;
    std::vector<Leaf> leaves;
    std::optional<Leaf> leaf;
    json::Value any;
    std::optional<std::uint32_t> tail;
};
inline auto json_table(std::type_identity<Node>) {
    using R = Node;
    // The table combines an alias, defaults, a count, omit_when_empty, a free-form Value and
    // none_when_array_ends, so arbitrary input reaches each of these member options.
    return json::record("Node", json::member("id", &R::id).alias("nodeId"), json::member("name", &R::name),
                        json::optional("label", &R::label), json::with_default("count", &R::count).count(),
                        json::with_default("flag", &R::flag, false), json::with_default("tags", &R::tags),
                        json::member("ids", &R::ids), json::member("kind", &R::kind),
                        json::with_default("code", &R::code, Code::Known), json::with_default("leaves", &R::leaves),
                        json::optional("leaf", &R::leaf).omit_when_empty(), json::with_default("any", &R::any),
                        json::optional("tail", &R::tail).none_when_array_ends());
}

// Text members as views: into the text, or into the arena for strings with escapes.
struct ViewNode {
    std::int64_t id = 0;
    std::string_view name;
    std::optional<std::string_view> label;
    std::vector<std::string_view> tags;
    std::vector<Leaf> leaves;
};
inline auto json_table(std::type_identity<ViewNode>) {
    using R = ViewNode;
    return json::record("ViewNode", json::member("id", &R::id), json::member("name", &R::name),
                        json::optional("label", &R::label).omit_when_empty(), json::with_default("tags", &R::tags),
                        json::with_default("leaves", &R::leaves));
}

}  // namespace fuzz_records

namespace {

using namespace tyvo;

[[noreturn]] void fail(const char* what) {
    // The trap stops the run at once, and the fuzzer records it as a crash together with the
    // input.
    __builtin_trap();
    (void)what;
}

void check_position(const json::ReadError& e, std::string_view text) {
    // A refusal must carry a non-empty message, a line from 1 up, and a column no greater than the
    // text's length.
    if (e.line < 1 || e.column > text.size() || e.message.empty()) fail("bad error position");
}

template <class T>
void round_trip(std::string_view text) {
    // A refusal only needs a sane error. Whatever is read is written, read again and written
    // again, and the two writings must match byte for byte, so one pass through reader and writer
    // settles aliases and defaults.
    auto first = json::read_record<T>(text);
    if (!first) {
        check_position(first.error(), text);
        return;
    }
    json::Writer w1;
    json::write_record(w1, *first);
    auto second = json::read_record<T>(w1.str());
    if (!second) fail("written text does not read back");
    json::Writer w2;
    json::write_record(w2, *second);
    if (w1.str() != w2.str()) fail("second writing differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    // Any value: what is read must write back to text that reads as the same value.
    if (auto v = json::read_record<json::Value>(text)) {
        // The text is compared with the writing of its own re-reading rather than with the input,
        // since the input's spacing need not survive.
        std::string once = json::to_json(*v);
        auto again = json::read_record<json::Value>(once);
        if (!again) fail("any value does not read back");
        if (json::to_json(*again) != once) fail("any value changed");
    } else {
        check_position(v.error(), text);
    }

    round_trip<fuzz_records::Node>(text);
    round_trip<std::vector<fuzz_records::Node>>(text);
    // ViewNode's strings point into the text or into an arena, so its round trip exercises views
    // over both the input and the written string.
    round_trip<fuzz_records::ViewNode>(text);
    round_trip<std::vector<fuzz_records::ViewNode>>(text);

    // The same text as the value of an unknown member.
    std::string wrapped = "{\"id\":1,\"name\":\"n\",\"ids\":[],\"kind\":\"beta\",\"skip\":";
    // Any input, valid or not, becomes the value of an unknown member named skip, which the reader
    // must step over or refuse with a sane position.
    wrapped.append(text);
    wrapped.push_back('}');
    round_trip<fuzz_records::Node>(wrapped);

    // These readers only have to refuse with a sane position; what they accept is not checked
    // further.
    if (auto d = read_raw_discovery(text); !d) check_position(d.error(), text);
    if (auto e = api::read_http_error_envelope(text); !e) check_position(e.error(), text);
    if (auto s = api::read_http_success_envelope(text); !s) check_position(s.error(), text);

    // Escaping: any bytes written as a string read back unchanged.
    json::Writer w;
    // Arbitrary bytes, including invalid UTF-8, are written as a string and must read back
    // exactly.
    w.string(text);
    auto s = json::read_record<std::string>(w.str());
    if (!s || *s != text) fail("string does not round-trip");
    return 0;
}
