#pragma once
// The common arguments that the dispatcher lends to some handlers for one call.
#include <optional>
#include <string>

#include "cli/stream.hpp"

namespace tyvo {

struct CommandContext {
    OutputStream& out;
    OutputStream& err;
    const std::optional<std::string>& app_data_dir_override;
    bool json = false;  // the sub-command's own JSON flag
};

}  // namespace tyvo
