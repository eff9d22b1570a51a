/*
 * Matches success-envelope keys and reads whole success and error bodies through the record tables
 * declared in envelope.hpp.
 */
#include "api/envelope.hpp"

namespace tyvo::api {

// The comparison is exact and case-sensitive; every other key, including differently cased ones,
// is Other.
SuccessEnvelopeKey match_success_envelope_key(std::string_view key) {
    if (key == "ok") return SuccessEnvelopeKey::Ok;
    if (key == "requestId") return SuccessEnvelopeKey::RequestId;
    if (key == "data") return SuccessEnvelopeKey::Data;
    return SuccessEnvelopeKey::Other;
}

std::expected<HttpSuccessEnvelope<json::Value>, json::ReadError> read_http_success_envelope(std::string_view body) {
    return json::read_record<HttpSuccessEnvelope<json::Value>>(body);
}

std::expected<HttpErrorEnvelope, json::ReadError> read_http_error_envelope(std::string_view body) {
    return json::read_record<HttpErrorEnvelope>(body);
}

}  // namespace tyvo::api
