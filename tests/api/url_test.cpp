/*
 * Checks tyvo::url against the web-platform-tests urltestdata.json table. Every row is parsed
 * (with its base when it has one), compared component by component, and its href re-parsed to
 * itself. Further tests cover international domains, form_urlencode round trips and encoding,
 * resolution of API routes, host kinds and ports, and inputs that must fail.
 */
#include "api/url.hpp"
#include "json/record.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

using tyvo::url::HostKind;
using tyvo::url::Url;

// ---- the web-platform-tests table -----------------------------------------

struct Case {
    std::string input;
    std::optional<std::string> base;
    bool failure = false;
    // Holds only the components named in the row, so rows that omit a component are not checked
    // for it.
    std::map<std::string, std::string> expected;  // href, protocol, ..., origin
    // The table's expected form-encoded form of the query, present only on some rows.
    std::optional<std::string> search_params;
};

// Reads the table under TYVO_TESTDATA_DIR and throws if it does not parse. Non-object entries are
// comment strings and are skipped. A non-string base (null) means no base. relativeTo and comment
// are ignored. Every other key must hold a string and becomes an expected component.
std::vector<Case> load_cases() {
    std::ifstream in(std::string(TYVO_TESTDATA_DIR) + "/url/urltestdata.json", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    auto root = tyvo::json::read_record<tyvo::json::Value>(ss.str());
    if (!root) throw std::runtime_error(root.error().to_string());
    std::vector<Case> cases;
    for (const auto& item : root->get<tyvo::json::Array>()) {
        if (!item.is<tyvo::json::Object>()) continue;  // comments
        // Copied into a std::map for lookup by key.
        std::map<std::string, tyvo::json::Value> obj(item.get<tyvo::json::Object>().begin(),
                                                    item.get<tyvo::json::Object>().end());
        Case c;
        c.input = obj.at("input").get<std::string>();
        if (auto it = obj.find("base"); it != obj.end() && it->second.is<std::string>()) {
            c.base = it->second.get<std::string>();
        }
        if (auto it = obj.find("failure"); it != obj.end()) c.failure = it->second.get<bool>();
        for (const auto& [key, value] : obj) {
            if (key == "input" || key == "base" || key == "failure" || key == "relativeTo" || key == "comment") {
                continue;
            }
            if (key == "searchParams") {
                c.search_params = value.get<std::string>();
                continue;
            }
            c.expected[key] = value.get<std::string>();
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

// Reports whether text starts with one of the six special schemes. It skips leading control
// characters and spaces, ignores tab, LF and CR inside the scheme, and lowercases ASCII letters.
// Text with no ':' is never special. It only counts coverage; it takes no part in parsing.
bool has_special_scheme(std::string_view text) {
    std::string lower;
    std::size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= 0x20) ++i;
    for (; i < text.size() && text[i] != ':'; ++i) {
        char c = text[i];
        if (c == '\t' || c == '\n' || c == '\r') continue;
        lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 0x20 : c);
    }
    if (i == text.size()) return false;
    return lower == "http" || lower == "https" || lower == "ws" || lower == "wss" || lower == "ftp" ||
           lower == "file";
}

// Mirrors the table's component names. host gets ":port" only when a port is present.
std::map<std::string, std::string> components(const Url& url) {
    return {
        {"href", url.href()},
        {"protocol", url.protocol()},
        {"username", url.username},
        {"password", url.password},
        {"host", url.port ? url.hostname().append(":").append(url.port_text()) : url.hostname()},
        {"hostname", url.hostname()},
        {"port", url.port_text()},
        {"pathname", url.pathname()},
        {"search", url.search()},
        {"hash", url.hash()},
        {"origin", url.origin()},
    };
}

std::string describe(const Case& c) {
    return "input <" + c.input + "> base <" + c.base.value_or("null") + ">";
}

// Every base in the table must parse. Failure rows must fail with a non-empty message. Successful
// rows must match each listed component and serialise to an href that reads back unchanged. The
// counts guard against an empty or truncated table and require that more than 500 rows involve a
// special scheme.
TEST(UrlTestData, EveryCaseGivesTheExpectedResult) {
    const auto cases = load_cases();
    ASSERT_GT(cases.size(), 800u);
    int special_checked = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c));
        if (has_special_scheme(c.input) || (c.base && has_special_scheme(*c.base))) ++special_checked;

        std::optional<Url> base;
        if (c.base) {
            auto parsed_base = tyvo::url::parse(*c.base);
            ASSERT_TRUE(parsed_base.has_value()) << "base failed: " << parsed_base.error().message;
            base = *parsed_base;
        }
        auto result = tyvo::url::parse(c.input, base ? &*base : nullptr);
        if (c.failure) {
            EXPECT_FALSE(result.has_value()) << "parsed as <" << result->href() << ">";
            if (!result) {
                EXPECT_FALSE(result.error().message.empty());
            }
            continue;
        }
        ASSERT_TRUE(result.has_value()) << "failed: " << result.error().message;
        const auto got = components(*result);
        for (const auto& [key, want] : c.expected) {
            EXPECT_EQ(got.at(key), want) << "component " << key;
        }
        // The serialisation reads back to itself.
        auto again = tyvo::url::parse(result->href());
        ASSERT_TRUE(again.has_value()) << "re-parse failed: " << again.error().message;
        EXPECT_EQ(again->href(), result->href());
    }
    EXPECT_GT(special_checked, 500);
}

