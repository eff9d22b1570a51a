#pragma once
// A stand-in for the desktop app: a real HTTP/1.1 server on 127.0.0.1 (ephemeral port)
// answering scripted routes under /api/, plus its discovery file `http-api.json` (0600)
// in a fresh temporary app data directory. Every request is recorded.
//
//   tyvo::test::FakeApp app;
//   app.route("GET", "/api/projects/3", tyvo::test::ok(R"({"id":3,"name":"demo"})"));
//   auto result = tyvo::test::run_tyvo({"--app-data-dir", app.app_data_dir().string(), "projects", "get", "3"});
//   EXPECT_EQ(app.requests().back().header("x-tyvo-request-id").value().size(), 53u);
//
// Unknown routes get 404 with a not_found error envelope. A request whose authorization is
// not "Bearer <token>" gets 401 with an unauthorized envelope (unless check_token is off).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

#include "support/http_server.hpp"
#include "support/temp_dir.hpp"

namespace tyvo::test {

// What the discovery file says. Unset members take the running fake app's values.
struct DiscoveryOptions {
    std::uint32_t schema_version = 1;
    std::string api_version = "1";
    std::optional<std::string> app_version;        // default: FakeAppOptions::app_version
    std::optional<std::string> base_url;           // default: "http://127.0.0.1:<port>/api/"
    std::optional<std::string> api_base_url;       // written only when set
    std::optional<std::string> token;              // default: the app's token
    std::optional<std::vector<std::string>> capabilities;  // default: the app's capabilities
    std::optional<std::uint32_t> pid;              // default: this process's pid
    std::optional<std::uint32_t> port;             // default: the server's port
    bool write_port = true;                        // leave `port` out when false
    mode_t mode = 0600;
};

struct FakeAppOptions {
    std::string app_version = "0.11.1-test";
    std::string token = "test-token-0123456789";
    // Added after the default "version" and "status".
    std::vector<std::string> extra_capabilities;
    bool check_token = true;
    bool write_discovery = true;  // write the default discovery file at start
    // Use this existing directory as the app data directory (left in place afterwards)
    // instead of a fresh temporary one.
    std::optional<std::filesystem::path> app_data_dir;
};

// {"ok":true,"requestId":<id>,"data":<data_json>}
std::string success_envelope(std::string_view request_id, std::string_view data_json);
// {"ok":false,"requestId":<id>,"error":{"code":<code>,"message":<message>}}
std::string error_envelope(std::string_view request_id, std::string_view code, std::string_view message);
// A JSON string literal (quoted, escaped) of `text`.
std::string json_string(std::string_view text);

// Replies with a JSON content type. `request_id` replaces the echo of the request's
// x-tyvo-request-id header (an empty ID is sent as "").
Reply ok_reply(const RecordedRequest& request, std::string_view data_json, unsigned status = 200,
               std::optional<std::string> request_id = std::nullopt);
Reply error_reply(const RecordedRequest& request, unsigned status, std::string_view code, std::string_view message,
                  std::optional<std::string> request_id = std::nullopt);

// Handlers made of the replies above.
Handler ok(std::string data_json, unsigned status = 200);
Handler error(unsigned status, std::string code, std::string message);
// A fixed reply whatever the request (raw bodies, misbehaviour, foreign request IDs).
Handler fixed(Reply reply);

class FakeApp {
public:
    explicit FakeApp(FakeAppOptions options = {});
    ~FakeApp();
    FakeApp(const FakeApp&) = delete;
    FakeApp& operator=(const FakeApp&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:<port>/api/"
    std::string base_url() const;
    const std::string& token() const;
    const std::string& app_version() const;
    // "version", "status", then the extra capabilities.
    const std::vector<std::string>& capabilities() const;
    const std::filesystem::path& app_data_dir() const;
    // app_data_dir() / "http-api.json"
    std::filesystem::path discovery_file() const;

    // (Re)writes the discovery file from `options`.
    void write_discovery(const DiscoveryOptions& options = {}) const;
    // Writes `text` as the discovery file, with the given permission bits.
    void write_discovery_raw(std::string_view text, mode_t mode = 0600) const;
    // The JSON text write_discovery would write.
    std::string discovery_json(const DiscoveryOptions& options = {}) const;

    // Answers `method` `target` (path with query, exactly as sent, e.g. "/api/todos?limit=5")
    // with `handler`; replaces an earlier route of the same key, including the defaults
    // GET /api/version and GET /api/status.
    void route(std::string method, std::string target, Handler handler);
    // Answers every request no route matches (instead of the 404 envelope).
    void set_fallback(Handler handler);

    // The `data` objects the default routes send.
    std::string version_data() const;
    std::string status_data() const;

    // Every request received so far (the token check included), in arrival order.
    std::vector<RecordedRequest> requests() const;
    // Requests whose method and target are as given.
    std::vector<RecordedRequest> requests_to(std::string_view method, std::string_view target) const;
    void clear_requests();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tyvo::test
