// The basic URL parser (without state override), the URL serialiser and its
// accessors, and the application/x-www-form-urlencoded serialiser. The parser
// has one function per state, named as the URL Standard names the states.
#include "api/url.hpp"

#include <cstddef>
#include <utility>

#include "api/url_host.hpp"

namespace tyvo::url {

namespace {

using detail::append_encoded;
using detail::EncodeSet;

// Sentinel that Parser::current() returns once the pointer is outside the input; it cannot equal a
// byte, because bytes are read as unsigned char (0 to 255).
constexpr int kEof = -1;

// These tests are ASCII-only and take ints, so kEof (-1) simply tests false.
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
// Lower-cases ASCII only; the bytes of multi-byte UTF-8 sequences pass through unchanged.
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

// Compares ASCII case-insensitively, so "%2E" and "%2e" count alike as dot-segment spellings.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (to_lower(a[i]) != to_lower(b[i])) return false;
    }
    return true;
}

// Whether the scheme is special decides how the parser treats backslashes, empty hosts, host
// parsing and the query encode set.
bool special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Used by port_state to drop a port equal to this default, and by port_or_default() as its
// fallback; file and non-special schemes have none, so their explicit ports are kept.
std::optional<std::uint16_t> default_port(std::string_view s) {
    if (s == "http" || s == "ws") return 80;
    if (s == "https" || s == "wss") return 443;
    if (s == "ftp") return 21;
    return std::nullopt;
}

// Accepts both "C:" and "c|". Only the ":" form is normalised, and path_state rewrites "|" to ":"
// when the letter becomes the first segment of a file URL.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

// Example: "C:/x" and "C:" match, but "C:x" does not, because the drive must be followed by a
// separator, "?", "#" or the end.
bool starts_with_windows_drive_letter(std::string_view s) {
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// The buffer tested here was built by path_state, which does not encode "." or "%", so both a
// literal "." and a typed "%2e" count as a dot segment.
bool is_single_dot(std::string_view b) { return b == "." || iequals(b, "%2e"); }

bool is_double_dot(std::string_view b) {
    return b == ".." || iequals(b, ".%2e") || iequals(b, "%2e.") || iequals(b, "%2e%2e");
}

void shorten_path(Url& url) {
    if (url.scheme == "file" && url.path.size() == 1 && is_normalized_windows_drive_letter(url.path[0])) return;
    if (!url.path.empty()) url.path.pop_back();
}

std::unexpected<UrlError> fail(std::string message) { return std::unexpected(UrlError{std::move(message)}); }

// Every byte up to and including 0x20 counts, but bytes 0x80 and above do not, so UTF-8 at either
// edge survives the trim.
bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Leading and trailing C0 controls and spaces go, and tabs and newlines anywhere.
std::string preprocess(std::string_view input) {
    while (!input.empty() && is_c0_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_or_space(input.back())) input.remove_suffix(1);
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    }
    return out;
}

// One value per parser state; run_state() dispatches on it, and only the state functions change
// it.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

void set_host(Url& url, detail::Host host) {
    url.host = std::move(host.text);
    url.host_kind = host.kind;
}

void set_empty_host(Url& url) {
    url.host = std::string();
    url.host_kind = HostKind::Empty;
}

// Copies only the host and its kind; callers copy the port, credentials and path separately,
// because some states inherit only part of the base.
void copy_host(Url& url, const Url& base) {
    url.host = base.host;
    url.host_kind = base.host_kind;
}

// The state machine's variables, shared by the state functions below. Each
// function handles the code point `c` at `pointer` and may move the pointer
// or the state; the loop in parse() then steps to the next code point.
struct Parser {
    std::string_view input;  // already preprocessed
    // Null when there is no base. Relative and RelativeSlash dereference it, and they can only be
    // reached after no_scheme_state or scheme_state has checked that it is non-null.
    const Url* base = nullptr;
    // Signed so that a state can step back one place, or to -1 for the scheme restart; parse()
    // adds one after every step.
    std::ptrdiff_t pointer = 0;
    // Holds the scheme, userinfo, host, port, path segment or raw query bytes being read; each
    // state that consumes the buffer clears it.
    std::string buffer;
    Url url;
    State state = State::SchemeStart;
    bool special = false;  // whether url.scheme is special; kept in step by set_scheme()
    // Set by the first "@"; each later "@" prepends "%40" to the buffer, so earlier signs stay
    // inside the userinfo.
    bool at_sign_seen = false;
    // True between "[" and "]" in the host state, so the colons of an IPv6 address do not start
    // the port.
    bool inside_brackets = false;
    // Stays set across several "@" signs, so only the first ":" of the whole userinfo separates
    // the username from the password.
    bool password_token_seen = false;

