/*
 * Finds and checks the discovery file the running app leaves in its data directory, and turns it
 * into an ApiClient. discover_app either reads the override directory alone, or walks
 * candidate_dirs in order: the environment overrides first, then ~/.config/tyvodesk. It returns
 * the first file that passes and otherwise collects one message per failed attempt. Each file goes
 * through stat checks, a bounded read on a non-blocking descriptor, the same checks repeated on
 * the open descriptor, UTF-8 and JSON decoding, and validate_discovery's field checks. The map_
 * functions turn system errors into the CLI's error kinds.
 */
#include "api/discovery.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include <fmt/format.h>

#include "base/home_dir.hpp"
#include "base/utf8_text.hpp"

namespace tyvo::api {
namespace {

// An unset variable gives nullopt, while a variable set to empty text is kept as an empty string.
std::optional<std::string> env_var(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Path components as a directory comparison sees them: a leading "/" is the root,
// empty components and "." after the first component vanish, ".." stays.
std::vector<std::string_view> path_components(std::string_view path) {
    std::vector<std::string_view> out;
    if (path.starts_with('/')) out.push_back("/");
    std::size_t pos = 0;
    // The loop runs while pos <= size, so a trailing empty component is visited and then dropped.
    // For example, "/a//./b/" gives "/", "a", "b". "./a" keeps "." as its first component, while
    // "a/." drops it.
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (!part.empty() && !(part == "." && !out.empty())) out.push_back(part);
        pos = end + 1;
    }
    return out;
}

CliError read_failure(const std::filesystem::path& file, std::string_view description) {
    return cli_error::InternalError{
        fmt::format("Failed to read Tyvo HTTP discovery file {}: {}", path_display(file), description)};
}

CliError permission_denied(const std::filesystem::path& file) {
    return cli_error::PermissionDenied{
        fmt::format("Permission denied reading Tyvo HTTP discovery file: {}", path_display(file))};
}

// EACCES and EPERM both count as refusals, so either one is reported as PermissionDenied.
bool is_access_refusal(std::error_code error) {
    return error == std::errc::permission_denied || error == std::errc::operation_not_permitted;
}

// A real discovery file is a few hundred bytes; this bound is far above any.
constexpr std::size_t kMaxDiscoveryFileBytes = std::size_t{1} << 20;
constexpr std::string_view kTooLarge = "larger than 1 MiB";
constexpr std::string_view kNotRegularFile = "not a regular file";

// The permission bits, kind and size that decide whether a discovery file is read. Whatever
// stands there must be a regular file of bounded size before a byte is read: a FIFO, a
// device yielding endless bytes or a huge sparse file must neither hang the run nor fill
// its memory. A directory keeps the system's own reason.
std::optional<CliError> refuse_file(const std::filesystem::path& file, const struct stat& st) {
    // The mode is checked before the kind, so a FIFO or directory without mode 0600 is reported as
    // bad permissions. For example, 0644 gives "permissions must be 0600, got 0644".
    unsigned mode = st.st_mode & 0777;
    if (mode != 0600) return invalid_discovery_error(file, fmt::format("permissions must be 0600, got {:04o}", mode));
    if (S_ISDIR(st.st_mode)) return map_discovery_read_error(file, std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(st.st_mode)) return read_failure(file, kNotRegularFile);
    // A negative st_size turns into a very large unsigned value and is refused as well.
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxDiscoveryFileBytes) return read_failure(file, kTooLarge);
    return std::nullopt;
}

// Reads the open file, stopping once it is past the bound.
std::expected<std::string, CliError> read_discovery_text(const std::filesystem::path& file, int fd) {
    std::string text;
    char buffer[16384];
    // The bound is checked before each read, so text can grow at most one 16 KiB buffer past it. A
    // file of exactly 1 MiB is read to its end, while one byte more gives kTooLarge.
    while (text.size() <= kMaxDiscoveryFileBytes) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            return text;
        } else if (errno != EINTR) {
            return std::unexpected(map_discovery_read_error(file, std::error_code(errno, std::generic_category())));
        }
    }
    return std::unexpected(read_failure(file, kTooLarge));
}

}  // namespace

