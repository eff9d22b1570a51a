#pragma once
// Indented JSON for people: two blanks per level, one member or element per line,
// empty containers as {} and [], no line feed after the last line.
#include <string>

#include "json/value.hpp"

namespace tyvo::projects {

std::string pretty_json(const json::Value& value);

}  // namespace tyvo::projects
