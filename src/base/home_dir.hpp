#pragma once
#include <filesystem>
#include <optional>

namespace tyvo {

// The value of HOME; none when it is unset or empty (each caller words that itself).
std::optional<std::filesystem::path> home_dir();

}  // namespace tyvo