    Parser(std::string_view input, const Url* base) : input(input), base(base) {}

    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input.size()); }

    // The code point at the pointer; kEof past either end.
    int current() const {
        // Bytes are read as unsigned, so non-ASCII bytes give 128 to 255 and can never equal kEof.
        return (pointer >= 0 && pointer < size()) ? static_cast<unsigned char>(input[static_cast<std::size_t>(pointer)])
                                                  : kEof;
    }

    // Whether the code points after the current one start with `ch`.
    bool remaining_starts_with(char ch) const {
        // False at or past the last code point, so the lookahead never reads outside the input.
        return pointer + 1 < size() && input[static_cast<std::size_t>(pointer + 1)] == ch;
    }

    // The input from the pointer to its end.
    std::string_view from_pointer() const {
        // Empty when the pointer is outside the input; used only for the drive-letter lookahead in
        // the file states.
        return (pointer >= 0 && pointer < size()) ? input.substr(static_cast<std::size_t>(pointer)) : std::string_view();
    }

    // Assigning every scheme through here keeps `special` in agreement with url.scheme.
    void set_scheme(std::string scheme) {
        url.scheme = std::move(scheme);
        special = special_scheme(url.scheme);
    }
};

using Step = std::expected<void, UrlError>;

// Parses the buffer as the URL's host and empties it.
Step take_host(Parser& p) {
    // Passing !special makes the host of a non-special scheme opaque, not a domain or an IPv4
    // address; a failed host ends the parse with that error.
    auto host = detail::parse_host(p.buffer, !p.special);
    if (!host) return std::unexpected(host.error());
    set_host(p.url, std::move(*host));
    p.buffer.clear();
    return {};
}

// A scheme must start with an ASCII letter. Otherwise the pointer steps back, so that after
// parse() increments it NoScheme sees this same code point.
Step scheme_start_state(Parser& p, int c) {
    if (is_alpha(c)) {
        p.buffer += to_lower(static_cast<char>(c));
        p.state = State::Scheme;
    } else {
        p.state = State::NoScheme;
        --p.pointer;
    }
    return {};
}

Step scheme_state(Parser& p, int c) {
    if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
        p.buffer += to_lower(static_cast<char>(c));
    } else if (c == ':') {
        p.set_scheme(std::move(p.buffer));
        p.buffer.clear();
        // "file" goes to the File state whatever the base, before any of the special-scheme
        // checks.
        if (p.url.scheme == "file") {
            p.state = State::File;
        } else if (p.special && p.base && p.base->scheme == p.url.scheme) {
            p.state = State::SpecialRelativeOrAuthority;
        } else if (p.special) {
            p.state = State::SpecialAuthoritySlashes;
        } else if (p.remaining_starts_with('/')) {
            p.state = State::PathOrAuthority;
            ++p.pointer;
        } else {
            // Any other input, such as "mailto:x", becomes one opaque segment that
            // opaque_path_state keeps appending to.
            p.url.opaque_path = true;
            p.url.path.assign(1, std::string());
            p.state = State::OpaquePath;
        }
    } else {
        // Not a scheme after all: start over from the first code point.
        p.buffer.clear();
        p.state = State::NoScheme;
        // Set to -1 because parse() increments before the next step, so NoScheme starts again at
        // input[0]; the letters already lowered into the buffer are thrown away.
        p.pointer = -1;
    }
    return {};
}

