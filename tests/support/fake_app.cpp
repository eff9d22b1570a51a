/*
 * Builds the JSON envelopes, handler factories and discovery file of the fake desktop app, and
 * wires its route table to an HttpServer. The FakeApp constructor picks the app data directory,
 * sets the capabilities, starts the server with a callback into Impl::dispatch, installs the
 * default version and status routes, and may write the discovery file. Each request then passes
 * dispatch's bearer-token check. It is then looked up by exact method and target in the route
 * table under the mutex, and otherwise goes to the fallback handler or gets a 404 envelope.
 * Request recording lives in the server; FakeApp only reads and clears it.
 */
#include "support/fake_app.hpp"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tyvo::test {
namespace {

// Each item is escaped with json_string; an empty vector gives [].
std::string json_array(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ",";
        out += json_string(items[i]);
    }
    return out + "]";
}

// An override wins even when empty; without one the request's x-tyvo-request-id is echoed, and a
// request lacking that header gets an empty ID.
std::string echoed_id(const RecordedRequest& request, const std::optional<std::string>& override_id) {
    if (override_id) return *override_id;
    return request.header("x-tyvo-request-id").value_or("");
}

}  // namespace

std::string json_string(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : text) {
        // The unsigned copy is what gets compared, so bytes of 0x80 and above, as in UTF-8 text,
        // pass through unchanged instead of counting as negative control characters.
        auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 15];
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string success_envelope(std::string_view request_id, std::string_view data_json) {
    return "{\"ok\":true,\"requestId\":" + json_string(request_id) + ",\"data\":" + std::string(data_json) + "}";
}

std::string error_envelope(std::string_view request_id, std::string_view code, std::string_view message) {
    return "{\"ok\":false,\"requestId\":" + json_string(request_id) + ",\"error\":{\"code\":" + json_string(code) +
           ",\"message\":" + json_string(message) + "}}";
}

Reply ok_reply(const RecordedRequest& request, std::string_view data_json, unsigned status,
               std::optional<std::string> request_id) {
    return Reply(status, {{"content-type", "application/json"}}, success_envelope(echoed_id(request, request_id), data_json));
}

Reply error_reply(const RecordedRequest& request, unsigned status, std::string_view code, std::string_view message,
                  std::optional<std::string> request_id) {
    return Reply(status, {{"content-type", "application/json"}}, error_envelope(echoed_id(request, request_id), code, message));
}

Handler ok(std::string data_json, unsigned status) {
    // The data text is moved into the handler once; each call wraps it in a fresh envelope echoing
    // that request's ID.
    return [data = std::move(data_json), status](const RecordedRequest& r) { return ok_reply(r, data, status); };
}

Handler error(unsigned status, std::string code, std::string message) {
    return [status, code = std::move(code), message = std::move(message)](const RecordedRequest& r) {
        return error_reply(r, status, code, message);
    };
}

Handler fixed(Reply reply) {
    // Every call returns a copy of the same stored reply, so nothing from the request, such as its
    // ID, is echoed.
    return [reply = std::move(reply)](const RecordedRequest&) { return reply; };
}

struct FakeApp::Impl {
    FakeAppOptions options;
    // Set only when no app data directory was given; it owns the temporary directory.
    std::optional<TempDir> temp;
    std::filesystem::path dir;
    std::vector<std::string> capabilities;
    mutable std::mutex mutex;
    // Keyed by exact method and target, so a query string is part of the key and must match byte
    // for byte.
    std::map<std::pair<std::string, std::string>, Handler> routes;
    // Empty until set_fallback; an empty handler leads to the 404 envelope.
    Handler fallback;
    // Last, so the server stops before the routes it calls go away.
    std::unique_ptr<HttpServer> server;

    Reply dispatch(const RecordedRequest& request) {
        // The token is checked before routing, so a bad token gets 401 even on unknown routes and
        // no handler runs.
        if (options.check_token && request.header("authorization") != "Bearer " + options.token)
            return error_reply(request, 401, "unauthorized", "missing or invalid bearer token");
        // The handler is copied under the lock and called after it is released, so a handler may
        // itself call route or set_fallback without deadlocking on the non-recursive mutex.
        Handler handler;
        {
            std::lock_guard lock(mutex);
            if (auto it = routes.find({request.method, request.target}); it != routes.end()) handler = it->second;
            else handler = fallback;
        }
        if (handler) return handler(request);
        return error_reply(request, 404, "not_found", "no route for " + request.method + " " + request.target);
    }
};

FakeApp::FakeApp(FakeAppOptions options) : impl_(std::make_shared<Impl>()) {
    impl_->options = std::move(options);
    if (impl_->options.app_data_dir) {
        impl_->dir = *impl_->options.app_data_dir;
        std::filesystem::create_directories(impl_->dir);
    } else {
        impl_->temp.emplace("tyvo-fake-app");
        impl_->dir = impl_->temp->path();
    }
    impl_->capabilities = {"version", "status"};
    for (const auto& c : impl_->options.extra_capabilities) impl_->capabilities.push_back(c);
    // The server must exist before the default routes because status_data reads its port. The
    // lambda holds a raw Impl pointer, which stays valid because the destructor stops the server
    // before impl_ is released.
    impl_->server = std::make_unique<HttpServer>([impl = impl_.get()](const RecordedRequest& r) { return impl->dispatch(r); });
    route("GET", "/api/version", ok(version_data()));
    route("GET", "/api/status", ok(status_data()));
    if (impl_->options.write_discovery) write_discovery();
}

