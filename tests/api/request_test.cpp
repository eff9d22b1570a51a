/*
 * Checks request construction. Request ids are "cli-", the time in nanoseconds as 32 lowercase hex
 * digits, "-", and a 64-bit counter as 16 hex digits. The tests also cover form-encoded query
 * strings, routes resolved under the API base URL, the fixed header list, and adding a JSON body.
 */
#include "api/request.hpp"

#include <gtest/gtest.h>

#include <string>

#include "api/api_client.hpp"
#include "api/url.hpp"

namespace tyvo::api {
namespace {

// Dereferences the parse result, so base must be a valid URL. The token is stored exactly as
// given.
ApiClient client_for(std::string_view base, std::string token = "tok en") {
    ApiClient client;
    client.base_url = *url::parse(base);
    client.token = std::move(token);
    return client;
}

// Both parts are zero-padded to fixed width, so every id is 4 + 32 + 1 + 16 = 53 characters, even
// at the maximum values.
TEST(RequestId, FormatsTimeAndCounterAsFixedWidthHex) {
    EXPECT_EQ(format_request_id(500'000'000, 1), "cli-0000000000000000000000001dcd6500-0000000000000001");
    std::string big = format_request_id(~static_cast<unsigned __int128>(0), ~std::uint64_t{0});
    EXPECT_EQ(big, "cli-ffffffffffffffffffffffffffffffff-ffffffffffffffff");
    EXPECT_EQ(big.size(), 53u);
}

// A clock reading before the epoch clamps to 0 instead of wrapping. Times after it are exact to
// the nanosecond.
TEST(RequestId, ClockBeforeEpochGivesZeroTime) {
    auto before = std::chrono::system_clock::time_point(std::chrono::seconds(-5));
    EXPECT_EQ(nanos_since_epoch(before), 0u);
    EXPECT_EQ(format_request_id(nanos_since_epoch(before), 2),
              "cli-00000000000000000000000000000000-0000000000000002");
    auto after = std::chrono::system_clock::time_point(std::chrono::nanoseconds(1'500'000'001));
    EXPECT_EQ(nanos_since_epoch(after), 1'500'000'001u);
}

TEST(RequestId, CounterAdvancesByOnePerId) {
    std::string a = new_request_id();
    std::string b = new_request_id();
    ASSERT_EQ(a.size(), 53u);
    ASSERT_EQ(b.size(), 53u);
    // The counter starts at offset 37, after "cli-", 32 time digits and "-". Consecutive calls in
    // this thread must differ by exactly one.
    EXPECT_EQ(std::stoull(b.substr(37), nullptr, 16), std::stoull(a.substr(37), nullptr, 16) + 1);
    EXPECT_EQ(a.find_first_not_of("cli-0123456789abcdef"), std::string::npos);
}

// An empty pair list leaves the route untouched with no "?". Otherwise pairs are joined with "&"
// in the given order. Space becomes "+", and "*", "-", ".", "_" and ASCII alphanumerics stay. "~",
// "/", "+", "," and each UTF-8 byte become uppercase %XX. An empty value still writes "name=".
TEST(AppendQuery, EncodesPairsInOrder) {
    struct Case {
        std::string route;
        QueryPairs pairs;
        std::string expected;
    };
    const Case cases[] = {
        {"projects/3/todos", {}, "projects/3/todos"},
        {"projects/3/scratchpads", {{"tags", "a b,c"}, {"limit", "5"}}, "projects/3/scratchpads?tags=a+b%2Cc&limit=5"},
        {"x", {{"q", "~*-._/+"}}, "x?q=%7E*-._%2F%2B"},
        {"x", {{"q", ""}, {"n", "\xC3\xA9"}}, "x?q=&n=%C3%A9"},
    };
    for (const auto& c : cases) EXPECT_EQ(append_query(c.route, c.pairs), c.expected) << c.route;
}

// Leading slashes are dropped, so a route always lands under /api/. A query already in the route
// is kept as written.
TEST(BuildRequest, ResolvesRoutesBelowTheApiBase) {
    ApiClient client = client_for("http://127.0.0.1:4567/api/");
    struct Case {
        std::string route;
        std::string url;
    };
    const Case cases[] = {
        {"version", "http://127.0.0.1:4567/api/version"},
        {"/version", "http://127.0.0.1:4567/api/version"},
        {"///version", "http://127.0.0.1:4567/api/version"},
        {"projects/3/todos?limit=5", "http://127.0.0.1:4567/api/projects/3/todos?limit=5"},
        {"projects/3/scratchpads?tags=a+b%2Cc", "http://127.0.0.1:4567/api/projects/3/scratchpads?tags=a+b%2Cc"},
    };
    for (const auto& c : cases) {
        auto request = build_request(client, "GET", c.route, "id");
        ASSERT_TRUE(request) << c.route;
        EXPECT_EQ(request->url, c.url) << c.route;
    }
}

// Exactly five headers in fixed order. The token follows "Bearer " verbatim, so its leading space
// gives two spaces, and non-ASCII bytes are kept. No body is set.
TEST(BuildRequest, FixedHeadersInOrderAndNoBody) {
    ApiClient client = client_for("http://localhost:9/api/", " secret\xC3\xA9");
    auto request = build_request(client, "POST", "scratchpads/1/archive", "cli-x-1");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "POST");
    ASSERT_EQ(request->headers.size(), 5u);
    const std::pair<std::string, std::string> expected[] = {
        {"accept", "application/json"},
        {"authorization", "Bearer  secret\xC3\xA9"},
        {"x-tyvo-request-id", "cli-x-1"},
        {"x-tyvo-actor-id", "tyvo-cli"},
        {"x-tyvo-actor-name", "Tyvo CLI"},
    };
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(request->headers[i].name, expected[i].first);
        EXPECT_EQ(request->headers[i].value, expected[i].second);
    }
    EXPECT_FALSE(request->body);
}

// Attaching a body appends content-type as the sixth header. Attaching again does not add a second
// one.
TEST(BuildRequest, JsonBodyAddsContentTypeOnce) {
    ApiClient client = client_for("http://127.0.0.1:1/api/");
    auto request = build_request(client, "PATCH", "projects/1", "id");
    ASSERT_TRUE(request);
    attach_json_body(*request, R"({"displayName":null})");
    ASSERT_EQ(request->headers.size(), 6u);
    EXPECT_EQ(request->headers[5].name, "content-type");
    EXPECT_EQ(request->headers[5].value, "application/json");
    EXPECT_EQ(request->body, R"({"displayName":null})");
    attach_json_body(*request, "{}");
    EXPECT_EQ(request->headers.size(), 6u);
}

// A route that cannot be parsed against the base, here an unclosed IPv6 bracket, becomes a
// ProtocolError prefixed "failed to build endpoint URL: ".
TEST(BuildRequest, UnresolvableRouteIsProtocolError) {
    ApiClient client = client_for("http://127.0.0.1:1/api/");
    auto request = build_request(client, "GET", "http://[::1", "id");
    ASSERT_FALSE(request);
    auto* error = std::get_if<cli_error::ProtocolError>(&request.error());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->message.starts_with("failed to build endpoint URL: ")) << error->message;
}

}  // namespace
}  // namespace tyvo::api
