/*
 * Renders a json::Value as indented text. It recurses through objects and arrays, adding two
 * blanks per nesting level, and hands every scalar to json::to_json so scalars read the same as in
 * compact output.
 */
#include "projects/pretty_json.hpp"

#include <variant>

#include "json/writer.hpp"

namespace tyvo::projects {
namespace {

// The level is a nesting depth; level 2 gives four blanks.
void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

void write_pretty(std::string& out, const json::Value& value, int level) {
    if (const auto* object = std::get_if<json::Object>(&value.data)) {
        if (object->empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (std::size_t i = 0; i < object->size(); ++i) {
            indent(out, level + 1);
            // Keys go through json::append_escaped, so quotes and control characters in names stay
            // valid JSON.
            json::append_escaped(out, (*object)[i].first);
            out += ": ";
            write_pretty(out, (*object)[i].second, level + 1);
            // The comma is left off the last member. For example, {"a":1,"b":[]} at level 0 prints
            // four lines: "{", "  "a": 1,", "  "b": []" and "}".
            if (i + 1 < object->size()) out += ',';
            out += '\n';
        }
        indent(out, level);
        out += '}';
        return;
    }
    if (const auto* array = std::get_if<json::Array>(&value.data)) {
        if (array->empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < array->size(); ++i) {
            indent(out, level + 1);
            write_pretty(out, (*array)[i], level + 1);
            if (i + 1 < array->size()) out += ',';
            out += '\n';
        }
        indent(out, level);
        out += ']';
        return;
    }
    // Scalars are written exactly as the compact writer writes them.
    out += json::to_json(value);
}

}  // namespace

std::string pretty_json(const json::Value& value) {
    std::string out;
    write_pretty(out, value, 0);
    return out;
}

}  // namespace tyvo::projects
