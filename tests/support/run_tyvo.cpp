/*
 * Starts the binary with posix_spawn and connects its standard input to a pipe, a file or
 * /dev/null, and its standard output and error to pipes. It then runs one poll loop that drains
 * both outputs, writes stdin_text once stdin_delay has passed, and kills the child when kill_after
 * runs out. The child's environment is this process's environment with the app data and proxy
 * variables removed, HOME set to a shared empty TempDir, and RunOptions::env applied last. When
 * both output pipes have ended, or after the kill, wait4 reaps the child for its exit status and
 * peak memory.
 */
#include "support/run_tyvo.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "support/temp_dir.hpp"

// The process environment, which child_environment copies entry by entry.
extern char** environ;

namespace tyvo::test {
namespace {

using Clock = std::chrono::steady_clock;

// Removed from the inherited environment before RunOptions::env applies, so a test can still set
// any of them explicitly.
constexpr const char* kRemovedVariables[] = {
    "TYVODESK_APP_DATA_DIR", "TAURI_ENV_TYVODESK_APP_DATA_DIR", "TYVODESK_DEV_DB_DIR",
    "ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
    "NO_PROXY", "no_proxy", "REQUEST_METHOD",
};

// Owns both ends of a pipe. O_CLOEXEC keeps them out of the child, except where the spawn actions
// dup2 them onto 0, 1 or 2, because dup2 clears the flag on the copy.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        close_read();
        close_write();
    }
    // Each close sets the descriptor to -1, so a second call or the destructor does nothing.
    void close_read() {
        if (read >= 0) ::close(read);
        read = -1;
    }
    void close_write() {
        if (write >= 0) ::close(write);
        write = -1;
    }
};

// Splits environ into name/value pairs in order and drops entries without '='. remove drops every
// entry of a name, and set removes the name and then appends it, so a later option for the same
// name wins: env {{"A","1"},{"A",nullopt}} leaves no A.
std::vector<std::string> child_environment(const RunOptions& options) {
    std::vector<std::pair<std::string, std::string>> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string entry(*e);
        std::size_t eq = entry.find('=');
        if (eq == std::string::npos) continue;
        vars.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    }
    auto remove = [&](const std::string& name) {
        std::erase_if(vars, [&](const auto& v) { return v.first == name; });
    };
    auto set = [&](const std::string& name, const std::string& value) {
        remove(name);
        vars.emplace_back(name, value);
    };
    // The fixed removals and HOME come first, so options.env can still override HOME.
    for (const char* name : kRemovedVariables) remove(name);
    set("HOME", empty_home_dir().string());
    for (const auto& [name, value] : options.env) {
        if (value) set(name, *value);
        else remove(name);
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
    return out;
}

// Reads until the pipe would block, which needs a non-blocking fd. On end of stream or a read
// error it closes fd and sets it to -1. That -1 is how the loop in run_tyvo learns that a pipe is
// finished.
void read_available(int& fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        ::close(fd);  // end of stream or error
        fd = -1;
        return;
    }
}

}  // namespace

// Created once per test process on first use, and removed at exit by the static TempDir's
// destructor.
const std::filesystem::path& empty_home_dir() {
    static const TempDir home("tyvo-test-home");
    return home.path();
}

