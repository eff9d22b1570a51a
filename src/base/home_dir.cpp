/*
 * Reads HOME from the environment and treats an empty value like an unset one.
 */
#include "base/home_dir.hpp"

#include <cstdlib>

namespace tyvo {

std::optional<std::filesystem::path> home_dir() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::filesystem::path(home);
}

}  // namespace tyvo
