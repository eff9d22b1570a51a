#pragma once
// The two envelopes of every reply: {ok, requestId, data} on success and
// {ok, requestId, error: {code, message}} otherwise, read by the record engine.
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "base/api_error_code.hpp"
#include "json/read_error.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace tyvo {

// Unknown codes read as the catch-all, which is written as "remote_error".
inline auto json_enum(std::type_identity<ApiErrorCode>) {
    return json::enumeration<ApiErrorCode>(kApiErrorCodeWireNames).or_else(ApiErrorCode::Other, "remote_error");
}

}  // namespace tyvo

namespace tyvo::api {

template <class T>
struct HttpSuccessEnvelope {
    bool ok = false;
    std::string request_id;
    T data{};
};

struct HttpErrorBody {
    ApiErrorCode code = ApiErrorCode::Other;
    std::string message;
};

struct HttpErrorEnvelope {
    bool ok = false;
    std::string request_id;
    HttpErrorBody error;
};

// The success envelope with `data` read by `read_data(json::Reader&, T&) -> bool`.
template <class T, class ReadData>
auto success_envelope_table(ReadData read_data) {
    using E = HttpSuccessEnvelope<T>;
    return json::record("HttpSuccessEnvelope", json::member("ok", &E::ok),
                        json::member("requestId", &E::request_id),
                        json::member("data", &E::data).read_with(std::move(read_data)));
}

// With `data` read by its own type's reader.
template <class T>
auto json_table(std::type_identity<HttpSuccessEnvelope<T>>) {
    return success_envelope_table<T>([](json::Reader& r, T& out) { return json::read_value(r, out); });
}

inline auto json_table(std::type_identity<HttpErrorBody>) {
    return json::record("HttpErrorBody", json::member("code", &HttpErrorBody::code),
                        json::member("message", &HttpErrorBody::message));
}

inline auto json_table(std::type_identity<HttpErrorEnvelope>) {
    using E = HttpErrorEnvelope;
    return json::record("HttpErrorEnvelope", json::member("ok", &E::ok), json::member("requestId", &E::request_id),
                        json::member("error", &E::error));
}

enum class SuccessEnvelopeKey { Ok, RequestId, Data, Other };

// Which member of the success envelope a key (already unescaped) names.
SuccessEnvelopeKey match_success_envelope_key(std::string_view key);

// A whole 2xx body, `data` read by `read_data(json::Reader&, T&) -> bool` where it stands;
// strings of `data` with escapes that it keeps as views are unescaped into `arena`.
template <class T, class ReadData>
std::expected<HttpSuccessEnvelope<T>, json::ReadError> read_http_success_envelope_with(
    std::string_view body, ReadData&& read_data, json::StringArena* arena = nullptr) {
    json::Reader reader(body, json::ReadOptions{.arena = arena});
    HttpSuccessEnvelope<T> out;
    auto table = success_envelope_table<T>([&](json::Reader& r, T& data) { return read_data(r, data); });
    if (!json::read_fields(reader, out, table) || !reader.finish()) return std::unexpected(reader.error());
    return out;
}

// A whole 2xx body whose `data` is kept as any JSON value (null included).
std::expected<HttpSuccessEnvelope<json::Value>, json::ReadError> read_http_success_envelope(std::string_view body);

// A whole non-2xx body.
std::expected<HttpErrorEnvelope, json::ReadError> read_http_error_envelope(std::string_view body);

}  // namespace tyvo::api