RunResult run_tyvo(const std::vector<std::string>& args, const RunOptions& options) {
    // Writing to a child that has already exited must not kill the test process.
    static std::once_flag ignore_sigpipe;
    std::call_once(ignore_sigpipe, [] { std::signal(SIGPIPE, SIG_IGN); });

    // argv[0] is the binary path. argv and envp hold pointers into argv_strings and env_strings,
    // which must outlive posix_spawn.
    std::string binary = options.binary ? options.binary->string() : std::string(TYVO_BINARY);
    std::vector<std::string> argv_strings{binary};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = child_environment(options);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    Pipe out, err;
    std::optional<Pipe> in;
    if (options.stdin_text) in.emplace();
    if (options.nonblocking_output) {
        // The flag belongs to the open pipe, so the child's copies share it.
        ::fcntl(out.write, F_SETFL, O_NONBLOCK);
        ::fcntl(err.write, F_SETFL, O_NONBLOCK);
    }
    // Only the child's read end is made non-blocking here. The parent's write end is made
    // non-blocking separately after the spawn.
    if (in && options.nonblocking_input) ::fcntl(in->read, F_SETFL, O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // stdin_text wins over stdin_file because the pipe is used whenever `in` exists.
    const std::string stdin_path = options.stdin_file ? options.stdin_file->string() : "/dev/null";
    if (in) posix_spawn_file_actions_adddup2(&actions, in->read, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    // Sockets of servers in this process must not leak into the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string cwd;
    if (options.cwd) {
        cwd = options.cwd->string();
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    // The child gets SIGPIPE back at its default action and an empty signal mask. Without this it
    // would inherit the SIG_IGN set above across exec.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    sigset_t no_mask;
    sigemptyset(&no_mask);
    posix_spawnattr_setsigmask(&attr, &no_mask);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, binary.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "posix_spawn " + binary);

    // The parent closes its copies of the write ends. Otherwise the read ends would never reach
    // end of stream after the child exits.
    out.close_write();
    err.close_write();
    std::string_view pending;
    // The parent keeps only the write end of stdin. With empty text that end closes at once, so
    // the child sees end of input immediately.
    if (in) {
        in->close_read();
        pending = *options.stdin_text;
        ::fcntl(in->write, F_SETFL, O_NONBLOCK);
        if (pending.empty()) in->close_write();
    }
    ::fcntl(out.read, F_SETFL, O_NONBLOCK);
    ::fcntl(err.read, F_SETFL, O_NONBLOCK);

    if (options.read_delay.count() > 0) std::this_thread::sleep_for(options.read_delay);

    RunResult result;
    // Both deadlines are fixed after read_delay, so the delay does not count against kill_after.
    const Clock::time_point kill_at = Clock::now() + options.kill_after;
    const Clock::time_point write_at = Clock::now() + options.stdin_delay;
    // The loop runs only while an output pipe is open. Input still unwritten when the child closes
    // both outputs is abandoned.
    while (out.read >= 0 || err.read >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (out.read >= 0) fds[n++] = {out.read, POLLIN, 0};
        if (err.read >= 0) fds[n++] = {err.read, POLLIN, 0};
        const bool may_write = in && in->write >= 0 && Clock::now() >= write_at;
        if (may_write) fds[n++] = {in->write, POLLOUT, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(kill_at - Clock::now()).count();
        // When kill_after is reached, the child is killed and the loop stops without draining more
        // output. wait4 then reaps it, and status becomes 128 + 9.
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        // Each poll waits at most one second. While stdin is still waiting for its delay, poll
        // waits no longer than write_at plus 1 ms, which covers the truncating cast: 300.4 ms left
        // gives 301.
        long long timeout = std::min<long long>(left, 1000);
        if (in && in->write >= 0 && !may_write)
            timeout = std::min<long long>(
                timeout, std::chrono::duration_cast<std::chrono::milliseconds>(write_at - Clock::now()).count() + 1);
        // EINTR simply goes round again. Any other poll error leaves the loop.
        int ready = ::poll(fds, n, static_cast<int>(timeout));
        if (ready < 0 && errno != EINTR) break;
        // Both pipes are drained after every poll, ready or not, which is harmless because they
        // are non-blocking.
        if (out.read >= 0) read_available(out.read, result.out);
        if (err.read >= 0) read_available(err.read, result.err);
        // A partial write keeps the rest for later rounds. An error other than EAGAIN or EINTR,
        // such as EPIPE now that SIGPIPE is ignored, drops the rest. Once nothing is pending,
        // closing the write end gives the child end of input.
        if (in && in->write >= 0 && !pending.empty() && Clock::now() >= write_at) {
            ssize_t w = ::write(in->write, pending.data(), pending.size());
            if (w > 0) pending.remove_prefix(static_cast<std::size_t>(w));
            else if (w < 0 && errno != EAGAIN && errno != EINTR) pending = {};
            if (pending.empty()) in->close_write();
        }
    }
    // Closes stdin if the loop ended first, through a timeout, a poll error, or both outputs
    // closing.
    if (in) in->close_write();

    int status = 0;
    rusage usage{};
    // Blocks until the child exits and retries on EINTR. On Linux, ru_maxrss is in kibibytes.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.max_rss_kib = usage.ru_maxrss;
    // A normal exit gives its code. Death by a signal gives 128 + the signal number, as a shell
    // reports it. Otherwise status keeps its -1 default.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
    return result;
}

}  // namespace tyvo::test
