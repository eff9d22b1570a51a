#pragma once
#include <cstddef>
#include <string>

namespace tyvo::json {

// A refused JSON text: the description and where reading stopped (1-based).
struct ReadError {
    std::string message;  // e.g. "missing field `token`"
    std::size_t line = 1;
    std::size_t column = 0;

    // "{message} at line {line} column {column}"
    std::string to_string() const;
};

}  // namespace tyvo::json