// Domains beyond the test data: case folding of common scripts, joiners,
// combining marks and "xn--" labels mixed with non-ASCII ones.
TEST(UrlIdna, MapsAndEncodesInternationalDomains) {
    // A row with no hostname must fail to parse. The rest must parse to exactly that ASCII
    // hostname.
    struct Row {
        std::string input;
        std::optional<std::string> hostname;  // none: parsing fails
    };
    const std::vector<Row> rows = {
        {"http://M\u00DCNCHEN.de/", "xn--mnchen-3ya.de"},
        {"http://B\u00FCcher.example", "xn--bcher-kva.example"},
        {"http://\u041F\u0420\u0418\u041C\u0415\u0420.\u0420\u0424", "xn--e1afmkfd.xn--p1ai"},
        {"http://\u0141\u00F3d\u017A.pl", "xn--d-uga0v4h.pl"},
        {"http://\u0395\u039B\u039B\u0386\u0394\u0391.gr", "xn--hxakic4aa.gr"},
        {"http://stra\u00DFe.de", "xn--strae-oqa.de"},
        {"http://\uFF25\uFF38\uFF21\uFF2D\uFF30\uFF2C\uFF25\uFF0E\uFF43\uFF4F\uFF4D", "example.com"},
        {"http://\U0001D7CF\U0001D7D0\U0001D7D5.0.0.1", "127.0.0.1"},
        {"http://\u0915\u094D\u200D\u0937.in", "xn--11b2ezcw70k.in"},
        {"http://xn--mnchen-3ya.\u00E9", "xn--mnchen-3ya.xn--9ca"},
        {"http://a\u200Db.com", std::nullopt},         // joiner without a virama
        {"http://\u0301a.com", std::nullopt},          // leading combining mark
        {"http://xn--a.\u00E9", std::nullopt},         // decodes to a control character
        {"http://xn--.\u00E9", std::nullopt},          // decodes to nothing
        {"http://xn--\u00E9.com", std::nullopt},       // non-ASCII after xn--
        {"http://\U0001D455.com", std::nullopt},       // unassigned math letter
        {"http://\u00E9\u2028.com", std::nullopt},    // line separator
        {"http://\u00E9%3C.com", std::nullopt},        // forbidden code point after decoding
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        auto url = tyvo::url::parse(row.input);
        if (!row.hostname) {
            EXPECT_FALSE(url.has_value()) << url->href();
            continue;
        }
        ASSERT_TRUE(url.has_value()) << url.error().message;
        EXPECT_EQ(url->hostname(), *row.hostname);
    }
}

// ---- form_urlencode ----------------------------------------------------------

