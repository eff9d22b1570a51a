/*
 * Tests the readers for the API's JSON envelopes, which carry an ok flag, a request id, and either
 * a data payload or an error body. A local one-field Data record gets a json_table, so the generic
 * JSON layer can fill it, and read_data hands it to the success-envelope reader. outcome turns any
 * expected result into "ok" or the error's text, so each failure case is a plain string comparison
 * with exact line and column. Both envelopes are read in object form and in positional
 * three-element array form. Error codes map from wire names to ApiErrorCode, and unknown names
 * fall back to Other.
 */
#include "api/envelope.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tyvo::api {
namespace {

struct Data {
    std::int64_t id = 0;
};
// The std::type_identity tag selects this table for Data without needing a Data value; it names
// the record "Data" and binds the key "id" to the field.
inline auto json_table(std::type_identity<Data>) { return json::record("Data", json::member("id", &Data::id)); }

// Adapter with the reader signature that read_http_success_envelope_with expects, so the envelope
// delegates its data member to the generic record reader.
bool read_data(json::Reader& r, Data& out) { return json::read_value(r, out); }

// Gives "ok" on success, so a passing read and a failing one can be compared as strings in the
// case tables.
template <class T>
std::string outcome(const std::expected<T, json::ReadError>& r) {
    return r ? std::string("ok") : r.error().to_string();
}

std::string success(std::string_view body) {
    return outcome(read_http_success_envelope_with<Data>(body, read_data));
}

TEST(SuccessEnvelope, ObjectAndArrayForms) {
    // Unknown keys are skipped whole, including nested arrays and null under meta and the extra z
    // inside data, and requestId may come after data.
    auto e = read_http_success_envelope_with<Data>(
        R"( {"meta":{"x":[1,[2,{"y":null}]]},"data":{"id":7,"z":true},"requestId":"cli-1","ok":true} )", read_data);
    ASSERT_TRUE(e) << e.error().to_string();
    EXPECT_TRUE(e->ok);
    EXPECT_EQ(e->request_id, "cli-1");
    EXPECT_EQ(e->data.id, 7);

    // The array form is positional, in the order ok, requestId, data, and data may itself be
    // positional: [9] sets id to 9.
    auto a = read_http_success_envelope_with<Data>(R"([false,"r",[9]])", read_data);
    ASSERT_TRUE(a) << a.error().to_string();
    EXPECT_FALSE(a->ok);
    EXPECT_EQ(a->data.id, 9);

    // The same through the envelope's own table, `data` read by its type.
    auto t = json::read_record<HttpSuccessEnvelope<Data>>(R"({"ok":true,"requestId":"r","data":[3]})");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->data.id, 3);
}

TEST(SuccessEnvelope, Failures) {
    struct Case {
        const char* body;
        const char* expected;
    };
    // Columns point where reading stopped: `[true,"r"]` is 10 characters, so the short array is
    // reported at column 10. A duplicate ok is reported at column 15, just after the second key. A
    // missing data is reported at the closing brace, column 62, after the unknown error key has
    // been skipped.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[]", "invalid length 0, expected struct HttpSuccessEnvelope with 3 elements at line 1 column 2"},
        {R"([true,"r"])", "invalid length 2, expected struct HttpSuccessEnvelope with 3 elements at line 1 column 10"},
        {R"([true,"r",{"id":1},4])", "trailing characters at line 1 column 20"},
        {R"([true,"r",{"id":1},])", "trailing comma at line 1 column 20"},
        {"\"ok\"", "invalid type: string \"ok\", expected struct HttpSuccessEnvelope at line 1 column 4"},
        {R"({"ok":true,"requestId":"r","error":{"code":"x","message":"m"}})", "missing field `data` at line 1 column 62"},
        {R"({"ok":true,"ok":true})", "duplicate field `ok` at line 1 column 15"},
        {R"({"ok":null,"requestId":"r","data":{"id":1}})", "invalid type: null, expected a boolean at line 1 column 10"},
        {R"({"ok":true,"requestId":5,"data":{"id":1}})", "invalid type: integer `5`, expected a string at line 1 column 24"},
        // A failure inside `data` ends the reading at once, whatever `ok` says.
        {R"({"data":{"id":"x"},"ok":false})", "invalid type: string \"x\", expected i64 at line 1 column 17"},
        {R"({"data":{},"ok":false})", "missing field `id` at line 1 column 10"},
        {R"({"ok":true,"requestId":"r","data":{"id":1}} x)", "trailing characters at line 1 column 45"},
    };
    // Streaming the body onto a failed expectation shows which case broke.
    for (const auto& c : cases) EXPECT_EQ(success(c.body), c.expected) << c.body;
}