Step no_scheme_state(Parser& p, int c) {
    const Url* base = p.base;
    // Without a scheme the input can only resolve against a base. A base with an opaque path
    // accepts nothing but a fragment, such as "#x" against "mailto:a".
    if (!base || (base->opaque_path && c != '#')) {
        return fail(base ? "relative URL against a base without a hierarchical path" : "relative URL without a base");
    }
    if (base->opaque_path && c == '#') {
        p.set_scheme(base->scheme);
        p.url.path = base->path;
        p.url.opaque_path = true;
        p.url.query = base->query;
        p.url.fragment = std::string();
        p.state = State::Fragment;
    } else if (base->scheme != "file") {
        p.state = State::Relative;
        --p.pointer;
    } else {
        p.state = State::File;
        --p.pointer;
    }
    return {};
}

Step special_relative_or_authority_state(Parser& p, int c) {
    if (c == '/' && p.remaining_starts_with('/')) {
        p.state = State::SpecialAuthorityIgnoreSlashes;
        ++p.pointer;
    } else {
        p.state = State::Relative;
        --p.pointer;
    }
    return {};
}

// Reached after "scheme:/". A second "/" means an authority follows; otherwise the first "/" began
// the path, so "web:/x" gets the path "/x".
Step path_or_authority_state(Parser& p, int c) {
    if (c == '/') {
        p.state = State::Authority;
    } else {
        p.state = State::Path;
        --p.pointer;
    }
    return {};
}

// Only entered with a base, which is not a file URL.
Step relative_state(Parser& p, int c) {
    const Url& base = *p.base;
    p.set_scheme(base.scheme);
    // A leading slash discards the base's path; RelativeSlash then decides whether the base's
    // authority is kept as well.
    if (c == '/' || (p.special && c == '\\')) {
        p.state = State::RelativeSlash;
        return {};
    }
    p.url.username = base.username;
    p.url.password = base.password;
    copy_host(p.url, base);
    p.url.port = base.port;
    p.url.path = base.path;
    p.url.query = base.query;
    // When c is EOF (empty input, for example), none of the branches below match, so the result is
    // the base without its fragment.
    if (c == '?') {
        p.url.query = std::string();
        p.state = State::Query;
    } else if (c == '#') {
        p.url.fragment = std::string();
        p.state = State::Fragment;
    } else if (c != kEof) {
        p.url.query.reset();
        shorten_path(p.url);
        p.state = State::Path;
        --p.pointer;
    }
    return {};
}

// A single "/", as in "/x", keeps the base's userinfo, host and port but not its path. "//" starts
// a new authority, and for special schemes "\" counts as "/".
Step relative_slash_state(Parser& p, int c) {
    if (p.special && (c == '/' || c == '\\')) {
        p.state = State::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
        p.state = State::Authority;
    } else {
        const Url& base = *p.base;
        p.url.username = base.username;
        p.url.password = base.password;
        copy_host(p.url, base);
        p.url.port = base.port;
        p.state = State::Path;
        --p.pointer;
    }
    return {};
}

// Expects "//" after a special scheme but does not require it; either way IgnoreSlashes takes over
// next.
Step special_authority_slashes_state(Parser& p, int c) {
    p.state = State::SpecialAuthorityIgnoreSlashes;
    if (c == '/' && p.remaining_starts_with('/')) {
        ++p.pointer;
    } else {
        --p.pointer;
    }
    return {};
}

Step special_authority_ignore_slashes_state(Parser& p, int c) {
    if (c != '/' && c != '\\') {
        p.state = State::Authority;
        --p.pointer;
    }
    return {};
}

// Example: "u:p:q@h" gives the username "u" and the password "p%3Aq", because every ":" after the
// first is encoded into the password.
Step authority_state(Parser& p, int c) {
    if (c == '@') {
        // Only the last "@" ends the userinfo; earlier ones belong to it.
        if (p.at_sign_seen) p.buffer.insert(0, "%40");
        p.at_sign_seen = true;
        for (char b : p.buffer) {
            if (b == ':' && !p.password_token_seen) {
                p.password_token_seen = true;
                continue;
            }
            append_encoded(p.password_token_seen ? p.url.password : p.url.username, static_cast<unsigned char>(b),
                           EncodeSet::Userinfo);
        }
        p.buffer.clear();
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (p.special && c == '\\')) {
        if (p.at_sign_seen && p.buffer.empty()) return fail("credentials without a host");
        // Go back to the start of the host and read it again in the host state.
        p.pointer -= static_cast<std::ptrdiff_t>(p.buffer.size()) + 1;
        p.buffer.clear();
        p.state = State::Host;
    } else {
        p.buffer += static_cast<char>(c);
    }
    return {};
}

