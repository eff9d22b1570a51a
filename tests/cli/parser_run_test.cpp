// Parse errors as the whole run prints them: the global switch reaches the parser as a
// trailing "--json" word, and the label is judged from the raw arguments.
#include <gtest/gtest.h>

#include "cli/run.hpp"

namespace tyvo {
namespace {

struct Case {
    std::vector<std::string> args;
    std::string err;
};

TEST(ParserRunTest, ParseErrorsAsPrinted) {
    const std::vector<Case> cases = {
        {{"--json", "todos"},
         R"({"ok":false,"error":{"code":"unknown_flag","message":"unknown flag: --json","command":"todos"}})"},
        {{"todos"}, "tyvo: todos: missing command after todos. Run `tyvo todos --help` to see available commands."},
        {{"agents", "get", "--json"},
         R"({"ok":false,"error":{"code":"invalid_agent_tool_id","message":"invalid agent tool id: --json",)"
         R"("command":"agents get"}})"},
        {{"projects", "get", "1", "2", "--json"},
         R"({"ok":false,"error":{"code":"unexpected_argument","message":"unexpected argument: 2",)"
         R"("command":"projects get"}})"},
        {{"--app-data-dir", "/d", "todos", "list", "--bogus"}, "tyvo: todos list: unknown flag: --bogus"},
        {{"--app-data-dir=/d", "todos", "list", "--bogus"}, "tyvo: unknown flag: --bogus"},
        {{"todos", "--project-id", "3", "list", "--bogus"}, "tyvo: todos: unknown flag: --project-id"},
        // After "--" the word is the command's own option; errors still print as JSON.
        {{"todos", "list", "--", "--json"},
         R"({"ok":false,"error":{"code":"missing_argument","message":"missing required argument: --project-id",)"
         R"("command":"todos list"}})"},
        {{"todos", "list", "--json", "--", "--json"},
         R"({"ok":false,"error":{"code":"duplicate_flag","message":"duplicate flag: --json",)"
         R"("command":"todos list"}})"},
        {{"-5"}, "tyvo: unknown command: -5"},
        {{"processes", "spawn", "--arg", "--verbose"},
         "tyvo: processes spawn: missing required argument: --kind"},
        {{"todos", "create", "--project-id", "1", "--title=--x", "--priority", "urgent"},
         "tyvo: todos create: invalid --priority: urgent; expected one of: high, medium, low"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        StringStream out, err;
        EXPECT_EQ(run(c.args, out, err), 64);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), c.err + "\n");
    }
}

}  // namespace
}  // namespace tyvo