// Stopping the server first, which ends its thread, means no dispatch is running when the other
// Impl members are destroyed.
FakeApp::~FakeApp() { impl_->server.reset(); }

std::uint16_t FakeApp::port() const { return impl_->server->port(); }

std::string FakeApp::base_url() const { return impl_->server->origin() + "/api/"; }

const std::string& FakeApp::token() const { return impl_->options.token; }

const std::string& FakeApp::app_version() const { return impl_->options.app_version; }

const std::vector<std::string>& FakeApp::capabilities() const { return impl_->capabilities; }

const std::filesystem::path& FakeApp::app_data_dir() const { return impl_->dir; }

std::filesystem::path FakeApp::discovery_file() const { return impl_->dir / "http-api.json"; }

std::string FakeApp::discovery_json(const DiscoveryOptions& o) const {
    std::string out = "{";
    out += "\"schemaVersion\":" + std::to_string(o.schema_version);
    out += ",\"apiVersion\":" + json_string(o.api_version);
    // Each unset option falls back to the live value, e.g. base_url becomes the server origin plus
    // /api/.
    out += ",\"appVersion\":" + json_string(o.app_version.value_or(app_version()));
    out += ",\"baseUrl\":" + json_string(o.base_url.value_or(base_url()));
    // apiBaseUrl appears only when set, and port only while write_port is true, so tests can
    // produce files lacking either.
    if (o.api_base_url) out += ",\"apiBaseUrl\":" + json_string(*o.api_base_url);
    out += ",\"token\":" + json_string(o.token.value_or(token()));
    out += ",\"capabilities\":" + json_array(o.capabilities.value_or(capabilities()));
    out += ",\"pid\":" + std::to_string(o.pid.value_or(static_cast<std::uint32_t>(::getpid())));
    if (o.write_port) out += ",\"port\":" + std::to_string(o.port.value_or(port()));
    return out + "}";
}

void FakeApp::write_discovery(const DiscoveryOptions& options) const {
    write_discovery_raw(discovery_json(options), options.mode);
}

void FakeApp::write_discovery_raw(std::string_view text, mode_t mode) const {
    std::string path = discovery_file().string();
    // O_TRUNC makes a rewrite replace the old content; the 0600 here applies only to a newly
    // created file and is filtered by the umask.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            // A write interrupted by a signal is retried; partial writes advance done until all of
            // text is out.
            if (errno == EINTR) continue;
            // errno is saved before close, which may overwrite it.
            int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), "write " + path);
        }
        done += static_cast<std::size_t>(n);
    }
    // Set the bits exactly, whatever the umask.
    if (::fchmod(fd, mode) != 0) {
        int err = errno;
        ::close(fd);
        throw std::system_error(err, std::generic_category(), "chmod " + path);
    }
    ::close(fd);
}

void FakeApp::route(std::string method, std::string target, Handler handler) {
    std::lock_guard lock(impl_->mutex);
    // Assigning by key replaces an earlier route, including the defaults set in the constructor.
    impl_->routes[{std::move(method), std::move(target)}] = std::move(handler);
}

void FakeApp::set_fallback(Handler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(handler);
}

std::string FakeApp::version_data() const {
    return "{\"apiVersion\":\"1\",\"appVersion\":" + json_string(app_version()) +
           ",\"capabilities\":" + json_array(capabilities()) + "}";
}

// Reports zero projects and zero processes; the port and directory are read live, so the server
// must already be running.
std::string FakeApp::status_data() const {
    return "{\"ready\":true,\"apiVersion\":\"1\",\"appVersion\":" + json_string(app_version()) +
           ",\"capabilities\":" + json_array(capabilities()) + ",\"config\":{\"appDataDir\":" +
           json_string(app_data_dir().string()) + ",\"httpPort\":" + std::to_string(port()) +
           "},\"projectCount\":0,\"processCounts\":{\"total\":0,\"active\":0,\"running\":0,\"starting\":0,"
           "\"stopping\":0,\"stopped\":0,\"exited\":0,\"failed\":0},\"issues\":[]}";
}

std::vector<RecordedRequest> FakeApp::requests() const { return impl_->server->requests(); }

std::vector<RecordedRequest> FakeApp::requests_to(std::string_view method, std::string_view target) const {
    std::vector<RecordedRequest> out;
    // Filters a snapshot copied from the server, so moving records out leaves the stored list
    // intact.
    for (auto& r : impl_->server->requests())
        if (r.method == method && r.target == target) out.push_back(std::move(r));
    return out;
}

void FakeApp::clear_requests() { impl_->server->clear_requests(); }

}  // namespace tyvo::test
