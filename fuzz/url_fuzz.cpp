// Parses arbitrary input as an absolute URL and relative to a few bases; a URL
// that parses must serialise to printable ASCII that parses back to the same URL.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/url.hpp"

namespace {

void check_round_trip(const tyvo::url::Url& url, std::string_view input) {
    const std::string href = url.href();
    // Every non-ASCII byte and control character must have been encoded.
    for (char c : href) {
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) {
            std::fprintf(stderr, "input %.*s gave unencoded byte in %s\n", static_cast<int>(input.size()),
                         input.data(), href.c_str());
            std::abort();
        }
    }
    auto again = tyvo::url::parse(href);
    if (!again) {
        std::fprintf(stderr, "input %.*s gave %s, which does not parse: %s\n", static_cast<int>(input.size()),
                     input.data(), href.c_str(), again.error().message.c_str());
        std::abort();
    }
    if (again->href() != href) {
        std::fprintf(stderr, "input %.*s gave %s, which reads back as %s\n", static_cast<int>(input.size()),
                     input.data(), href.c_str(), again->href().c_str());
        std::abort();
    }
    // The accessors must not trip over any parsed shape.
    (void)url.origin();
    (void)url.port_or_default();
    (void)url.search();
    (void)url.hash();
}

const std::vector<tyvo::url::Url>& bases() {
    static const std::vector<tyvo::url::Url> list = [] {
        std::vector<tyvo::url::Url> out;
        for (const char* text : {"http://127.0.0.1:4567/api/", "file:///C:/dir/file", "sc://host/a/b", "sc:opaque"}) {
            out.push_back(*tyvo::url::parse(text));
        }
        return out;
    }();
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the base; the rest is the input.
    const std::size_t pick = data[0] % (bases().size() + 1);
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    const tyvo::url::Url* base = pick < bases().size() ? &bases()[pick] : nullptr;

    if (auto url = tyvo::url::parse(input, base)) check_round_trip(*url, input);

    const std::size_t half = input.size() / 2;
    (void)tyvo::url::form_urlencode({{std::string(input.substr(0, half)), std::string(input.substr(half))}});
    return 0;
}
