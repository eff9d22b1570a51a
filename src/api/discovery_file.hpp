#pragma once
// The discovery file as read, before any value rule is applied.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/read_error.hpp"

namespace tyvo {

struct RawDiscovery {
    std::uint32_t schema_version = 0;
    std::string api_version;
    std::string app_version;
    std::string base_url;
    std::optional<std::string> api_base_url;
    std::string token;
    std::vector<std::string> capabilities;
    std::uint32_t pid = 0;
    std::optional<std::uint16_t> port;
};

std::expected<RawDiscovery, json::ReadError> read_raw_discovery(std::string_view text);

}  // namespace tyvo