// The home directory goes in as its native string, and is left out when home_dir yields nothing.
DiscoveryEnv DiscoveryEnv::from_process() {
    auto home = home_dir();
    return DiscoveryEnv{env_var("TYVODESK_APP_DATA_DIR"), env_var("TAURI_ENV_TYVODESK_APP_DATA_DIR"),
                        env_var("TYVODESK_DEV_DB_DIR"),
                        home ? std::optional<std::string>(home->native()) : std::nullopt};
}

bool same_directory(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

// Candidates are compared by path components rather than by text. So "/x/y/" and "/x/./y" count as
// one directory, and only the first spelling is kept.
void add_candidate_dir(std::vector<std::filesystem::path>& list, std::filesystem::path dir) {
    for (const auto& existing : list)
        if (same_directory(existing.native(), dir.native())) return;
    list.push_back(std::move(dir));
}

std::expected<std::vector<std::filesystem::path>, CliError> candidate_dirs(const DiscoveryEnv& env) {
    std::vector<std::filesystem::path> list;
    for (const auto* value : {&env.app_data_dir, &env.tauri_app_data_dir, &env.dev_db_dir})
        if (value->has_value()) add_candidate_dir(list, std::filesystem::path(**value));
    // A missing or empty HOME is only an error when no override variable gave a directory;
    // otherwise the home candidate is just left out.
    if (env.home && !env.home->empty()) {
        add_candidate_dir(list, std::filesystem::path(*env.home) / ".config" / "tyvodesk");
    } else if (list.empty()) {
        return std::unexpected(
            invalid_discovery_error(std::filesystem::path(kDiscoveryFileName),
                                    "HOME is not set and no Tyvo app data directory override was provided"));
    }
    return list;
}

std::expected<ApiClient, CliError> discover_app(const std::optional<std::string>& app_data_dir_override) {
    return discover_app(app_data_dir_override, DiscoveryEnv::from_process());
}

std::expected<ApiClient, CliError> discover_app(const std::optional<std::string>& app_data_dir_override,
                                                const DiscoveryEnv& env) {
    // An explicit override directory is the only place looked at. Its failure is returned as it
    // is, with no candidate list and no DiscoveryUnavailable.
    if (app_data_dir_override) {
        auto app = check_discovery_file(std::filesystem::path(*app_data_dir_override) / kDiscoveryFileName);
        if (!app) return std::unexpected(std::move(app.error()));
        return build_api_client(std::move(*app));
    }
    auto dirs = candidate_dirs(env);
    if (!dirs) return std::unexpected(std::move(dirs.error()));
    std::vector<DiscoveryAttempt> attempts;
    for (const auto& dir : *dirs) {
        auto file = dir / kDiscoveryFileName;
        auto app = check_discovery_file(file);
        if (app) return build_api_client(std::move(*app));
        // Each failed candidate keeps its formatted error, so DiscoveryUnavailable can report
        // every directory tried, in order.
        attempts.push_back(DiscoveryAttempt{std::move(file), format_cli_error(app.error())});
    }
    return std::unexpected(cli_error::DiscoveryUnavailable{std::move(attempts)});
}

std::expected<DiscoveredApp, CliError> check_discovery_file(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return std::unexpected(map_discovery_stat_error(file, std::error_code(errno, std::generic_category())));
    if (auto refused = refuse_file(file, st)) return std::unexpected(std::move(*refused));
    // O_NONBLOCK keeps the open from waiting on a FIFO swapped in since the stat.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::unexpected(map_discovery_read_error(file, std::error_code(errno, std::generic_category())));
    // Closes the descriptor on every return from check_open_discovery_file, successful or not.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    return check_open_discovery_file(file, fd);
}

std::expected<DiscoveredApp, CliError> check_open_discovery_file(const std::filesystem::path& file, int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::unexpected(map_discovery_read_error(file, std::error_code(errno, std::generic_category())));
    // The checks are repeated on the descriptor, because the path may have been replaced between
    // stat and open. Only what fstat sees describes the bytes that will be read.
    if (auto refused = refuse_file(file, st)) return std::unexpected(std::move(*refused));
    auto text = read_discovery_text(file, fd);
    if (!text) return std::unexpected(std::move(text.error()));
    // UTF-8 is checked on the whole text before JSON decoding, so bad bytes are reported as a read
    // failure rather than as invalid JSON.
    if (!utf8::is_valid(*text)) return std::unexpected(read_failure(file, "stream did not contain valid UTF-8"));
    auto raw = read_raw_discovery(*text);
    if (!raw) return std::unexpected(invalid_discovery_error(file, "invalid JSON: " + raw.error().to_string()));
    return validate_discovery(file, std::move(*raw));
}

std::expected<DiscoveredApp, CliError> validate_discovery(const std::filesystem::path& file, RawDiscovery raw) {
    // The schema version must lie between 1 and kMaxSchemaVersion. A newer file asks the user to
    // update the CLI.
    if (raw.schema_version > kMaxSchemaVersion)
        return std::unexpected(invalid_discovery_error(
            file, fmt::format("schemaVersion {} is newer than this CLI supports (max {}); update the Tyvo CLI",
                              raw.schema_version, kMaxSchemaVersion)));
    if (raw.schema_version == 0)
        return std::unexpected(invalid_discovery_error(
            file, fmt::format("schemaVersion must be at least {}, got {}", 1, raw.schema_version)));
    // Checked before the remaining fields, so a file with another API version gives
    // VersionMismatch even when its other fields are bad.
    if (raw.api_version != kExpectedApiVersion)
        return std::unexpected(
            cli_error::VersionMismatch{VersionCheckStage::Discovery, kExpectedApiVersion, std::move(raw.api_version)});
    if (utf8::is_blank(raw.app_version))
        return std::unexpected(invalid_discovery_error(file, "appVersion cannot be empty"));
    if (utf8::is_blank(raw.token)) return std::unexpected(invalid_discovery_error(file, "token cannot be empty"));
    // Bytes 0x80 and above pass, so non-ASCII UTF-8 in the token is accepted. Only bytes below
    // 0x20 and 0x7F are refused.
    for (char ch : raw.token) {
        auto b = static_cast<unsigned char>(ch);
        if (b < 0x20 || b == 0x7F)
            return std::unexpected(invalid_discovery_error(file, "token cannot contain ASCII control characters"));
    }
    if (raw.pid == 0) return std::unexpected(invalid_discovery_error(file, "pid must be greater than zero"));
    // A file whose process has exited gives StaleDiscovery, and no connection is attempted.
    if (!process_is_alive(raw.pid))
        return std::unexpected(
            cli_error::StaleDiscovery{file, fmt::format("process {} is no longer running", raw.pid)});

    // When present, apiBaseUrl replaces baseUrl entirely, and the label names the one checked in
    // every error message.
    const bool use_api_base = raw.api_base_url.has_value();
    std::string_view label = use_api_base ? "apiBaseUrl" : "baseUrl";
    auto url = validate_api_url(file, use_api_base ? *raw.api_base_url : raw.base_url, raw.port, label);
    if (!url) return std::unexpected(std::move(url.error()));

    DiscoveredApp app;
    app.discovery_file = file;
    // validate_api_url only returns URLs that have a port. The port is read before base_url takes
    // the URL by move.
    app.port = *url->port;
    app.base_url = std::move(*url);
    app.token = std::move(raw.token);
    app.app_version = std::move(raw.app_version);
    app.capabilities = std::move(raw.capabilities);
    app.api_version = std::move(raw.api_version);
    app.pid = raw.pid;
    return app;
}

std::expected<url::Url, CliError> validate_api_url(const std::filesystem::path& file, std::string_view url_text,
                                                   std::optional<std::uint16_t> port, std::string_view label) {
    auto fail = [&](std::string message) { return std::unexpected(invalid_discovery_error(file, std::move(message))); };
    auto parsed = url::parse(url_text);
    if (!parsed) return fail(fmt::format("{} is invalid: {}", label, parsed.error().message));
    url::Url u = std::move(*parsed);
    if (u.scheme != "http") return fail(fmt::format("{} must use http", label));
    if (!u.username.empty() || !u.password.empty()) return fail(fmt::format("{} cannot include credentials", label));
    if (u.query || u.fragment) return fail(fmt::format("{} cannot include query or fragment", label));
    if (!u.host || !is_loopback_host(u.host_kind, *u.host)) return fail(fmt::format("{} host must be loopback", label));
    if (!u.port) return fail(fmt::format("{} must include the bound HTTP port", label));
    if (port && *port != *u.port) return fail(fmt::format("port {} does not match {} port {}", *port, label, *u.port));
    std::string path = u.pathname();
    while (path.ends_with('/')) path.pop_back();
    // Trailing slashes are trimmed first, so "/api", "/api/" and "/api//" all pass. The path is
    // then set to the segments "api" and "", one form whatever spelling came in.
    if (path != "/api") return fail(fmt::format("{} path must be /api", label));
    u.path = {"api", ""};
    return u;
}

// localhost matches regardless of ASCII case, and every 127.x IPv4 address counts. IPv6 counts
// only as ::1, with or without brackets. Other host kinds are never loopback.
bool is_loopback_host(url::HostKind kind, std::string_view host) {
    switch (kind) {
        case url::HostKind::Domain: {
            constexpr std::string_view name = "localhost";
            if (host.size() != name.size()) return false;
            for (std::size_t i = 0; i < name.size(); ++i) {
                char c = host[i];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                if (c != name[i]) return false;
            }
            return true;
        }
        case url::HostKind::Ipv4: return host.starts_with("127.");
        case url::HostKind::Ipv6: return host == "[::1]" || host == "::1";
        default: return false;
    }
}

bool process_is_alive(std::uint32_t pid) {
    // Above 2147483647 the ID would be negative, and kill() would signal a process group.
    const auto id = static_cast<std::int32_t>(pid);
    // For example, pid 3000000000 turns into a negative id and is treated as not running, never
    // passed to kill.
    if (id <= 0) return false;
    // Signal 0 only tests for existence. EPERM means the process exists but cannot be signalled,
    // so it still counts as alive.
    if (::kill(static_cast<pid_t>(id), 0) == 0) return true;
    return errno == EPERM;
}

CliError map_discovery_stat_error(const std::filesystem::path& file, std::error_code error) {
    // A missing file at stat time is AppNotRunning. Access refusals become PermissionDenied, and
    // anything else is an InternalError that carries the system message.
    if (error == std::errc::no_such_file_or_directory) return cli_error::AppNotRunning{file};
    if (is_access_refusal(error)) return permission_denied(file);
    return cli_error::InternalError{
        fmt::format("Failed to inspect Tyvo HTTP discovery file {}: {}", path_display(file), error.message())};
}

// Unlike stat errors, a missing file here is not turned into AppNotRunning; it falls through to
// read_failure with the system's message.
CliError map_discovery_read_error(const std::filesystem::path& file, std::error_code error) {
    if (is_access_refusal(error)) return permission_denied(file);
    return read_failure(file, error.message());
}

CliError invalid_discovery_error(const std::filesystem::path& file, std::string message) {
    return cli_error::InvalidDiscovery{file, std::move(message)};
}

}  // namespace tyvo::api
