/*
 * Tests the discovery path, which turns environment variables or an override directory into a
 * checked connection to the running app. candidate_dirs orders the directories to search.
 * check_discovery_file and check_open_discovery_file read one file under permission, file-type and
 * size checks. validate_discovery and validate_api_url apply the value rules, and discover_app
 * tries the candidates in order. discover_app moves past a candidate that is missing or fails its
 * checks, but stops at the first whose client cannot be built. End-to-end tests run the binary
 * against a FakeApp in a controlled environment, checking exit status, output and memory.
 */
#include "api/discovery.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include <fmt/format.h>

#include "support/fake_app.hpp"
#include "support/run_tyvo.hpp"
#include "support/temp_dir.hpp"

namespace tyvo::api {
namespace {

namespace fs = std::filesystem;
using test::FakeApp;
using test::RunOptions;
using test::TempDir;

std::string message_of(const CliError& error) { return format_cli_error(error); }

// Returns the error's alternative of the asked kind. On a mismatch it records a failure showing
// the actual message and returns a static default, so the caller's later expectations still run
// without dereferencing null.
template <class Kind>
const Kind& expect_kind(const CliError& error) {
    const Kind* kind = std::get_if<Kind>(&error);
    EXPECT_NE(kind, nullptr) << "got: " << format_cli_error(error);
    static const Kind empty{};
    return kind ? *kind : empty;
}

// Uses this process's pid so that the liveness check finds it alive. `extra` goes just before the
// closing brace, so it must begin with a comma, and doubled braces are literal braces for fmt.
std::string valid_json(std::uint16_t port = 4567, std::string_view extra = "") {
    return fmt::format(
        R"({{"schemaVersion":1,"apiVersion":"1","appVersion":"2.0.0","baseUrl":"http://127.0.0.1:{}/api/",)"
        R"("token":"tok","capabilities":["version","status"],"pid":{}{}}})",
        port, ::getpid(), extra);
}

// Mode defaults to 0600 because every file check requires exactly those bits; chmod's result is
// not checked.
fs::path write_discovery(const TempDir& dir, std::string_view text, mode_t mode = 0600) {
    fs::path file = dir.write_file("http-api.json", text);
    ::chmod(file.c_str(), mode);
    return file;
}

// A minimal record that passes validate_discovery; each value-rule case changes one or two fields
// of it.
RawDiscovery valid_raw() {
    RawDiscovery raw;
    raw.schema_version = 1;
    raw.api_version = "1";
    raw.app_version = "1.2.3";
    raw.base_url = "http://127.0.0.1:4567/api/";
    raw.token = "tok";
    raw.capabilities = {"version"};
    raw.pid = static_cast<std::uint32_t>(::getpid());
    return raw;
}

// --- Candidate directories ------------------------------------------------------------

TEST(CandidateDirs, SameDirectoryComparesPathComponents) {
    struct Case {
        std::string a, b;
        bool same;
    };
    // Trailing slashes, doubled slashes and "." after the first component are ignored, and a
    // leading "//" equals "/". A leading "." stays a component, so "./a" differs from "a". ".." is
    // not resolved, case matters, and relative differs from absolute. "." differs from "" although
    // two empty paths match.
    const Case cases[] = {
        {"/a/b", "/a/b/", true},      {"/a/b", "/a//b", true},     {"/a/b", "/a/./b", true},
        {"/a/b", "/a/b/.", true},     {"//a", "/a", true},         {"a/b", "a/b/", true},
        {"./a", "a", false},          {"./a", ".//a/", true},      {".", "", false},
        {"/a/../b", "/b", false},     {"/a/b", "/A/b", false},     {"/a", "a", false},
        {"", "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(same_directory(c.a, c.b), c.same) << c.a << " vs " << c.b;
}

TEST(CandidateDirs, OrderFromVariablesThenHomeWithoutRepeats) {
    // Fields are app_data_dir, tauri_app_data_dir, dev_db_dir, home. "/x//" repeats the first
    // entry and is dropped. Home gives /home/u/.config/tyvodesk, which repeats the second entry
    // and is also dropped. The kept entry stays in the form first seen, trailing slash included.
    DiscoveryEnv env{"/x", "/home/u/.config/tyvodesk/", "/x//", "/home/u"};
    auto dirs = candidate_dirs(env);
    ASSERT_TRUE(dirs);
    ASSERT_EQ(dirs->size(), 2u);
    EXPECT_EQ((*dirs)[0], fs::path("/x"));
    EXPECT_EQ((*dirs)[1], fs::path("/home/u/.config/tyvodesk/"));

    // With four distinct directories all are kept, and the one derived from home comes last.
    auto all = candidate_dirs(DiscoveryEnv{"/a", "/b", "/c", "/h"});
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (std::vector<fs::path>{"/a", "/b", "/c", "/h/.config/tyvodesk"}));
}

TEST(CandidateDirs, EmptyVariableIsTheWorkingDirectory) {
    // An empty variable is kept as an empty path rather than skipped, so joining the file name
    // gives a bare relative name that is resolved in the working directory.
    auto dirs = candidate_dirs(DiscoveryEnv{"", std::nullopt, std::nullopt, std::nullopt});
    ASSERT_TRUE(dirs);
    ASSERT_EQ(dirs->size(), 1u);
    EXPECT_EQ((*dirs)[0] / kDiscoveryFileName, fs::path("http-api.json"));
}

TEST(CandidateDirs, HomeMissing) {
    // A missing HOME is not an error once any variable supplies a directory.
    auto only_dev = candidate_dirs(DiscoveryEnv{std::nullopt, std::nullopt, "/dev-db", std::nullopt});
    ASSERT_TRUE(only_dev);
    EXPECT_EQ(*only_dev, std::vector<fs::path>{"/dev-db"});

    // With no variable set, both an unset and an empty HOME fail. The error names the bare file
    // name, since no directory is known.
    for (auto home : {std::optional<std::string>(), std::optional<std::string>("")}) {
        auto none = candidate_dirs(DiscoveryEnv{std::nullopt, std::nullopt, std::nullopt, home});
        ASSERT_FALSE(none);
        const auto& error = expect_kind<cli_error::InvalidDiscovery>(none.error());
        EXPECT_EQ(error.discovery_file, fs::path("http-api.json"));
        EXPECT_EQ(error.message, "HOME is not set and no Tyvo app data directory override was provided");
    }
}

// --- Value checks --------------------------------------------------------------------

TEST(ValidateDiscovery, ValueRulesInOrder) {
    struct Case {
        const char* what;
        void (*change)(RawDiscovery&);
        std::string message;  // empty: passes
    };
    // Each case starts from valid_raw. The schema range 1 to 3 passes, and the schema is checked
    // before the API version. Blank app versions and tokens are refused, as is any ASCII control
    // in the token, tab, DEL and NUL included, while surrounding spaces and non-ASCII pass. When
    // apiBaseUrl is set it replaces baseUrl, so a nonsense baseUrl is ignored and errors name
    // apiBaseUrl. A given port must equal the URL's port.
    const Case cases[] = {
        {"schema 0", [](RawDiscovery& r) { r.schema_version = 0; }, "schemaVersion must be at least 1, got 0"},
        {"schema 4", [](RawDiscovery& r) { r.schema_version = 4; },
         "schemaVersion 4 is newer than this CLI supports (max 3); update the Tyvo CLI"},
        {"schema 2", [](RawDiscovery& r) { r.schema_version = 2; }, ""},
        {"schema 3", [](RawDiscovery& r) { r.schema_version = 3; }, ""},
        {"schema 4 before api", [](RawDiscovery& r) { r.schema_version = 4, r.api_version = "2"; },
         "schemaVersion 4 is newer than this CLI supports (max 3); update the Tyvo CLI"},
        {"blank app version", [](RawDiscovery& r) { r.app_version = "   "; }, "appVersion cannot be empty"},
        {"ideographic space", [](RawDiscovery& r) { r.app_version = "\xE3\x80\x80"; }, "appVersion cannot be empty"},
        {"empty token", [](RawDiscovery& r) { r.token = ""; }, "token cannot be empty"},
        {"blank token", [](RawDiscovery& r) { r.token = " \t "; }, "token cannot be empty"},
        {"tab in token", [](RawDiscovery& r) { r.token = "a\tb"; }, "token cannot contain ASCII control characters"},
        {"DEL in token", [](RawDiscovery& r) { r.token = "ab\x7f"; }, "token cannot contain ASCII control characters"},
        {"NUL in token", [](RawDiscovery& r) { r.token = std::string("a\0b", 3); },
         "token cannot contain ASCII control characters"},
        {"non-ASCII token", [](RawDiscovery& r) { r.token = " t\xC3\xA9 "; }, ""},
        {"pid 0", [](RawDiscovery& r) { r.pid = 0; }, "pid must be greater than zero"},
        {"apiBaseUrl wins", [](RawDiscovery& r) { r.base_url = "nonsense", r.api_base_url = "http://[::1]:9/api"; }, ""},
        {"apiBaseUrl named", [](RawDiscovery& r) { r.api_base_url = "https://127.0.0.1:9/api"; },
         "apiBaseUrl must use http"},
        {"port mismatch", [](RawDiscovery& r) { r.api_base_url = "http://127.0.0.1:4567/api", r.port = 4568; },
         "port 4568 does not match apiBaseUrl port 4567"},
        {"port match", [](RawDiscovery& r) { r.port = 4567; }, ""},
    };
    // The path is only carried into errors; nothing is read from it.
    const fs::path file = "/d/http-api.json";
    for (const auto& c : cases) {
        RawDiscovery raw = valid_raw();
        c.change(raw);
        auto app = validate_discovery(file, raw);
        if (c.message.empty()) {
            EXPECT_TRUE(app) << c.what << ": " << message_of(app.error());
            continue;
        }
        ASSERT_FALSE(app) << c.what;
        const auto& error = expect_kind<cli_error::InvalidDiscovery>(app.error());
        EXPECT_EQ(error.message, c.message) << c.what;
        EXPECT_EQ(error.discovery_file, file) << c.what;
    }
}

TEST(ValidateDiscovery, ApiVersionMustBeExactlyOne) {
    // Anything other than exactly "1", even "1.0", " 1" or "01", is a VersionMismatch at the
    // Discovery stage, not an InvalidDiscovery, and the raw value is kept as actual.
    for (std::string version : {"1.0", " 1", "", "01", "2"}) {
        RawDiscovery raw = valid_raw();
        raw.api_version = version;
        auto app = validate_discovery("/d/http-api.json", raw);
        ASSERT_FALSE(app);
        const auto& error = expect_kind<cli_error::VersionMismatch>(app.error());
        EXPECT_EQ(error.stage, VersionCheckStage::Discovery);
        EXPECT_EQ(error.expected, "1");
        EXPECT_EQ(error.actual, version);
    }
}

TEST(ValidateDiscovery, DeadOrImpossiblePidIsStale) {
    // Both values lie above the largest positive signed 32-bit integer. They are reported as
    // stale, like a dead process, rather than as invalid values.
    for (std::uint32_t pid : {4294967295u, 2147483648u}) {
        RawDiscovery raw = valid_raw();
        raw.pid = pid;
        auto app = validate_discovery("/d/http-api.json", raw);
        ASSERT_FALSE(app);
        const auto& error = expect_kind<cli_error::StaleDiscovery>(app.error());
        EXPECT_EQ(error.reason, fmt::format("process {} is no longer running", pid));
        EXPECT_EQ(error.discovery_file, fs::path("/d/http-api.json"));
    }
}

TEST(ValidateDiscovery, KeepsValuesAsRead) {
    // Nothing is trimmed or de-duplicated. Only the URL is normalised: the host is lowercased, the
    // doubled trailing slash collapses, and with no port member the port comes from the URL.
    RawDiscovery raw = valid_raw();
    raw.app_version = " 1.2 ";
    raw.token = " tok ";
    raw.capabilities = {"status", "version", "version"};
    raw.base_url = "http://LOCALHOST:4567/api//";
    auto app = validate_discovery("/d/http-api.json", raw);
    ASSERT_TRUE(app) << message_of(app.error());
    EXPECT_EQ(app->app_version, " 1.2 ");
    EXPECT_EQ(app->token, " tok ");
    EXPECT_EQ(app->capabilities, raw.capabilities);
    EXPECT_EQ(app->api_version, "1");
    EXPECT_EQ(app->port, 4567);
    EXPECT_EQ(app->pid, raw.pid);
    EXPECT_EQ(app->base_url.href(), "http://localhost:4567/api/");
}

TEST(ValidateApiUrl, Rules) {
    struct Case {
        std::string url;
        std::string result;  // the URL on success, else the message after the label
    };
    // Accepted URLs gain a trailing slash and a lowercased host. Any 127.x address passes, the
    // short IPv4 form expands, and port 0 passes here. The scheme is checked before the other
    // rules, as the last case shows. An empty "?" or "#" still counts as a query or fragment. An
    // explicit :80, http's default, is refused like a missing port. The path must be /api, in that
    // case, with at most extra trailing slashes.
    const Case cases[] = {
        {"http://127.0.0.1:4567/api", "http://127.0.0.1:4567/api/"},
        {"http://LOCALHOST:1/api/", "http://localhost:1/api/"},
        {"http://127.0.0.2:1/api/", "http://127.0.0.2:1/api/"},
        {"http://127.1:5/api", "http://127.0.0.1:5/api/"},
        {"http://[::1]:1/api", "http://[::1]:1/api/"},
        {"http://127.0.0.1:1/api//", "http://127.0.0.1:1/api/"},
        {"http://127.0.0.1:0/api", "http://127.0.0.1:0/api/"},
        {"https://127.0.0.1:1/api", " must use http"},
        {"ftp://127.0.0.1:1/api", " must use http"},
        {"http://user@127.0.0.1:1/api", " cannot include credentials"},
        {"http://:pw@127.0.0.1:1/api", " cannot include credentials"},
        {"http://127.0.0.1:1/api?", " cannot include query or fragment"},
        {"http://127.0.0.1:1/api#", " cannot include query or fragment"},
        {"http://127.0.0.1:1/api?a=1", " cannot include query or fragment"},
        {"http://0.0.0.0:1/api", " host must be loopback"},
        {"http://localhost.:1/api", " host must be loopback"},
        {"http://[::ffff:127.0.0.1]:1/api", " host must be loopback"},
        {"http://example.com:1/api", " host must be loopback"},
        {"http://128.0.0.1:1/api", " host must be loopback"},
        {"http://127.0.0.1/api", " must include the bound HTTP port"},
        {"http://127.0.0.1:80/api", " must include the bound HTTP port"},
        {"http://127.0.0.1:1/", " path must be /api"},
        {"http://127.0.0.1:1/API", " path must be /api"},
        {"http://127.0.0.1:1/api/next", " path must be /api"},
        {"http://127.0.0.1:1/api/x/", " path must be /api"},
        {"https://u@0.0.0.0/x?q", " must use http"},
    };
    for (const auto& c : cases) {
        // "baseUrl" is the label that begins every message, so the table stores only the text
        // after it.
        auto url = validate_api_url("/d/http-api.json", c.url, std::nullopt, "baseUrl");
        if (c.result.starts_with("http")) {
            ASSERT_TRUE(url) << c.url << ": " << message_of(url.error());
            EXPECT_EQ(url->href(), c.result);
        } else {
            ASSERT_FALSE(url) << c.url;
            EXPECT_EQ(expect_kind<cli_error::InvalidDiscovery>(url.error()).message, "baseUrl" + c.result) << c.url;
        }
    }
    // An unparsable URL gets "is invalid: " followed by the parser's own message, which the test
    // does not pin down.
    auto bad = validate_api_url("/d/http-api.json", "not a url", std::nullopt, "apiBaseUrl");
    ASSERT_FALSE(bad);
    EXPECT_TRUE(expect_kind<cli_error::InvalidDiscovery>(bad.error()).message.starts_with("apiBaseUrl is invalid: "));
}

TEST(Loopback, Hosts) {
    // localhost matches in any case but not with a trailing dot, and a domain merely containing a
    // loopback address is not loopback. Any 127.x IPv4 address passes. For IPv6 only [::1] passes,
    // not the mapped or unspecified form.
    EXPECT_TRUE(is_loopback_host(url::HostKind::Domain, "localhost"));
    EXPECT_TRUE(is_loopback_host(url::HostKind::Domain, "LocalHost"));
    EXPECT_FALSE(is_loopback_host(url::HostKind::Domain, "localhost."));
    EXPECT_FALSE(is_loopback_host(url::HostKind::Domain, "127.0.0.1.nip.io"));
    EXPECT_TRUE(is_loopback_host(url::HostKind::Ipv4, "127.255.0.9"));
    EXPECT_FALSE(is_loopback_host(url::HostKind::Ipv4, "0.0.0.0"));
    EXPECT_TRUE(is_loopback_host(url::HostKind::Ipv6, "[::1]"));
    EXPECT_FALSE(is_loopback_host(url::HostKind::Ipv6, "[::ffff:7f00:1]"));
    EXPECT_FALSE(is_loopback_host(url::HostKind::Ipv6, "[::]"));
}

TEST(Liveness, SignalZeroProbe) {
    EXPECT_TRUE(process_is_alive(static_cast<std::uint32_t>(::getpid())));
    EXPECT_TRUE(process_is_alive(1));  // another user's process still counts as alive
    // Zero and values that would become a negative pid_t are treated as not alive without probing.
    EXPECT_FALSE(process_is_alive(0));
    EXPECT_FALSE(process_is_alive(4294967295u));  // would be kill(-1, 0)
    EXPECT_FALSE(process_is_alive(2147483648u));

    // The child exits at once and waitpid reaps it, so its pid no longer names a live process.
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(process_is_alive(static_cast<std::uint32_t>(child)));
}

// --- The file itself ------------------------------------------------------------------

TEST(DiscoveryFileCheck, PermissionBits) {
    struct Case {
        mode_t mode;
        std::string message;
    };
    // Only the low nine bits must equal 0600: setuid and sticky bits, as in 04600 and 01600, are
    // ignored. Wrong bits are printed as four octal digits.
    const Case cases[] = {{0640, "permissions must be 0600, got 0640"},
                          {0400, "permissions must be 0600, got 0400"},
                          {0644, "permissions must be 0600, got 0644"},
                          {0700, "permissions must be 0600, got 0700"},
                          {0000, "permissions must be 0600, got 0000"},
                          {04600, ""},
                          {01600, ""}};
    for (const auto& c : cases) {
        TempDir dir;
        fs::path file = write_discovery(dir, valid_json(), c.mode);
        auto app = check_discovery_file(file);
        if (c.message.empty()) {
            EXPECT_TRUE(app) << std::oct << c.mode << ": " << message_of(app.error());
        } else {
            ASSERT_FALSE(app);
            const auto& error = expect_kind<cli_error::InvalidDiscovery>(app.error());
            EXPECT_EQ(error.message, c.message);
            EXPECT_EQ(error.discovery_file, file);
        }
    }
}

TEST(DiscoveryFileCheck, SymlinkCountsByItsTarget) {
    TempDir dir;
    fs::path target = dir.write_file("real.json", valid_json());
    ::chmod(target.c_str(), 0600);
    // The link's target is judged, so a 0600 target behind a symlink passes.
    fs::create_symlink(target, dir.path() / "http-api.json");
    EXPECT_TRUE(check_discovery_file(dir.path() / "http-api.json"));
}

TEST(DiscoveryFileCheck, MetadataAndReadFailures) {
    TempDir dir;
    fs::path missing = dir.path() / "http-api.json";
    // A missing file is AppNotRunning, not an error about the file.
    auto app = check_discovery_file(missing);
    ASSERT_FALSE(app);
    EXPECT_EQ(expect_kind<cli_error::AppNotRunning>(app.error()).discovery_file, missing);

    fs::path plain = dir.write_file("plain", "x");
    fs::path under_file = plain / "http-api.json";
    // A path running through a regular file fails while its metadata is read, giving an "inspect"
    // message with the system's text.
    app = check_discovery_file(under_file);
    ASSERT_FALSE(app);
    EXPECT_EQ(expect_kind<cli_error::InternalError>(app.error()).message,
              fmt::format("Failed to inspect Tyvo HTTP discovery file {}: Not a directory", under_file.string()));

    TempDir as_dir;
    fs::create_directory(as_dir.path() / "http-api.json");
    ::chmod((as_dir.path() / "http-api.json").c_str(), 0600);
    // A 0600 directory passes the permission check and then fails at the read, which gives a
    // "read" message.
    app = check_discovery_file(as_dir.path() / "http-api.json");
    ASSERT_FALSE(app);
    EXPECT_EQ(expect_kind<cli_error::InternalError>(app.error()).message,
              fmt::format("Failed to read Tyvo HTTP discovery file {}: Is a directory",
                          (as_dir.path() / "http-api.json").string()));

    TempDir latin1;
    fs::path file = write_discovery(latin1, "{\"appVersion\":\"\xE9\"}");
    // Content that is not valid UTF-8 fails at the read, before any JSON parsing.
    app = check_discovery_file(file);
    ASSERT_FALSE(app);
    EXPECT_EQ(expect_kind<cli_error::InternalError>(app.error()).message,
              fmt::format("Failed to read Tyvo HTTP discovery file {}: stream did not contain valid UTF-8",
                          file.string()));
}

// True only when the check fails with PermissionDenied and a message naming this exact file.
bool refused_with_message(const fs::path& file) {
    auto app = check_discovery_file(file);
    if (app) return false;
    const auto* denied = std::get_if<cli_error::PermissionDenied>(&app.error());
    return denied && denied->message == "Permission denied reading Tyvo HTTP discovery file: " + file.string();
}

// Both the metadata read (directory not searchable) and the content read (file not
// readable) are refused. Root reads everything, so a child drops to nobody first.
TEST(DiscoveryFileCheck, AccessRefused) {
    TempDir locked_dir, open_dir;
    fs::path behind_dir = write_discovery(locked_dir, valid_json());
    fs::path unreadable = write_discovery(open_dir, valid_json());
    ::chmod(locked_dir.path().c_str(), 0700);
    ::chmod(open_dir.path().c_str(), 0755);
    if (::geteuid() != 0) {
        ::chmod(locked_dir.path().c_str(), 0);
        bool stat_refused = refused_with_message(behind_dir);
        ::chmod(locked_dir.path().c_str(), 0700);
        EXPECT_TRUE(stat_refused);
        GTEST_SKIP() << "reading a file one owns cannot be refused without root";
    }
    pid_t child = ::fork();
    if (child == 0) {
        // Exit 2 means privileges could not be dropped, 1 means a refusal was wrong. The group is
        // set first because after setuid it can no longer be changed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        ::_exit(refused_with_message(behind_dir) && refused_with_message(unreadable) ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DiscoveryFileCheck, UnreadableJsonAndFifo) {
    TempDir dir;
    fs::path file = write_discovery(dir, "");
    // An empty file passes permission and read, then fails as JSON; that is an InvalidDiscovery
    // whose message starts "invalid JSON: ".
    auto app = check_discovery_file(file);
    ASSERT_FALSE(app);
    EXPECT_EQ(expect_kind<cli_error::InvalidDiscovery>(app.error()).message,
              "invalid JSON: EOF while parsing a value at line 1 column 0");

    TempDir fifo_dir;
    fs::path fifo = fifo_dir.path() / "http-api.json";
    // A FIFO with 0600 passes the permission check and is then refused because it is not a regular
    // file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ::chmod(fifo.c_str(), 0600);
    app = check_discovery_file(fifo);  // must not wait for a writer
    ASSERT_FALSE(app);
    EXPECT_EQ(expect_kind<cli_error::InternalError>(app.error()).message,
              fmt::format("Failed to read Tyvo HTTP discovery file {}: not a regular file", fifo.string()));
}

// The bound is on what is read, not only on the size the metadata gives: a file of
// exactly 1 MiB is read, one byte more is refused.
TEST(DiscoveryFileCheck, SizeBound) {
    TempDir dir;
    std::string padded = valid_json(4567, R"(,"pad":")");
    const std::size_t bound = std::size_t{1} << 20;
    // The padding string starts at "pad". The x's go before the closing brace until the text is
    // one byte short of the bound, and the closing quote brings it to exactly 1 MiB.
    padded.insert(padded.size() - 1, bound - padded.size() - 1, 'x');
    padded.insert(padded.size() - 1, "\"");
    ASSERT_EQ(padded.size(), bound);
    fs::path file = write_discovery(dir, padded);
    auto app = check_discovery_file(file);
    EXPECT_TRUE(app) << message_of(app.error());

    // One trailing space is still valid JSON, so only the size can be what refuses it.
    write_discovery(dir, padded + " ");
    app = check_discovery_file(file);
    ASSERT_FALSE(app);
    EXPECT_EQ(expect_kind<cli_error::InternalError>(app.error()).message,
              fmt::format("Failed to read Tyvo HTTP discovery file {}: larger than 1 MiB", file.string()));
}

// The file that is read is judged by its own metadata, not by what the path's metadata said
// before: a file swapped in between the path's check and the open is checked again. Each
// case hands the check a descriptor of another file while the path names a valid 0600 one.
TEST(DiscoveryFileCheck, TheOpenedFileDecides) {
    TempDir dir;
    const fs::path file = write_discovery(dir, valid_json());
    ASSERT_TRUE(check_discovery_file(file));
    std::string other_token = valid_json();
    // Replaces the token value, five characters with its quotes, so the result shows which file's
    // content was used.
    other_token.replace(other_token.find(R"("tok")"), 5, R"("swapped")");
    struct Case {
        const char* name;
        std::string content;  // empty: a FIFO
        mode_t mode;
        std::string message;  // empty: read, and its own token is kept
    };
    const Case cases[] = {
        {"0644 file", "{ not even JSON", 0644, "permissions must be 0600, got 0644"},
        {"0640 file", valid_json(), 0640, "permissions must be 0600, got 0640"},
        {"0600 FIFO", "", 0600, "Failed to read Tyvo HTTP discovery file " + file.string() + ": not a regular file"},
        {"0600 file", other_token, 0600, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir other;
        fs::path swapped = other.path() / "swapped";
        if (c.content.empty()) ASSERT_EQ(::mkfifo(swapped.c_str(), 0600), 0);
        else other.write_file("swapped", c.content);
        ASSERT_EQ(::chmod(swapped.c_str(), c.mode), 0);
        // O_NONBLOCK lets the FIFO be opened for reading without a writer.
        int fd = ::open(swapped.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The descriptor is judged by its own metadata and content, while errors and the result
        // name the path.
        auto app = check_open_discovery_file(file, fd);
        ::close(fd);
        if (c.message.empty()) {
            ASSERT_TRUE(app) << message_of(app.error());
            EXPECT_EQ(app->token, "swapped");
            EXPECT_EQ(app->discovery_file, file);
            continue;
        }
        ASSERT_FALSE(app);
        // Permission failures are InvalidDiscovery; wrong file types are InternalError.
        if (c.message.starts_with("permissions")) {
            const auto& error = expect_kind<cli_error::InvalidDiscovery>(app.error());
            EXPECT_EQ(error.message, c.message);
            EXPECT_EQ(error.discovery_file, file);
        } else {
            EXPECT_EQ(expect_kind<cli_error::InternalError>(app.error()).message, c.message);
        }
    }
}

// --- The whole search, in process ---------------------------------------------------

DiscoveryEnv env_of(std::vector<fs::path> dirs) {
    // Puts up to three directories into the variables in search order; home stays unset.
    DiscoveryEnv env;
    if (dirs.size() > 0) env.app_data_dir = dirs[0].string();
    if (dirs.size() > 1) env.tauri_app_data_dir = dirs[1].string();
    if (dirs.size() > 2) env.dev_db_dir = dirs[2].string();
    return env;
}

TEST(DiscoverApp, OverrideIsTheOnlyPlaceLooked) {
    FakeApp app;
    TempDir empty;
    // With an override, the variable naming a real app is ignored. A missing file there is
    // AppNotRunning, not DiscoveryUnavailable.
    auto client = discover_app(empty.path().string(), env_of({app.app_data_dir()}));
    ASSERT_FALSE(client);
    EXPECT_EQ(expect_kind<cli_error::AppNotRunning>(client.error()).discovery_file, empty.path() / "http-api.json");

    // No HOME or variable is needed when an override is given.
    auto found = discover_app(app.app_data_dir().string(), DiscoveryEnv{});
    ASSERT_TRUE(found) << message_of(found.error());
    EXPECT_EQ(found->discovery_file, app.discovery_file());
    EXPECT_EQ(found->app_version, app.app_version());
    EXPECT_EQ(found->token, app.token());
    EXPECT_EQ(found->port, app.port());
    EXPECT_EQ(found->pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(found->base_url.href(), app.base_url());
    EXPECT_EQ(found->app_data_dir(), app.app_data_dir());
    EXPECT_NE(found->http_client, nullptr);
}

TEST(DiscoverApp, EveryCandidateFailedListsAttemptsInOrder) {
    TempDir a, b;
    TempDir home;
    DiscoveryEnv env = env_of({a.path(), b.path()});
    env.home = home.path().string();
    // With no override and no file anywhere, the result is DiscoveryUnavailable with one attempt
    // per candidate in search order. Each attempt's message equals that of an AppNotRunning error
    // for its file.
    auto client = discover_app(std::nullopt, env);
    ASSERT_FALSE(client);
    const auto& error = expect_kind<cli_error::DiscoveryUnavailable>(client.error());
    std::vector<fs::path> files = {a.path() / "http-api.json", b.path() / "http-api.json",
                                   home.path() / ".config/tyvodesk/http-api.json"};
    ASSERT_EQ(error.attempts.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(error.attempts[i].discovery_file, files[i]);
        EXPECT_EQ(error.attempts[i].message, message_of(cli_error::AppNotRunning{files[i]}));
    }
}

TEST(DiscoverApp, BrokenFirstCandidateFallsThroughToValidSecond) {
    FakeApp app;
    TempDir broken;
    // The file is valid apart from mode 0644, so the failing permission check alone sends the
    // search on.
    write_discovery(broken, valid_json(app.port()), 0644);
    auto client = discover_app(std::nullopt, env_of({broken.path(), app.app_data_dir()}));
    ASSERT_TRUE(client) << message_of(client.error());
    EXPECT_EQ(client->discovery_file, app.discovery_file());
}

TEST(DiscoverApp, ClientBuildFailureEndsTheSearch) {
    FakeApp good;
    struct Case {
        test::DiscoveryOptions options;
        std::string message;
    };
    test::DiscoveryOptions no_version;
    // "version" must appear exactly; case and a leading space count.
    no_version.capabilities = std::vector<std::string>{"status", "Version", " version"};
    test::DiscoveryOptions url_port_zero;
    // Port 0 in the URL fails once the client is built, whether or not a port member of 0 is also
    // written.
    url_port_zero.base_url = "http://127.0.0.1:0/api/";
    url_port_zero.write_port = false;
    test::DiscoveryOptions both_zero;
    both_zero.base_url = "http://127.0.0.1:0/api/";
    both_zero.port = 0;
    const Case cases[] = {{no_version, "capabilities must include version"},
                          {url_port_zero, "port must be greater than zero"},
                          {both_zero, "port must be greater than zero"}};
    for (const auto& c : cases) {
        FakeApp first;
        first.write_discovery(c.options);
        // Each failure ends the search at the first candidate, though the second is valid, and the
        // error names the first file.
        auto client = discover_app(std::nullopt, env_of({first.app_data_dir(), good.app_data_dir()}));
        ASSERT_FALSE(client);
        const auto& error = expect_kind<cli_error::InvalidDiscovery>(client.error());
        EXPECT_EQ(error.message, c.message);
        EXPECT_EQ(error.discovery_file, first.discovery_file());
    }
    test::DiscoveryOptions repeated;
    // A repeated "version" is accepted.
    repeated.capabilities = std::vector<std::string>{"status", "version", "version"};
    FakeApp ok;
    ok.write_discovery(repeated);
    EXPECT_TRUE(discover_app(ok.app_data_dir().string(), DiscoveryEnv{}));
}

// --- End to end, with the binary's own environment ----------------------------------------

// Something planted at the discovery file's path that is not a small regular file is
// refused unread: the run ends at once, in little memory, with its one error line.
TEST(DiscoveryEndToEnd, OddFilesAreRefusedUnread) {
    struct Case {
        const char* name;
        void (*plant)(const fs::path&);
        std::string reason;
    };
    const Case cases[] = {
        {"sparse file of 2 GiB",
         [](const fs::path& p) {
             { std::ofstream(p, std::ios::binary) << "{"; }
             // Resizing gives a 2 GiB file without writing its content; the size check refuses it
             // from the metadata.
             fs::resize_file(p, std::uintmax_t{2} << 30);
         },
         "larger than 1 MiB"},
        {"device of endless zeros",
         [](const fs::path& p) { (void)::mknod(p.c_str(), S_IFCHR | 0600, ::makedev(1, 5)); },
         "not a regular file"},
        {"fifo without a writer", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"directory", [](const fs::path& p) { fs::create_directory(p); }, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.path() / "http-api.json";
        c.plant(file);
        if (!fs::exists(fs::symlink_status(file))) continue;  // mknod needs privileges the others do not
        ::chmod(file.c_str(), 0600);
        RunOptions options;
        // Bounds the run in case a planted file makes the binary wait.
        options.kill_after = std::chrono::seconds(30);
        for (bool json : {false, true}) {
            std::vector<std::string> args = {"--app-data-dir", dir.path().string(), "status"};
            if (json) args.push_back("--json");
            auto result = test::run_tyvo(args, options);
            EXPECT_FALSE(result.timed_out);
            // Status 70 goes with the internal_error code seen in the JSON form.
            EXPECT_EQ(result.status, 70);
            EXPECT_EQ(result.out, "");
            const std::string message =
                fmt::format("Failed to read Tyvo HTTP discovery file {}: {}", file.string(), c.reason);
            // With --json the error is a JSON object on stderr carrying the code and command;
            // without it, one line "tyvo: <command>: <message>".
            EXPECT_EQ(result.err, json ? R"({"ok":false,"error":{"code":"internal_error","message":")" + message +
                                             R"(","command":"status"}})" + "\n"
                                       : "tyvo: status: " + message + "\n");
            // Staying under 256 MiB shows that the large or endless file was not read into memory.
            EXPECT_LT(result.max_rss_kib, 256 * 1024);
        }
    }
}

// Answers `todos list --project-id 3` with an empty page.
void serve_todos(FakeApp& app) {
    // The reply's scope carries projectId 3, so the empty list prints the project-id form of the
    // message.
    app.route("GET", "/api/projects/3/todos",
              test::ok(R"({"scope":{"type":"project","projectId":3},"todos":[],"totalCount":0,"offset":0,"limit":20,)"
                       R"("hasMore":false})"));
}

// Runs `todos list` with `options` and checks that its one request reached `app`.
void expect_todos_list_reaches(FakeApp& app, const RunOptions& options) {
    // Requests are cleared first, so only this run's two are counted: the version check, then the
    // list.
    app.clear_requests();
    auto result = test::run_tyvo({"todos", "list", "--project-id", "3"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "No todos in project 3.\n");
    auto requests = app.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/api/version");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/api/projects/3/todos");
}

TEST(DiscoveryEndToEnd, VariableSetButEmptyMeansWorkingDirectory) {
    FakeApp app;
    TempDir cwd;
    write_discovery(cwd, app.discovery_json());
    RunOptions options;
    options.cwd = cwd.path();
    // With HOME unset there is no home candidate, and the empty variable resolves to the working
    // directory.
    options.env = {{"TYVODESK_APP_DATA_DIR", ""}, {"HOME", std::nullopt}};
    auto result = test::run_tyvo({"version"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, fmt::format("Tyvo app {} (API version 1)\n", app.app_version()));
    serve_todos(app);
    expect_todos_list_reaches(app, options);
}

TEST(DiscoveryEndToEnd, EachVariableFindsTheApp) {
    FakeApp app;
    serve_todos(app);
    // Each of the three variables alone is enough to find the app.
    for (const char* name : {"TYVODESK_APP_DATA_DIR", "TAURI_ENV_TYVODESK_APP_DATA_DIR", "TYVODESK_DEV_DB_DIR"}) {
        RunOptions options;
        options.env = {{name, app.app_data_dir().string()}, {"HOME", std::nullopt}};
        auto result = test::run_tyvo({"version"}, options);
        EXPECT_EQ(result.status, 0) << name << ": " << result.err;
        SCOPED_TRACE(name);
        expect_todos_list_reaches(app, options);
    }
}

TEST(DiscoveryEndToEnd, HomeCandidate) {
    FakeApp app;
    TempDir home;
    fs::create_directories(home.path() / ".config/tyvodesk");
    write_discovery(home, app.discovery_json());
    fs::rename(home.path() / "http-api.json", home.path() / ".config/tyvodesk/http-api.json");
    RunOptions options;
    // HOME with a trailing slash still leads to .config/tyvodesk under it.
    options.env = {{"HOME", home.path().string() + "/"}};
    auto result = test::run_tyvo({"version"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    serve_todos(app);
    expect_todos_list_reaches(app, options);
}

TEST(DiscoveryEndToEnd, OverrideAndFallThroughLeadToTheTodosRequest) {
    FakeApp app;
    serve_todos(app);
    RunOptions override_only;
    // The variable names a directory that does not exist, but --app-data-dir takes its place.
    override_only.env = {{"TYVODESK_APP_DATA_DIR", "/nonexistent"}};
    app.clear_requests();
    auto result = test::run_tyvo({"--app-data-dir", app.app_data_dir().string(), "todos", "list", "--project-id", "3"},
                                 override_only);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(app.requests_to("GET", "/api/projects/3/todos").size(), 1u);

    // A broken first candidate is passed over for a valid second one.
    TempDir broken;
    // The file names the app's own port, so only its 0644 mode makes this candidate fail.
    write_discovery(broken, valid_json(app.port()), 0644);
    RunOptions fall_through;
    fall_through.env = {{"TYVODESK_APP_DATA_DIR", broken.path().string()},
                        {"TAURI_ENV_TYVODESK_APP_DATA_DIR", app.app_data_dir().string()}};
    expect_todos_list_reaches(app, fall_through);
}

TEST(DiscoveryEndToEnd, NoHomeAndNoVariable) {
    RunOptions options;
    options.env = {{"HOME", std::nullopt}};
    auto result = test::run_tyvo({"version"}, options);
    // Status 78 goes with the invalid-discovery message, which names the bare file name.
    EXPECT_EQ(result.status, 78);
    EXPECT_EQ(result.err,
              "tyvo: version: Invalid Tyvo CLI discovery file (http-api.json: HOME is not set and no Tyvo app data "
              "directory override was provided)\n");
    EXPECT_EQ(result.out, "");
}

TEST(DiscoveryEndToEnd, UnavailableListsEveryFile) {
    TempDir a;
    TempDir home;
    RunOptions options;
    options.env = {{"TYVODESK_DEV_DB_DIR", a.path().string()}, {"HOME", home.path().string()}};
    auto result = test::run_tyvo({"--json", "status"}, options);
    // Status 69 goes with discovery_unavailable. The message lists each tried file with its
    // AppNotRunning text, joined by "; ", followed by the hint.
    EXPECT_EQ(result.status, 69);
    std::string first = (a.path() / "http-api.json").string();
    std::string second = (home.path() / ".config/tyvodesk/http-api.json").string();
    std::string message = fmt::format(
        "Tyvo app is not reachable from the default discovery locations. Tried: {} (Tyvo app is not running, or "
        "local CLI access may be off (checked app data directory: {})); {} (Tyvo app is not running, or local CLI "
        "access may be off (checked app data directory: {})). Use --app-data-dir <dir> or enable local CLI access "
        "in Tyvo.",
        first, a.path().string(), second, (home.path() / ".config/tyvodesk").string());
    EXPECT_EQ(result.err, fmt::format(R"({{"ok":false,"error":{{"code":"discovery_unavailable","message":"{}","command":"status"}}}})"
                                      "\n",
                                      message));
}

TEST(DiscoveryEndToEnd, OverrideWithoutFileIsAppNotRunning) {
    FakeApp app;
    TempDir empty;
    RunOptions options;
    options.env = {{"TYVODESK_APP_DATA_DIR", app.app_data_dir().string()}};
    auto result = test::run_tyvo({"--app-data-dir", empty.path().string(), "version"}, options);
    // An override without a file also gives 69, as AppNotRunning, and the app named by the
    // variable receives no request.
    EXPECT_EQ(result.status, 69);
    EXPECT_EQ(result.err, fmt::format("tyvo: version: Tyvo app is not running, or local CLI access may be off "
                                      "(checked app data directory: {})\n",
                                      empty.path().string()));
    EXPECT_TRUE(app.requests().empty());
}

}  // namespace
}  // namespace tyvo::api