// Also the hostname state, which differs only when a setter overrides the state.
Step host_state(Parser& p, int c) {
    if (c == ':' && !p.inside_brackets) {
        if (p.buffer.empty()) return fail("empty host");
        if (auto taken = take_host(p); !taken) return taken;
        p.state = State::Port;
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (p.special && c == '\\')) {
        --p.pointer;
        if (p.special && p.buffer.empty()) return fail("empty host");
        if (auto taken = take_host(p); !taken) return taken;
        p.state = State::PathStart;
    } else {
        // A ":" inside an IPv6 address does not start the port.
        if (c == '[') p.inside_brackets = true;
        if (c == ']') p.inside_brackets = false;
        p.buffer += static_cast<char>(c);
    }
    return {};
}

Step port_state(Parser& p, int c) {
    if (is_digit(c)) {
        p.buffer += static_cast<char>(c);
    } else if (c == kEof || c == '/' || c == '?' || c == '#' || (p.special && c == '\\')) {
        if (!p.buffer.empty()) {
            std::uint32_t port = 0;
            for (char d : p.buffer) {
                // Checking inside the loop keeps the uint32 from overflowing on long digit runs;
                // "9999999" fails at its sixth digit.
                port = port * 10 + static_cast<std::uint32_t>(d - '0');
                if (port > 65535) return fail("invalid port number");
            }
            if (default_port(p.url.scheme) == port) {
                p.url.port.reset();
            } else {
                p.url.port = static_cast<std::uint16_t>(port);
            }
            p.buffer.clear();
        }
        p.state = State::PathStart;
        --p.pointer;
    } else {
        return fail("invalid port number");
    }
    return {};
}

// Entered for "file:" and for input without a scheme against a file base. The host starts empty
// and is replaced only when a file base supplies one.
Step file_state(Parser& p, int c) {
    p.set_scheme("file");
    set_empty_host(p.url);
    if (c == '/' || c == '\\') {
        p.state = State::FileSlash;
    } else if (p.base && p.base->scheme == "file") {
        copy_host(p.url, *p.base);
        p.url.path = p.base->path;
        p.url.query = p.base->query;
        if (c == '?') {
            p.url.query = std::string();
            p.state = State::Query;
        } else if (c == '#') {
            p.url.fragment = std::string();
            p.state = State::Fragment;
        } else if (c != kEof) {
            p.url.query.reset();
            // A drive letter replaces the base's path rather than joining it.
            if (!starts_with_windows_drive_letter(p.from_pointer())) {
                shorten_path(p.url);
            } else {
                p.url.path.clear();
            }
            p.state = State::Path;
            --p.pointer;
        }
    } else {
        p.state = State::Path;
        --p.pointer;
    }
    return {};
}

Step file_slash_state(Parser& p, int c) {
    if (c == '/' || c == '\\') {
        p.state = State::FileHost;
        return {};
    }
    if (p.base && p.base->scheme == "file") {
        const Url& base = *p.base;
        copy_host(p.url, base);
        // Keep the base's drive unless the input names its own.
        if (!starts_with_windows_drive_letter(p.from_pointer()) && !base.path.empty() &&
            is_normalized_windows_drive_letter(base.path[0])) {
            p.url.path.push_back(base.path[0]);
        }
    }
    p.state = State::Path;
    --p.pointer;
    return {};
}

// Bytes up to the next separator form the host candidate. "\" always separates here, because file
// is special.
Step file_host_state(Parser& p, int c) {
    if (!(c == kEof || c == '/' || c == '\\' || c == '?' || c == '#')) {
        p.buffer += static_cast<char>(c);
        return {};
    }
    --p.pointer;
    if (is_windows_drive_letter(p.buffer)) {
        // The buffer becomes the first path segment.
        p.state = State::Path;
    } else if (p.buffer.empty()) {
        set_empty_host(p.url);
        p.state = State::PathStart;
    } else {
        auto host = detail::parse_host(p.buffer, !p.special);
        if (!host) return std::unexpected(host.error());
        if (host->text == "localhost") {
            set_empty_host(p.url);
        } else {
            set_host(p.url, std::move(*host));
        }
        p.buffer.clear();
        p.state = State::PathStart;
    }
    return {};
}

