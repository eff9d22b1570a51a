#pragma once
// Error codes the app sends in its error envelope; anything else maps to Other.
#include <array>
#include <string_view>

namespace tyvo {

enum class ApiErrorCode {
    BadRequest,
    UnsupportedMediaType,
    Unauthorized,
    Forbidden,
    NotFound,
    Conflict,
    PreconditionFailed,
    VersionMismatch,
    ServiceUnavailable,
    Internal,
    Other,  // catch-all for codes this version does not know
};

inline constexpr std::array<std::string_view, 10> kApiErrorCodeWireNames = {
    "bad_request", "unsupported_media_type", "unauthorized", "forbidden", "not_found",
    "conflict", "precondition_failed", "version_mismatch", "service_unavailable", "internal",
};

// Wire name of a known code; "remote_error" for the catch-all.
constexpr std::string_view api_error_code_name(ApiErrorCode code) {
    auto i = static_cast<size_t>(code);
    return i < kApiErrorCodeWireNames.size() ? kApiErrorCodeWireNames[i] : std::string_view("remote_error");
}

constexpr ApiErrorCode api_error_code_from_wire(std::string_view wire) {
    for (size_t i = 0; i < kApiErrorCodeWireNames.size(); ++i)
        if (kApiErrorCodeWireNames[i] == wire) return static_cast<ApiErrorCode>(i);
    return ApiErrorCode::Other;
}

}  // namespace tyvo
