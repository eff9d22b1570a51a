/*
 * Checks the command-line front end from raw arguments to exit status. take_global_options removes
 * --json and --app-data-dir from the arguments, expanding a leading tilde against HOME, and leaves
 * the remaining words. command_from_words turns those words into help, the version switch or a
 * parsed command. run chains both and writes results to one stream and errors to the other. Tests
 * that read HOME change it through ScopedHome, which restores it when the test ends. Expected
 * error text comes from the error writers themselves, so these tests fix which error, label and
 * format appear rather than every message's wording.
 */
#include "cli/run.hpp"

#include <cstdlib>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "cli/help.hpp"
#include "base/output.hpp"
#include "support/fake_app.hpp"

namespace tyvo {
namespace {

using Args = std::vector<std::string>;

// Sets or unsets HOME for one test and puts the old value back.
class ScopedHome {
public:
    // The getenv text is copied into old_ before setenv or unsetenv runs, because those calls may
    // invalidate the pointer getenv returned. A null value means the test wants HOME unset, not
    // set to an empty string.
    explicit ScopedHome(const char* value) {
        if (const char* old = std::getenv("HOME")) old_ = old;
        if (value) ::setenv("HOME", value, 1);
        else ::unsetenv("HOME");
    }
    // Restores the earlier state exactly: a HOME that was set, even to an empty string, is set
    // again, and one that was absent is removed.
    ~ScopedHome() {
        if (old_) ::setenv("HOME", old_->c_str(), 1);
        else ::unsetenv("HOME");
    }

private:
    std::optional<std::string> old_;
};

// ---- global option pass ----

struct PassCase {
    const char* name;
    Args args;
    // Words expected to remain after the global options are taken out.
    Args words;
    bool json = false;
    // Expected app data directory after tilde expansion; none when the flag never appears.
    std::optional<std::string> dir = std::nullopt;
};

// HOME is fixed to /home/u so the tilde rows expand to known paths. --json is removed wherever it
// stands before "--". The first "--" is dropped, and everything after it passes on untouched,
// later "--" words included. --app-data-dir takes the next word whatever it looks like, untrimmed,
// or the text after the first "=" in the joined form.
TEST(GlobalOptionPassTest, KeepsWordsAndTakesGlobalOptions) {
    ScopedHome home("/home/u");
    // Tilde expansion applies only to a leading "~" or "~/": "~/x" becomes /home/u/x, while an
    // absolute remainder, as in "~//etc", stands alone as /etc. Value flags such as --title,
    // --name and --arg shield their next word, so a "--" or --json taken as a value is neither the
    // separator nor the global switch. A joined "--title=..." is split into two words at its first
    // "=". Joined unknown flags and switches stay whole, and only exact flag names count.
    const PassCase cases[] = {
        {"plain", {"todos", "list"}, {"todos", "list"}},
        {"json anywhere before --", {"todos", "--json", "list"}, {"todos", "list"}, true},
        {"dir with value", {"--app-data-dir", "/x", "status"}, {"status"}, false, "/x"},
        {"dir joined form", {"status", "--app-data-dir=/x"}, {"status"}, false, "/x"},
        {"dir joined keeps later =", {"--app-data-dir=a=b", "status"}, {"status"}, false, "a=b"},
        {"dir takes -- as value", {"--app-data-dir", "--", "status"}, {"status"}, false, "--"},
        {"dir takes a short option as value", {"--app-data-dir", "-x", "status"}, {"status"}, false, "-x"},
        {"dir value untrimmed", {"--app-data-dir", " a ", "status"}, {"status"}, false, " a "},
        {"tilde", {"--app-data-dir", "~", "status"}, {"status"}, false, "/home/u"},
        {"tilde slash", {"--app-data-dir", "~/x", "status"}, {"status"}, false, "/home/u/x"},
        {"tilde slash only", {"--app-data-dir=~/", "status"}, {"status"}, false, "/home/u/"},
        {"tilde absolute remainder", {"--app-data-dir", "~//etc", "status"}, {"status"}, false, "/etc"},
        {"tilde not first", {"--app-data-dir", "/a/~", "status"}, {"status"}, false, "/a/~"},
        {"after -- nothing is global", {"todos", "list", "--", "--json", "--app-data-dir", "x", "--"},
         {"todos", "list", "--json", "--app-data-dir", "x", "--"}},
        {"value flag keeps its value", {"todos", "create", "--title", "--", "--json"},
         {"todos", "create", "--title", "--"}, true},
        {"value flag keeps empty value", {"todos", "create", "--title", ""}, {"todos", "create", "--title", ""}},
        {"value flag keeps option word value", {"x", "--title", "-h"}, {"x", "--title", "-h"}},
        {"value flag shields --json", {"x", "--name", "-", "--json"}, {"x", "--name", "-"}, true},
        {"arg takes a long option", {"processes", "spawn", "--arg", "--verbose"},
         {"processes", "spawn", "--arg", "--verbose"}},
        {"arg takes --json as its value", {"processes", "spawn", "--arg", "--json"},
         {"processes", "spawn", "--arg", "--json"}},
        {"joined value flag split", {"todos", "create", "--title=--x"}, {"todos", "create", "--title", "--x"}},
        {"joined value may be empty", {"x", "--title="}, {"x", "--title", ""}},
        {"joined value splits at first =", {"x", "--title=a=b"}, {"x", "--title", "a=b"}},
        {"joined unknown flag kept whole", {"x", "--frob=1"}, {"x", "--frob=1"}},
        {"joined switch kept whole", {"x", "--check=1"}, {"x", "--check=1"}},
        {"prefix of a value flag is no value flag", {"x", "--titl", "y"}, {"x", "--titl", "y"}},
        {"dir alone", {"--app-data-dir", "x"}, {}, false, "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = take_global_options(c.args);
        // The error message is streamed into the failure, so a wrongly refused row shows why.
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_EQ(result->words, c.words);
        EXPECT_EQ(result->json, c.json);
        EXPECT_EQ(result->app_data_dir, c.dir);
    }
}

struct PassErrorCase {
    const char* name;
    Args args;
    ParseError error;
};

// --title and --body refuse a following long option word such as --json or --x as their value,
// though "--" and short options were accepted above, and --arg accepted --json. Empty or blank
// directory values, Unicode blanks included, are refused in both forms. A second --app-data-dir is
// a duplicate before its value is examined. "~user" forms are refused with a hint to pass an
// absolute path. --json=... is an unknown flag, not a JSON request.
TEST(GlobalOptionPassTest, Errors) {
    ScopedHome home("/home/u");
    const PassErrorCase cases[] = {
        {"json twice", {"--json", "--json", "version"}, ParseError::duplicate_flag("--json")},
        {"json twice apart", {"version", "--json", "x", "--json"}, ParseError::duplicate_flag("--json")},
        {"json value form", {"--json=true", "version"}, ParseError::unknown_flag("--json=true")},
        {"json empty value form", {"version", "--json="}, ParseError::unknown_flag("--json=")},
        {"dir last", {"status", "--app-data-dir"}, missing_app_data_dir_value()},
        {"dir before --json", {"--app-data-dir", "--json", "status"}, missing_app_data_dir_value()},
        {"dir before long option", {"--app-data-dir", "--x"}, missing_app_data_dir_value()},
        {"dir blank", {"--app-data-dir", "   ", "status"}, missing_app_data_dir_value()},
        {"dir empty", {"--app-data-dir", "", "status"}, missing_app_data_dir_value()},
        {"dir unicode blank", {"--app-data-dir", "\xE3\x80\x80\t", "status"}, missing_app_data_dir_value()},
        {"dir joined empty", {"--app-data-dir=", "status"}, missing_app_data_dir_value()},
        {"dir joined blank", {"--app-data-dir= ", "status"}, missing_app_data_dir_value()},
        {"dir twice", {"--app-data-dir", "a", "--app-data-dir", "b"}, ParseError::duplicate_flag("--app-data-dir")},
        // The duplicate is found before the value is looked at.
        {"dir twice, second without value", {"--app-data-dir", "a", "--app-data-dir"},
         ParseError::duplicate_flag("--app-data-dir")},
        {"dir twice, joined", {"--app-data-dir=a", "--app-data-dir=b"}, ParseError::duplicate_flag("--app-data-dir")},
        {"tilde user", {"--app-data-dir", "~bob", "status"},
         ParseError::invalid_argument("--app-data-dir",
                                      "only ~ and ~/ are supported; pass an absolute path for other users")},
        {"value flag last", {"todos", "create", "--title"}, ParseError::missing_flag_value("--title")},
        {"value flag before --json", {"todos", "create", "--title", "--json"},
         ParseError::missing_flag_value("--title")},
        {"value flag before long option", {"todos", "create", "--body", "--x"},
         ParseError::missing_flag_value("--body")},
        {"arg last", {"processes", "spawn", "--arg"}, ParseError::missing_flag_value("--arg")},
        // The first error wins; later arguments are not looked at.
        {"first error wins", {"--json=1", "--json", "--json"}, ParseError::unknown_flag("--json=1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = take_global_options(c.args);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error) << result.error().message();
    }
}

// HOME unset and HOME empty are treated alike: each tilde form fails with the same
// invalid-argument error and message.
TEST(ExpandAppDataDirTest, HomeUnsetOrEmpty) {
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedHome home(value);
        for (std::string_view dir : {"~", "~/x"}) {
            auto result = expand_app_data_dir(dir);
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), ParseError::invalid_argument("--app-data-dir", "HOME is not set"));
            EXPECT_EQ(result.error().message(), "invalid --app-data-dir: HOME is not set");
        }
        // Values without a leading tilde do not need HOME.
        EXPECT_EQ(expand_app_data_dir("/abs").value(), "/abs");
        EXPECT_EQ(expand_app_data_dir("rel").value(), "rel");
    }
}

// A repeated slash is not added, so "~/x" under "/home/u/" gives /home/u/x, but "~" alone returns
// HOME exactly as set, trailing slash kept.
TEST(ExpandAppDataDirTest, HomeWithTrailingSlash) {
    ScopedHome home("/home/u/");
    EXPECT_EQ(expand_app_data_dir("~/x").value(), "/home/u/x");
    EXPECT_EQ(expand_app_data_dir("~").value(), "/home/u/");
}

// ---- help topics and the version switch ----

struct WordsCase {
    const char* name;
    Args words;
    Command expected;
};

TEST(CommandFromWordsTest, HelpAndVersion) {
    auto help = [](std::optional<std::string> topic) { return Command{HelpCommand{std::move(topic)}}; };
    const WordsCase cases[] = {
        {"-h", {"-h", "todos", "list"}, help(std::nullopt)},
        {"--help", {"--help"}, help(std::nullopt)},
        {"-V", {"-V"}, Command{VersionFlagCommand{}}},
        {"--version", {"--version"}, Command{VersionFlagCommand{}}},
        {"help alone", {"help"}, help(std::nullopt)},
        {"help -h", {"help", "-h"}, help(std::nullopt)},
        {"help topic", {"help", "todos", "list", "--project-id", "3", "--json"}, help("todos list")},
        {"help keeps extra words", {"help", "todos", "list", "extra"}, help("todos list extra")},
        {"help skips value flags", {"help", "--title", "x", "todos"}, help("todos")},
        {"help keeps empty and numeric words", {"help", "", "-5", "-x"}, help(" -5")},
        {"help only options", {"help", "--json", "-x", "--help"}, help(std::nullopt)},
        {"trailing -h", {"todos", "list", "-h"}, help("todos list")},
        {"value flag before sub-command", {"todos", "--project-id", "3", "list", "--help"}, help("todos list")},
        {"help before sub-command", {"todos", "-h", "list"}, help("todos")},
        {"at most two words", {"todos", "list", "extra", "--help"}, help("todos list")},
        {"option words skipped", {"todos", "--all", "list", "-h"}, help("todos list")},
        {"empty word counts", {"todos", "", "list", "-h"}, help("todos ")},
        {"help flag as a value is no help", {"todos", "create", "--title", "-h", "--help"}, help("todos create")},
        {"first word any", {"frob", "-h"}, help("frob")},
        {"numeric first word", {"-5", "--help"}, help("-5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // false is the global JSON switch; the next test shows that help and the version switch
        // ignore it.
        auto result = command_from_words(c.words, false);
        ASSERT_TRUE(result) << result.error().message();
        EXPECT_TRUE(*result == c.expected);
    }
}

TEST(CommandFromWordsTest, HelpAndVersionIgnoreTheJsonFlag) {
    auto help = command_from_words(Args{"todos", "-h"}, true);
    ASSERT_TRUE(help);
    EXPECT_TRUE(*help == Command{HelpCommand{"todos"}});
    auto version = command_from_words(Args{"--version"}, true);
    ASSERT_TRUE(version);
    EXPECT_TRUE(std::holds_alternative<VersionFlagCommand>(*version));
}

// An empty word list is a missing command labelled with the program name. The version switch takes
// no operands, and the first extra word is reported. A first word that is an option word,
// including a value flag, is an unknown flag rather than a command.
TEST(CommandFromWordsTest, Errors) {
    struct Case {
        const char* name;
        Args words;
        ParseError error;
    };
    const Case cases[] = {
        {"empty", {}, ParseError::missing_command("tyvo")},
        {"-V with argument", {"-V", "x"}, ParseError::unexpected_argument("x")},
        {"--version with arguments", {"--version", "a", "b"}, ParseError::unexpected_argument("a")},
        {"lone dash", {"-", "todos"}, ParseError::unknown_flag("-")},
        {"short option", {"-x"}, ParseError::unknown_flag("-x")},
        {"value flag first", {"--title", "x", "todos"}, ParseError::unknown_flag("--title")},
        // Not an option word: the parser gets it as the command word.
        {"numeric first word", {"-5"}, ParseError::unknown_command("-5")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = command_from_words(c.words, false);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.error);
    }
}

// ---- run: what reaches the streams ----

struct RunOutput {
    int status;
    std::string out;
    std::string err;
};

// Runs the whole front end against two in-memory streams and returns the status and both texts for
// exact comparison.
RunOutput run_args(const Args& args) {
    StringStream out, err;
    int status = run(args, out, err);
    return {status, out.str(), err.str()};
}

// The error line `run` must print for `error`, as the error writer renders it.
std::string expected_error(const ParseError& error, const Args& args, bool json) {
    // The arguments are passed along so the rendered error can carry the command label found in
    // them.
    StringStream s;
    write_error_output(s, json, parse_error_output(error, args));
    return s.str();
}

// When no command words remain after the global options, the result is status 64 and a
// missing-command error, text or JSON, on the error stream only. The JSON object has no command
// field. A lone "--" leaves no words, so it is a missing command too.
TEST(RunTest, MissingCommand) {
    const std::string message = "missing command after tyvo. Run `tyvo --help` to see available commands.";
    auto none = run_args({});
    EXPECT_EQ(none.status, 64);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "tyvo: " + message + "\n");

    auto json = run_args({"--json"});
    EXPECT_EQ(json.status, 64);
    EXPECT_EQ(json.err, "{\"ok\":false,\"error\":{\"code\":\"missing_command\",\"message\":\"" + message + "\"}}\n");

    auto dir_only = run_args({"--app-data-dir", "x"});
    EXPECT_EQ(dir_only.status, 64);
    EXPECT_EQ(dir_only.err, "tyvo: " + message + "\n");

    auto dashes = run_args({"--"});
    EXPECT_EQ(dashes.status, 64);
    EXPECT_EQ(dashes.err, "tyvo: " + message + "\n");
}

// Errors are JSON when any argument is exactly --json, even when that very word caused the error,
// was taken as a value, or came after "--". --json=true does not count. Without any --json, the
// tilde error under an unset HOME stays text.
TEST(RunTest, ErrorsAreJsonWhenAnyArgumentIsExactlyJson) {
    ScopedHome home(nullptr);
    struct Case {
        const char* name;
        Args args;
        ParseError error;
        bool json;
    };
    const Case cases[] = {
        {"duplicate json", {"--json", "--json", "version"}, ParseError::duplicate_flag("--json"), true},
        {"json value form is not json", {"--json=true", "version"}, ParseError::unknown_flag("--json=true"), false},
        {"dir followed by json", {"--app-data-dir", "--json"}, missing_app_data_dir_value(), true},
        {"json as a value", {"todos", "create", "--title", "--json"}, ParseError::missing_flag_value("--title"),
         true},
        {"json after --", {"-x", "--", "--json"}, ParseError::unknown_flag("-x"), true},
        {"home unset", {"--app-data-dir", "~", "status"},
         ParseError::invalid_argument("--app-data-dir", "HOME is not set"), false},
        {"version switch with argument", {"-V", "x"}, ParseError::unexpected_argument("x"), false},
        {"lone dash", {"-"}, ParseError::unknown_flag("-"), false},
        {"value flag first", {"--title", "x", "todos"}, ParseError::unknown_flag("--title"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = run_args(c.args);
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, expected_error(c.error, c.args, c.json));
    }
}

TEST(RunTest, LabelsOfGlobalOptionErrors) {
    ScopedHome home(nullptr);
    auto home_unset = run_args({"--app-data-dir", "~", "status"});
    EXPECT_EQ(home_unset.err, "tyvo: status: invalid --app-data-dir: HOME is not set\n");

    auto title = run_args({"todos", "create", "--title", "--json"});
    EXPECT_EQ(title.err,
              "{\"ok\":false,\"error\":{\"code\":\"missing_flag_value\",\"message\":\"--title requires a "
              "value\",\"command\":\"todos create\"}}\n");

    auto version_arg = run_args({"-V", "x"});
    EXPECT_EQ(version_arg.err, "tyvo: unexpected argument: x\n");
}

// The version switch prints one text line on standard output with status 0, whatever the other
// global options say. JSON is included in that, and an app data directory that need not exist does
// not stop it.
TEST(RunTest, VersionSwitchIsAlwaysText) {
    for (const Args& args : {Args{"--version"}, Args{"-V"}, Args{"--json", "--version"}, Args{"-V", "--json"},
                             Args{"--app-data-dir", "/nonexistent", "-V"}}) {
        auto result = run_args(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "tyvo 0.11.1\n");
        EXPECT_EQ(result.err, "");
    }
}

// run's help output must equal show_help for the topic derived from the words. The two streams are
// compared together, and the output stream must not be empty. After "--", --help is still a word
// and so still a help request.
TEST(RunTest, HelpGoesToShowHelp) {
    auto help_text = [](std::optional<std::string> topic) {
        StringStream out, err;
        show_help(topic, out, err);
        return out.str() + err.str();
    };
    struct Case {
        Args args;
        std::optional<std::string> topic;
    };
    const Case cases[] = {
        {{"--help"}, std::nullopt},
        {{"--json", "-h"}, std::nullopt},
        {{"--", "--help"}, std::nullopt},
        {{"help", "-h"}, std::nullopt},
        {{"todos", "list", "-h"}, "todos list"},
        {{"--json", "todos", "--project-id", "3", "list", "--help"}, "todos list"},
        {{"todos", "-h", "list"}, "todos"},
        {{"help", "todos", "list", "--project-id", "3", "--json"}, "todos list"},
    };
    for (const auto& c : cases) {
        // A vector cannot be streamed into the trace, so the argument count identifies the row.
        SCOPED_TRACE(c.args.size());
        auto result = run_args(c.args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out + result.err, help_text(c.topic));
        EXPECT_FALSE(result.out.empty());
    }
}

// An unknown help topic fails with status 64 and a text error even when --json is given. Only the
// "tyvo: " prefix is checked, not the whole message.
TEST(RunTest, UnknownHelpTopicIsTextAndStatus64) {
    auto result = run_args({"--json", "help", "frobnicate"});
    EXPECT_EQ(result.status, 64);
    EXPECT_EQ(result.out, "");
    ASSERT_FALSE(result.err.empty());
    EXPECT_EQ(result.err.rfind("tyvo: ", 0), 0u);  // text, not JSON
}

TEST(RunTest, GlobalJsonReachesTheParserAsATrailingWord) {
    // With the global switch, the command's own JSON flag is set: its error is JSON.
    auto global = run_args({"--json", "routine", "bundle"});
    EXPECT_EQ(global.status, 69);
    EXPECT_EQ(global.err.rfind("{\"ok\":false", 0), 0u) << global.err;

    // After "--" the word goes to the parser, which takes it as the command's own flag.
    GlobalOptions pass = take_global_options(Args{"todos", "list", "--", "--json"}).value();
    EXPECT_FALSE(pass.json);
    EXPECT_EQ(pass.words, (Args{"todos", "list", "--json"}));
}

// routine bundle is parsed fully before it is refused. With valid flags, the result is
// feature_disabled with status 69, as JSON or text, labelled "routine bundle". An invalid --scope
// is instead a parse error with status 64, so flag checks come first.
TEST(RunTest, RoutineBundleIsRefused) {
    auto json = run_args({"routine", "bundle", "--scope", "all", "--check", "--json"});
    EXPECT_EQ(json.status, 69);
    EXPECT_EQ(json.out, "");
    EXPECT_EQ(json.err,
              "{\"ok\":false,\"error\":{\"code\":\"feature_disabled\",\"message\":\"Routines are unavailable in this "
              "production build.\",\"command\":\"routine bundle\"}}\n");

    auto text = run_args({"routine", "bundle", "--scope", "all"});
    EXPECT_EQ(text.status, 69);
    EXPECT_EQ(text.err, "tyvo: routine bundle: Routines are unavailable in this production build.\n");

    auto bad = run_args({"routine", "bundle", "--scope", "bogus"});
    EXPECT_EQ(bad.status, 64);
    EXPECT_EQ(bad.err, expected_error(ParseError::invalid_routine_scope("bogus"),
                                      {"routine", "bundle", "--scope", "bogus"}, false));
}

// A 4 MiB word must get through whole: as an unknown help topic it appears complete in the error
// text. As a title, the test only asks for a nonzero status and a JSON error, not which error.
TEST(RunTest, HugeArgumentsAreHandled) {
    std::string huge(4 * 1024 * 1024, 'a');
    auto result = run_args({"help", huge});
    EXPECT_EQ(result.status, 64);
    EXPECT_NE(result.err.find(huge), std::string::npos);

    auto title = run_args({"--json", "todos", "create", "--project-id", "1", "--title", huge});
    EXPECT_NE(title.status, 0);
    EXPECT_EQ(title.err.rfind("{\"ok\":false", 0), 0u);
}

// A standard output whose writes throw, as a failed allocation deep in a writer would.
class ThrowingStream final : public OutputStream {
public:
    // Chooses which exception every write throws: bad_alloc, or a runtime_error whose text the
    // expected error lines contain.
    explicit ThrowingStream(bool out_of_memory) : out_of_memory_(out_of_memory) {}
    void write(std::string_view) override {
        if (out_of_memory_) throw std::bad_alloc();
        throw std::runtime_error("stray failure");
    }

private:
    bool out_of_memory_;
};

// An exception escaping a command while it writes output makes run return 70. The error stream
// then gets "internal error:" with the exception text, labelled with the command when the words
// name one. A bad_alloc is reported as "Cannot allocate memory". Help and the version switch carry
// no label, and help's error stays text even with --json.
TEST(RunTest, AnEscapedExceptionIsTheCommandsInternalError) {
    // The helper app supplies the data directory passed to the status and version rows.
    test::FakeApp app;
    const std::string dir = app.app_data_dir().string();
    struct Case {
        const char* name;
        Args args;
        bool out_of_memory;
        std::string err;
    };
    const Case cases[] = {
        {"out of memory", {"--app-data-dir", dir, "status"}, true,
         "tyvo: status: internal error: Cannot allocate memory\n"},
        {"json", {"--app-data-dir", dir, "status", "--json"}, true,
         R"({"ok":false,"error":{"code":"internal_error","message":"internal error: Cannot allocate memory",)"
         R"("command":"status"}})"
         "\n"},
        {"any other exception", {"--json", "--app-data-dir", dir, "version"}, false,
         R"({"ok":false,"error":{"code":"internal_error","message":"internal error: stray failure",)"
         R"("command":"version"}})"
         "\n"},
        {"no command name", {"--version"}, true, "tyvo: internal error: Cannot allocate memory\n"},
        {"help is text", {"--json", "help", "todos"}, true, "tyvo: internal error: Cannot allocate memory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThrowingStream out(c.out_of_memory);
        StringStream err;
        EXPECT_EQ(run(c.args, out, err), 70);
        EXPECT_EQ(err.str(), c.err);
    }
}

// A command's name is its group and sub-command, or the single word for commands without
// sub-commands. Operands and flags after them do not change it. Help, the version switch and an
// empty word list have no name.
TEST(CommandNameTest, NamesTheCommandOfParsedWords) {
    struct Case {
        Args words;
        std::optional<std::string_view> name;
    };
    const Case cases[] = {
        {{"todos", "create", "--title", "t"}, "todos create"},
        {{"processes", "start-all", "3"}, "processes start-all"},
        {{"processes", "start", "3"}, "processes start"},
        {{"commands", "stop-all"}, "commands stop-all"},
        {{"agents", "enable", "x"}, "agents enable"},
        {{"status", "--json"}, "status"},
        {{"doctor"}, "doctor"},
        {{"help", "todos"}, std::nullopt},
        {{"--version"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(command_name(c.words), c.name) << (c.words.empty() ? "" : c.words[0]);
}

}  // namespace
}  // namespace tyvo