Step path_start_state(Parser& p, int c) {
    if (p.special) {
        p.state = State::Path;
        if (c != '/' && c != '\\') --p.pointer;
    } else if (c == '?') {
        p.url.query = std::string();
        p.state = State::Query;
    } else if (c == '#') {
        p.url.fragment = std::string();
        p.state = State::Fragment;
    } else if (c != kEof) {
        p.state = State::Path;
        if (c != '/') --p.pointer;
    }
    return {};
}

// Bytes are percent-encoded into the buffer as they arrive. A separator or the end then commits
// the segment, which is where "." and ".." are resolved.
Step path_state(Parser& p, int c) {
    const bool slash = c == '/' || (p.special && c == '\\');
    if (!(c == kEof || slash || c == '?' || c == '#')) {
        append_encoded(p.buffer, static_cast<unsigned char>(c), EncodeSet::Path);
        return {};
    }
    Url& url = p.url;
    std::string& buffer = p.buffer;
    // Example: "/a/b/../c" pops "b" and gives "/a/c". A final "..", as in "/a/b/..", also appends
    // "", so the result is "/a/" and not "/a".
    if (is_double_dot(buffer)) {
        shorten_path(url);
        if (!slash) url.path.emplace_back();
    } else if (is_single_dot(buffer) && !slash) {
        url.path.emplace_back();
    } else if (!is_single_dot(buffer)) {
        if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) {
            buffer[1] = ':';
        }
        url.path.push_back(buffer);
    }
    buffer.clear();
    if (c == '?') {
        url.query = std::string();
        p.state = State::Query;
    } else if (c == '#') {
        url.fragment = std::string();
        p.state = State::Fragment;
    }
    return {};
}

// Bytes go straight into path[0], which scheme_state created; only bytes below 0x20 or above 0x7E
// are encoded.
Step opaque_path_state(Parser& p, int c) {
    if (c == '?') {
        p.url.query = std::string();
        p.state = State::Query;
    } else if (c == '#') {
        p.url.fragment = std::string();
        p.state = State::Fragment;
    } else if (c == ' ') {
        // Keep a space before the query or fragment visible, so that
        // re-parsing the serialisation does not strip it.
        if (p.remaining_starts_with('?') || p.remaining_starts_with('#')) {
            p.url.path[0] += "%20";
        } else {
            p.url.path[0] += ' ';
        }
    } else if (c != kEof) {
        append_encoded(p.url.path[0], static_cast<unsigned char>(c), EncodeSet::C0Control);
    }
    return {};
}

// Raw bytes wait in the buffer until "#" or the end, then are encoded together. url.query is
// always engaged here, because every state that moves to Query first sets it to "".
Step query_state(Parser& p, int c) {
    if (c != '#' && c != kEof) {
        p.buffer += static_cast<char>(c);
        return {};
    }
    const EncodeSet set = p.special ? EncodeSet::SpecialQuery : EncodeSet::Query;
    for (char b : p.buffer) append_encoded(*p.url.query, static_cast<unsigned char>(b), set);
    p.buffer.clear();
    if (c == '#') {
        p.url.fragment = std::string();
        p.state = State::Fragment;
    }
    return {};
}

// url.fragment is already engaged here, set to "" by whichever state moved to Fragment.
Step fragment_state(Parser& p, int c) {
    if (c != kEof) append_encoded(*p.url.fragment, static_cast<unsigned char>(c), EncodeSet::Fragment);
    return {};
}

