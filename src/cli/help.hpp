#pragma once
// Help texts: the full usage, one command group's help, or one command's help.
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tyvo {

class OutputStream;

struct HelpRow {
    std::string_view name;
    std::string_view description;
};

struct HelpGroupEntry {
    std::string_view name;
    std::string_view summary;
    std::span<const std::string_view> usage;
    std::span<const HelpRow> commands;
};

struct HelpCommandEntry {
    std::string_view name;
    std::string_view summary;
    std::span<const std::string_view> usage;
    std::span<const HelpRow> options;
};

inline constexpr HelpRow APP_DATA_DIR_HELP_ROW{"--app-data-dir <dir>",
                                              "Use this Tyvo app data directory for discovery."};

// The static registry: 7 groups, 51 commands, and the full usage text.
std::span<const HelpGroupEntry> help_groups();
std::span<const HelpCommandEntry> help_commands();
std::string_view main_usage();

// The 58 topic names, commands first then groups, stably sorted longest first.
std::span<const std::string_view> help_topic_names();

// Prints one "  <flag>  <description>" line, the flag padded to 24 columns.
void write_help_option_line(OutputStream& out, const HelpRow& row);

// Prints help for `topic` (none: the full usage) on `out` and returns 0; an unknown
// topic is refused as a plain text line on `err` with status 64.
int show_help(const std::optional<std::string>& topic, OutputStream& out, OutputStream& err);

}  // namespace tyvo
