#pragma once
// The reply half of every API call: transport failures, the success and error envelopes,
// the request-ID echo, the `ok` member, and the rewording of the app's messages.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "api/api_client.hpp"
#include "base/api_error_code.hpp"
#include "api/envelope.hpp"
#include "api/http_client.hpp"
#include "api/request.hpp"
#include "base/errors.hpp"
#include "json/read_error.hpp"
#include "json/record.hpp"
#include "json/text_store.hpp"

namespace tyvo::api {

inline constexpr std::size_t kMaxRequestIdBytes = 128;

// Connect failures, time-outs and failures while the request was under way mean the app
// behind the discovery file is gone: StaleDiscovery. A body failure and anything the client
// refused to build are ProtocolErrors.
CliError map_transport_error(const std::filesystem::path& discovery_file, const http::Failure& failure);

// The echoed ID must be 1 to 128 bytes of [A-Za-z0-9-_.:] and equal the sent one.
std::expected<void, CliError> check_request_id(std::string_view received, std::string_view sent);

// The app's field names reworded into this tool's option names.
std::string rewrite_api_message_text(std::string message);
cli_error::ApiError rewrite_api_message(ApiErrorCode code, std::string message);

// The code of a non-2xx reply whose body is not an error envelope.
ApiErrorCode status_fallback_code(unsigned status);

// A non-2xx reply turned into its error.
CliError decode_error_reply(const http::Response& response, std::string_view sent_id);

// Steps after sending: the success envelope with `read_data` reading `data` on a 2xx
// status, the error envelope otherwise. `read_data` is a record reader as the envelope
// reader takes it. A T with views takes the body along (json::Held), so it stays valid
// however long the Held is kept.
template <class T, class ReadData>
std::expected<json::Decoded<T>, CliError> decode_response(http::Response response, std::string_view sent_id,
                                                          ReadData&& read_data) {
    if (response.status < 200 || response.status > 299) return std::unexpected(decode_error_reply(response, sent_id));
    std::shared_ptr<json::TextStore> store;
    std::string_view body = response.body;
    json::StringArena* arena = nullptr;
    if constexpr (json::views_text<T>) {
        store = std::make_shared<json::TextStore>(std::move(response.body));
        body = store->text();
        arena = &store->arena();
    }
    std::expected<HttpSuccessEnvelope<T>, json::ReadError> envelope =
        read_http_success_envelope_with<T>(body, std::forward<ReadData>(read_data), arena);
    if (!envelope)
        return std::unexpected(cli_error::ProtocolError{
            fmt::format("failed to parse success envelope: {}", envelope.error().to_string())});
    if (auto checked = check_request_id(envelope->request_id, sent_id); !checked)
        return std::unexpected(std::move(checked.error()));
    if (!envelope->ok) return std::unexpected(cli_error::ProtocolError{"success response envelope had ok=false"});
    if constexpr (json::views_text<T>)
        return json::Held<T>(std::move(envelope->data), std::move(store));
    else
        return std::move(envelope->data);
}

// Sends one prepared request and maps a transport failure.
std::expected<http::Response, CliError> send_request(const ApiClient& client, const http::Request& request);

// The whole reply sequence for one prepared request, decoding `data` with `read_data`.
template <class T, class ReadData>
std::expected<json::Decoded<T>, CliError> call_with(const ApiClient& client, const http::Request& request,
                                                    std::string_view request_id, ReadData&& read_data) {
    auto response = send_request(client, request);
    if (!response) return std::unexpected(std::move(response.error()));
    return decode_response<T>(std::move(*response), request_id, std::forward<ReadData>(read_data));
}

// The same with `data` read by T's own record description.
template <class T>
std::expected<json::Decoded<T>, CliError> call(const ApiClient& client, const http::Request& request,
                                               std::string_view request_id) {
    return call_with<T>(client, request, request_id, [](json::Reader& r, T& out) { return json::read_value(r, out); });
}

// A POST without a body to `route`, with its reply's `data` read by `read_data`.
template <class T, class ReadData>
std::expected<json::Decoded<T>, CliError> post_and_decode(const ApiClient& client, std::string_view route,
                                                          std::string_view request_id, ReadData&& read_data) {
    auto request = build_request(client, "POST", route, request_id);
    if (!request) return std::unexpected(std::move(request.error()));
    return call_with<T>(client, *request, request_id, std::forward<ReadData>(read_data));
}

}  // namespace tyvo::api