// Hands the current code point to the function for p.state; an error from any of them ends the
// whole parse.
Step run_state(Parser& p, int c) {
    switch (p.state) {
        case State::SchemeStart: return scheme_start_state(p, c);
        case State::Scheme: return scheme_state(p, c);
        case State::NoScheme: return no_scheme_state(p, c);
        case State::SpecialRelativeOrAuthority: return special_relative_or_authority_state(p, c);
        case State::PathOrAuthority: return path_or_authority_state(p, c);
        case State::Relative: return relative_state(p, c);
        case State::RelativeSlash: return relative_slash_state(p, c);
        case State::SpecialAuthoritySlashes: return special_authority_slashes_state(p, c);
        case State::SpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes_state(p, c);
        case State::Authority: return authority_state(p, c);
        case State::Host: return host_state(p, c);
        case State::Port: return port_state(p, c);
        case State::File: return file_state(p, c);
        case State::FileSlash: return file_slash_state(p, c);
        case State::FileHost: return file_host_state(p, c);
        case State::PathStart: return path_start_state(p, c);
        case State::Path: return path_state(p, c);
        case State::OpaquePath: return opaque_path_state(p, c);
        case State::Query: return query_state(p, c);
        case State::Fragment: return fragment_state(p, c);
    }
    std::unreachable();
}

}  // namespace

// Parses a preprocessed copy, which stays alive for the whole loop, so Parser's string_view stays
// valid. Example: "" with no base fails in NoScheme with "relative URL without a base".
std::expected<Url, UrlError> parse(std::string_view raw_input, const Url* base) {
    const std::string input = preprocess(raw_input);
    Parser p(input, base);
    while (true) {
        if (auto step = run_state(p, p.current()); !step) return std::unexpected(std::move(step.error()));
        // Stop once a state has run on the end of input; a state that stepped
        // back from it sees it again.
        if (p.pointer >= p.size()) break;
        ++p.pointer;
    }
    return std::move(p.url);
}

bool Url::is_special() const { return special_scheme(scheme); }

// Credentials are written only when one of them is non-empty, and the ":" only when the password
// is non-empty. The port appears only when set, and parse() leaves it unset for the scheme's
// default.
std::string Url::href() const {
    std::string out = protocol();
    if (host) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ':' + password;
            out += '@';
        }
        out += *host;
        if (port) out += ':' + std::to_string(*port);
    } else if (!opaque_path && path.size() > 1 && path[0].empty()) {
        // Without this, the empty first segment would read back as a host.
        out += "/.";
    }
    out += pathname();
    // A query that is present but empty still writes a lone "?", unlike search().
    if (query) out += '?' + *query;
    if (fragment) out += '#' + *fragment;
    return out;
}

std::string Url::protocol() const { return scheme + ':'; }

std::string Url::hostname() const { return host.value_or(std::string()); }

std::string Url::port_text() const { return port ? std::to_string(*port) : std::string(); }

// Example: {"api", ""} gives "/api/", and an empty non-opaque path gives "".
std::string Url::pathname() const {
    if (opaque_path) return path.empty() ? std::string() : path[0];
    std::string out;
    for (const auto& segment : path) {
        out += '/';
        out += segment;
    }
    return out;
}

// Empty and absent queries both give "", so only href() keeps a lone "?".
std::string Url::search() const { return (query && !query->empty()) ? '?' + *query : std::string(); }

std::string Url::hash() const { return (fragment && !fragment->empty()) ? '#' + *fragment : std::string(); }

// http, https, ws, wss and ftp URLs get scheme, host and any stored (non-default) port. Every
// other scheme gets the opaque "null", except blob, handled above.
std::string Url::origin() const {
    if (scheme == "blob") {
        // A blob URL has the origin of the http(s) URL it wraps.
        auto inner = parse(pathname());
        if (inner && (inner->scheme == "http" || inner->scheme == "https")) return inner->origin();
        return "null";
    }
    if (scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp") {
        std::string out = protocol() + "//" + hostname();
        if (port) out += ':' + std::to_string(*port);
        return out;
    }
    return "null";
}

std::optional<std::uint16_t> Url::port_or_default() const {
    if (port) return port;
    return default_port(scheme);
}

// Example: {{"a b", "x&y"}} gives "a+b=x%26y". Spaces become "+" before the Form set sees them,
// and an empty list gives "".
std::string form_urlencode(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    auto encode = [&out](std::string_view text) {
        for (char c : text) {
            if (c == ' ') {
                out += '+';
            } else {
                append_encoded(out, static_cast<unsigned char>(c), EncodeSet::Form);
            }
        }
    };
    bool first = true;
    for (const auto& [name, value] : pairs) {
        if (!first) out += '&';
        first = false;
        encode(name);
        out += '=';
        encode(value);
    }
    return out;
}

}  // namespace tyvo::url