TEST(SuccessEnvelope, AnyValueData) {
    // Without a reader, data is kept as a generic JSON value, and a JSON null is accepted as
    // present data.
    auto e = read_http_success_envelope(R"({"ok":true,"requestId":"r","data":null})");
    ASSERT_TRUE(e) << e.error().to_string();
    EXPECT_TRUE(e->data.is_null());
    auto f = read_http_success_envelope(R"({"ok":true,"requestId":"r","data":{"b":[1,2.5],"a":"x"}})");
    ASSERT_TRUE(f);
    // Member order survives the round trip (b before a), so the generic value keeps input order
    // rather than sorting keys.
    EXPECT_EQ(json::to_json(f->data), R"({"b":[1,2.5],"a":"x"})");
    EXPECT_EQ(outcome(read_http_success_envelope(R"({"ok":true,"requestId":"r"})")),
              "missing field `data` at line 1 column 27");
}

// Matching is exact and case-sensitive; any near miss is Other, not an error.
TEST(SuccessEnvelope, KeyMatching) {
    EXPECT_EQ(match_success_envelope_key("ok"), SuccessEnvelopeKey::Ok);
    EXPECT_EQ(match_success_envelope_key("requestId"), SuccessEnvelopeKey::RequestId);
    EXPECT_EQ(match_success_envelope_key("data"), SuccessEnvelopeKey::Data);
    EXPECT_EQ(match_success_envelope_key("Data"), SuccessEnvelopeKey::Other);
    EXPECT_EQ(match_success_envelope_key("requestid"), SuccessEnvelopeKey::Other);
}

TEST(ErrorEnvelope, ReadsCodesWithCatchAll) {
    // The extra x key inside the error body is ignored, and the wire name not_found becomes
    // NotFound.
    auto e = read_http_error_envelope(
        R"({"ok":false,"requestId":"r","error":{"code":"not_found","message":"projectId 7 is not a project","x":1}})");
    ASSERT_TRUE(e) << e.error().to_string();
    EXPECT_FALSE(e->ok);
    EXPECT_EQ(e->error.code, ApiErrorCode::NotFound);
    EXPECT_EQ(e->error.message, "projectId 7 is not a project");

    // An unknown code such as teapot reads as Other rather than failing, and the error body
    // accepts the positional [code, message] form.
    auto teapot = read_http_error_envelope(R"([false,"r",["teapot","short and stout"]])");
    ASSERT_TRUE(teapot) << teapot.error().to_string();
    EXPECT_EQ(teapot->error.code, ApiErrorCode::Other);

    // A code may also be an object whose single key names the variant, here with a null value.
    auto object_form = read_http_error_envelope(R"({"ok":false,"requestId":"r","error":{"code":{"conflict":null},"message":"m"}})");
    ASSERT_TRUE(object_form);
    EXPECT_EQ(object_form->error.code, ApiErrorCode::Conflict);

    // Reading each wire name back as the enum value with the same index holds
    // kApiErrorCodeWireNames to the enum's order; reordering either breaks this loop.
    for (std::size_t i = 0; i < kApiErrorCodeWireNames.size(); ++i) {
        auto body = std::string(R"({"ok":false,"requestId":"r","error":{"code":")") +
                    std::string(kApiErrorCodeWireNames[i]) + R"(","message":""}})";
        auto r = read_http_error_envelope(body);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->error.code, static_cast<ApiErrorCode>(i));
    }
}

TEST(ErrorEnvelope, Failures) {
    struct Case {
        const char* body;
        const char* expected;
    };
    // A null code fails as "expected value" at column 45, the first character of null, rather than
    // as a type mismatch.
    const Case cases[] = {
        {"<html>", "expected value at line 1 column 1"},
        {R"({"ok":false,"requestId":"r","error":{"code":null,"message":"m"}})", "expected value at line 1 column 45"},
        {R"({"ok":false,"requestId":"r","error":{"code":"x"}})", "missing field `message` at line 1 column 48"},
        {R"({"ok":false,"requestId":"r","error":["x"]})", "invalid length 1, expected struct HttpErrorBody with 2 elements at line 1 column 41"},
        {R"({"ok":false,"requestId":"r","error":"boom"})", "invalid type: string \"boom\", expected struct HttpErrorBody at line 1 column 42"},
        {R"([false,"r"])", "invalid length 2, expected struct HttpErrorEnvelope with 3 elements at line 1 column 11"},
        {R"({"ok":false,"requestId":"r"})", "missing field `error` at line 1 column 28"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(read_http_error_envelope(c.body)), c.expected) << c.body;
}

}  // namespace
}  // namespace tyvo::api