// Splits a query into name/value pairs the way a form-urlencoded parser does.
std::vector<std::pair<std::string, std::string>> form_decode(std::string_view query) {
    // Turns "+" into a space and a well-formed %XX into its byte. A "%" without two hex digits
    // after it is copied literally.
    auto decode = [](std::string_view s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
                       std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
                out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // Splits on "&" and drops empty items, so "a&&b" and a trailing "&" add nothing. An item
    // without "=" gets an empty value.
    while (start <= query.size()) {
        std::size_t amp = query.find('&', start);
        std::string_view item = query.substr(start, amp == std::string_view::npos ? std::string_view::npos : amp - start);
        if (!item.empty()) {
            std::size_t eq = item.find('=');
            if (eq == std::string_view::npos) {
                pairs.emplace_back(decode(item), "");
            } else {
                pairs.emplace_back(decode(item.substr(0, eq)), decode(item.substr(eq + 1)));
            }
        }
        if (amp == std::string_view::npos) break;
        start = amp + 1;
    }
    return pairs;
}

// Decodes each row's parsed query into pairs and re-encodes it with form_urlencode. The result
// must equal the table's searchParams, and at least six rows must take part.
TEST(FormUrlencode, ReserialisesTheQueriesOfTheTestData) {
    int checked = 0;
    for (const auto& c : load_cases()) {
        if (!c.search_params) continue;
        SCOPED_TRACE(describe(c));
        std::optional<Url> base;
        // Bases in the table are already shown to parse by the test above, so this dereferences
        // without a check.
        if (c.base) base = *tyvo::url::parse(*c.base);
        auto url = tyvo::url::parse(c.input, base ? &*base : nullptr);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(tyvo::url::form_urlencode(form_decode(url->query.value_or(""))), *c.search_params);
        ++checked;
    }
    EXPECT_GT(checked, 5);
}

// Only ASCII alphanumerics and "*", "-", ".", "_" pass through, and space becomes "+". Every other
// byte, including "~", NUL, DEL and each UTF-8 byte, becomes uppercase %XX. "=" and "&" inside
// names and values are escaped so pairs stay separable.
TEST(FormUrlencode, EncodesBytesOutsideTheSafeSet) {
    struct Row {
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string want;
    };
    const std::vector<Row> rows = {
        {{}, ""},
        {{{"tags", "a b,c"}, {"limit", "5"}}, "tags=a+b%2Cc&limit=5"},
        {{{"k", ""}}, "k="},
        {{{"x", "*-._~"}}, "x=*-._%7E"},
        {{{"x", "/+&=?#%"}}, "x=%2F%2B%26%3D%3F%23%25"},
        {{{"x", "é"}}, "x=%C3%A9"},
        {{{"x", std::string("\0\x7f", 2)}}, "x=%00%7F"},
        {{{"a b", "!'()"}}, "a+b=%21%27%28%29"},
        {{{"AZaz09", "AZaz09"}}, "AZaz09=AZaz09"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(tyvo::url::form_urlencode(row.pairs), row.want);
    }
}

// ---- what the API client relies on -----------------------------------------

TEST(UrlResolution, RoutesJoinOntoTheApiBase) {
    // Relative routes resolve under /api/. Dot segments are removed, so "7/../8" gives "8". A
    // space in the path is percent-encoded as %20, unlike the "+" of form encoding.
    auto base = tyvo::url::parse("http://127.0.0.1:4567/api/");
    ASSERT_TRUE(base.has_value());
    struct Row {
        std::string route;
        std::string want;
    };
    const std::vector<Row> rows = {
        {"version", "http://127.0.0.1:4567/api/version"},
        {"projects/3/todos?limit=5", "http://127.0.0.1:4567/api/projects/3/todos?limit=5"},
        {"projects/3/scratchpads?tags=a+b%2Cc&limit=5",
         "http://127.0.0.1:4567/api/projects/3/scratchpads?tags=a+b%2Cc&limit=5"},
        {"processes/7/../8", "http://127.0.0.1:4567/api/processes/8"},
        {"a b", "http://127.0.0.1:4567/api/a%20b"},
    };
    for (const auto& row : rows) {
        auto url = tyvo::url::parse(row.route, &*base);
        ASSERT_TRUE(url.has_value()) << row.route;
        EXPECT_EQ(url->href(), row.want);
    }
}

// Hostnames are normalised: lowercase domains, IPv4 shorthand and hex parts expanded, IPv6
// compressed. A port equal to the scheme default is dropped, so port is empty while
// port_or_default still gives the default. A non-special or file URL has no default.
TEST(UrlAccessors, HostKindsPortsAndCredentials) {
    struct Row {
        std::string input;
        HostKind kind;
        std::string hostname;
        std::optional<std::uint16_t> port;
        std::optional<std::uint16_t> port_or_default;
    };
    const std::vector<Row> rows = {
        {"http://LOCALHOST:4567/api", HostKind::Domain, "localhost", 4567, 4567},
        {"http://127.1:80/", HostKind::Ipv4, "127.0.0.1", std::nullopt, 80},
        {"http://0x7f.0.0.1:0/", HostKind::Ipv4, "127.0.0.1", 0, 0},
        {"https://[0:0::1]/", HostKind::Ipv6, "[::1]", std::nullopt, 443},
        {"http://[::ffff:127.0.0.1]:8/", HostKind::Ipv6, "[::ffff:7f00:1]", 8, 8},
        {"sc://h/", HostKind::Opaque, "h", std::nullopt, std::nullopt},
        {"file:///tmp", HostKind::Empty, "", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input);
        auto url = tyvo::url::parse(row.input);
        ASSERT_TRUE(url.has_value());
        EXPECT_EQ(url->host_kind, row.kind);
        EXPECT_EQ(url->hostname(), row.hostname);
        EXPECT_EQ(url->port, row.port);
        EXPECT_EQ(url->port_or_default(), row.port_or_default);
    }

    auto with_user = tyvo::url::parse("http://user@127.0.0.1:4567/api/?#");
    ASSERT_TRUE(with_user.has_value());
    EXPECT_EQ(with_user->username, "user");
    EXPECT_EQ(with_user->password, "");
    // A bare "?" and "#" are kept as empty, present components.
    EXPECT_EQ(with_user->query, std::optional<std::string>(""));
    EXPECT_EQ(with_user->fragment, std::optional<std::string>(""));
    EXPECT_EQ(with_user->search(), "");
    EXPECT_EQ(with_user->pathname(), "/api/");
    EXPECT_TRUE(with_user->is_special());
}

TEST(UrlErrors, FailuresCarryADescription) {
    // Empty input, no scheme, empty host, port over 65535, an IPv4 part of 256, an unclosed
    // bracket, a space in the host and a lone 0xFF byte must each fail with a message.
    for (std::string_view input : {"", "api", "http://", "http://h:99999/", "http://1.2.3.256/", "http://[::1/",
                                   "http://a b/", "http://\xff/"}) {
        SCOPED_TRACE(input);
        auto url = tyvo::url::parse(input);
        ASSERT_FALSE(url.has_value());
        EXPECT_FALSE(url.error().message.empty());
    }
}

}  // namespace
