#pragma once
// A fake app and the tyvo binary pointed at it, for the command tests of every group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/fake_app.hpp"
#include "support/run_against.hpp"

namespace tyvo::test {

class CommandTest : public ::testing::Test {
protected:
    FakeApp app;

    RunResult tyvo(std::vector<std::string> args) { return run_against(app, std::move(args)); }

    // The one request sent to `method` `target`; fails the test unless there is exactly one.
    RecordedRequest sent(std::string_view method, std::string_view target) {
        auto found = app.requests_to(method, target);
        EXPECT_EQ(found.size(), 1u) << method << " " << target;
        return found.empty() ? RecordedRequest{} : found.front();
    }

    // The requests after the handshake.
    std::vector<RecordedRequest> command_requests() {
        auto all = app.requests();
        if (!all.empty() && all.front().target == "/api/version") all.erase(all.begin());
        return all;
    }
};

// The common headers of a command's own request (the second of the run), with or without a JSON body.
inline void expect_command_headers(const RecordedRequest& request, const std::string& token, bool json_body) {
    std::vector<std::string> names = {"accept", "authorization", "x-tyvo-request-id", "x-tyvo-actor-id",
                                      "x-tyvo-actor-name"};
    if (json_body) names.push_back("content-type");
    std::vector<std::string> got;
    for (const auto& name : request.header_names())
        if (name != "host" && name != "content-length") got.push_back(name);
    EXPECT_EQ(got, names);
    EXPECT_EQ(request.header("accept"), "application/json");
    EXPECT_EQ(request.header("authorization"), "Bearer " + token);
    auto id = request.header("x-tyvo-request-id").value_or("");
    EXPECT_EQ(id.size(), 53u);
    EXPECT_TRUE(id.ends_with("-0000000000000002")) << id;
    EXPECT_EQ(request.header("x-tyvo-actor-id"), "tyvo-cli");
    EXPECT_EQ(request.header("x-tyvo-actor-name"), "Tyvo CLI");
    if (json_body)
        EXPECT_EQ(request.header("content-type"), "application/json");
    else
        EXPECT_EQ(request.body, "");
}

}  // namespace tyvo::test
