// Runs the fake app with a small sample workspace until killed, for trying the tool by
// hand: tyvo_fake_app <dir> writes <dir>/http-api.json and prints <dir>.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "support/fake_app.hpp"

namespace {

using tyvo::test::ok;

// The sample projects; each single-project route below wraps the element at index id minus one, so
// project 1 is kProjects[0].
constexpr const char* kProjects[] = {
    R"({"id":1,"workspaceId":1,"name":"tyvo","displayName":"Tyvo","path":"/home/demo/src/tyvo","executionProfileId":null,"executionProfileSource":"default"})",
    R"({"id":2,"workspaceId":1,"name":"website","displayName":null,"path":"/home/demo/src/website","executionProfileId":"node","executionProfileSource":"project"})",
};

constexpr const char* kTodos[] = {
    R"({"id":11,"projectId":1,"title":"Write the release notes","body":"","priority":"high","status":"open","completed":false,"lockedBy":null,"commentCount":0,"tags":["release"],"blockerIds":[],"isBlocked":false,"unresolvedBlockerCount":0,"createdAt":"2024-05-01T09:00:00Z","completedAt":null,"updatedAt":"2024-05-01T09:00:00Z"})",
    R"({"id":12,"projectId":1,"title":"Tag the release","body":"After the notes are in.","priority":"medium","status":"backlog","completed":false,"lockedBy":null,"commentCount":1,"tags":["release","git"],"blockerIds":[11],"isBlocked":true,"unresolvedBlockerCount":1,"createdAt":"2024-05-01T09:05:00Z","completedAt":null,"updatedAt":"2024-05-02T10:00:00Z"})",
};

// The sample processes, one running in project 2 and one stopped in project 1; their ids, 21 and
// 22, are the ones the per-process routes below compute as 21 plus the index.
constexpr const char* kProcesses[] = {
    R"({"id":21,"name":"dev server","kind":"command","command":"npm run dev","status":"running","projectId":2,"projectName":"website","pid":4242,"uptimeSeconds":3600})",
    R"({"id":22,"name":"shell","kind":"terminal","command":"bash","status":"stopped","projectId":1,"projectName":"tyvo","pid":null,"uptimeSeconds":null})",
};

// Any id other than 1 gets the second project's scope, so only ids 1 and 2 get matching scopes.
std::string project_scope(int id) {
    return id == 1 ? R"({"type":"project","projectId":1,"projectName":"tyvo","projectDisplayName":"Tyvo"})"
                   : R"({"type":"project","projectId":2,"projectName":"website","projectDisplayName":null})";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tyvo_fake_app <app-data-dir>\n";
        return 64;
    }
    // Blocked before the server thread starts, so only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Made absolute so the printed path and the appDataDir in the status data stay usable whatever
    // a later reader's working directory is.
    std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    tyvo::test::FakeAppOptions options;
    options.app_data_dir = dir;
    // Creates the directory if needed and writes the default discovery file into it, pointing at
    // this server's port.
    tyvo::test::FakeApp app(options);

    std::string status = app.status_data();
    // Patches the default status data to report two projects: the searched text "projectCount":0
    // is 16 characters long, so exactly it is replaced; the route then overrides the constructor's
    // GET /api/status.
    status.replace(status.find("\"projectCount\":0"), 16, "\"projectCount\":2");
    app.route("GET", "/api/status", ok(status));
    app.route("GET", "/api/projects",
              ok(std::string(R"({"scope":{"type":"all_projects"},"projects":[)") + kProjects[0] + "," + kProjects[1] +
                 R"(],"totalCount":2,"offset":0,"limit":50,"limitClamped":false,"hasMore":false})"));
    // One route per sample project; e.g. id 2 answers /api/projects/2 with id 2 and kProjects[1].
    for (int id : {1, 2})
        app.route("GET", "/api/projects/" + std::to_string(id),
                  ok("{\"id\":" + std::to_string(id) + ",\"project\":" + kProjects[id - 1] + "}"));
    app.route("GET", "/api/discovery",
              ok(R"({"agentTools":[{"id":1,"name":"Claude","command":"claude","toolType":"claude","enabled":true},{"id":2,"name":"Codex","command":"codex","toolType":"codex","enabled":false}]})"));
    app.route("GET", "/api/projects/1/todos",
              ok("{\"scope\":" + project_scope(1) + ",\"todos\":[" + kTodos[0] + "," + kTodos[1] +
                 R"(],"totalCount":2,"offset":0,"limit":50,"limitClamped":false,"hasMore":false})"));
    app.route("GET", "/api/projects/2/todos",
              ok("{\"scope\":" + project_scope(2) +
                 R"(,"todos":[],"totalCount":0,"offset":0,"limit":50,"limitClamped":false,"hasMore":false})"));

    app.route("GET", "/api/processes",
              ok(std::string(R"({"scope":{"type":"all_projects"},"processes":[)") + kProcesses[0] + "," +
                 kProcesses[1] + R"(],"totalCount":2,"offset":0,"limit":50,"limitClamped":false,"hasMore":false})"));
    // i 0 serves /api/processes/21 with projectId 2 and i 1 serves /api/processes/22 with
    // projectId 1, matching the projectId inside each kProcesses entry.
    for (int i : {0, 1})
        app.route("GET", "/api/processes/" + std::to_string(21 + i),
                  ok("{\"id\":" + std::to_string(21 + i) + ",\"projectId\":" + (i == 0 ? "2" : "1") +
                     ",\"process\":" + kProcesses[i] + "}"));

    // std::endl flushes, so a caller reading the pipe gets the directory before main blocks in
    // sigwait.
    std::cout << dir.string() << std::endl;

    int received = 0;
    // Returns once SIGINT or SIGTERM is pending; only the discovery file is removed, and the given
    // directory stays in place.
    sigwait(&signals, &received);
    std::filesystem::remove(app.discovery_file());
    return 0;
}
