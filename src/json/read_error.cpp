/*
 * Formats a read error for display: the message, then its line and column.
 */
#include "json/read_error.hpp"

#include <fmt/format.h>

namespace tyvo::json {

std::string ReadError::to_string() const {
    return fmt::format("{} at line {} column {}", message, line, column);
}

}  // namespace tyvo::json
