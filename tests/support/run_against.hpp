#pragma once
// Runs the tyvo binary pointed at a fake app through --app-data-dir.
#include <string>
#include <vector>

#include "support/fake_app.hpp"
#include "support/run_tyvo.hpp"

namespace tyvo::test {

inline RunResult run_against(const FakeApp& app, std::vector<std::string> args, const RunOptions& options = {}) {
    args.insert(args.begin(), {"--app-data-dir", app.app_data_dir().string()});
    return run_tyvo(args, options);
}

}  // namespace tyvo::test
