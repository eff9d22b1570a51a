#pragma once
#include <string_view>

namespace tyvo {

// The tool's own version, shown by `tyvo --version` and by `doctor`.
inline constexpr std::string_view CLI_VERSION = "0.11.1";

}  // namespace tyvo
