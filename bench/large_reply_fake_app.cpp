// The large replies of bench/large_replies.hpp served by the test suite's own fake app
// (tests/support), so that whole runs can also be timed against the server the tests use.
//
//   large_reply_fake_app <app-data-dir> [reply-bytes]
//
// Writes <app-data-dir>/http-api.json (0600), prints "ready" once it listens and runs
// until killed.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "large_replies.hpp"
#include "support/fake_app.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: large_reply_fake_app <app-data-dir> [reply-bytes]\n");
        return 64;
    }
    std::size_t target = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : std::size_t{64} << 20;
    // Blocked before the server thread starts, so only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(dir);
    tyvo::test::FakeAppOptions options;
    options.app_data_dir = dir;
    tyvo::test::FakeApp app(options);
    for (auto& [key, data] : tyvo::bench::large_reply_routes(target)) {
        if (key == "GET /api/version") continue;  // the fake app's own handshake
        std::size_t space = key.find(' ');
        std::printf("%s %zu\n", key.c_str(), data.size());
        app.route(key.substr(0, space), key.substr(space + 1), tyvo::test::ok(std::move(data)));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&signals, &signal);
    return 0;
}
