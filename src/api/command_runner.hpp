#pragma once
// The one path every command handler takes: connect, make its request, send it once,
// decode the reply, release the client, then print exactly one thing (the success output
// on standard output, or the error on standard error) and return the exit status.
//
//   const CommandIo io{out, err, dir, json, "projects get"};
//   return run_api_command<ApiProjectGetResponse>(io, {"GET", fmt::format("projects/{}", id)},
//       read_api_project_get_response, [&](const ApiProjectGetResponse& reply) {
//           print_success(io, project_detail_text(reply.project),
//                         [&](json::Writer& w) { write_api_project_json(reply.project, w); });
//       });
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/api_client.hpp"
#include "api/http_client.hpp"
#include "api/reply.hpp"
#include "api/request.hpp"
#include "base/errors.hpp"
#include "base/stream.hpp"
#include "json/record.hpp"
#include "json/success_output.hpp"

namespace tyvo::api {

// The common arguments of one handler call and the name that labels its output and errors.
struct CommandIo {
    OutputStream& out;
    OutputStream& err;
    const std::optional<std::string>& app_data_dir_override;
    bool json = false;
    std::string_view command;
};

// What the dispatcher lends a handler for one call: the two streams, the app data
// directory override and the sub-command's JSON flag.
struct CommandContext {
    OutputStream& out;
    OutputStream& err;
    const std::optional<std::string>& app_data_dir_override;
    bool json = false;

    // The same, labelled with the name of the command that runs.
    CommandIo io(std::string_view command) const { return {out, err, app_data_dir_override, json, command}; }
};

// One request of a command.
struct ApiCall {
    std::string_view method;
    std::string route;               // below the API base, query already appended
    std::optional<std::string> body = std::nullopt;  // compact JSON; adds the JSON content type
    // Adjusts the prepared request (e.g. a time limit of its own).
    http::Request (*prepare)(http::Request) = nullptr;
    // A command's own reading of a transport failure; none falls back to map_transport_error.
    std::optional<CliError> (*on_failure)(const http::Failure&) = nullptr;
};

// Request ID, request, body, one send and the decoded `data`, on a connected client.
template <class T, class ReadData>
std::expected<json::Decoded<T>, CliError> call_api(const ApiClient& client, ApiCall call, ReadData&& read_data) {
    const std::string request_id = new_request_id();
    auto request = build_request(client, call.method, call.route, request_id);
    if (!request) return std::unexpected(std::move(request.error()));
    if (call.body) attach_json_body(*request, std::move(*call.body));  // a body may be large: moved, not copied
    if (call.prepare) *request = call.prepare(std::move(*request));
    auto response = client.http_client->send(*request);
    if (!response) {
        if (call.on_failure)
            if (auto own = call.on_failure(response.error())) return std::unexpected(std::move(*own));
        return std::unexpected(map_transport_error(client.discovery_file, response.error()));
    }
    return decode_response<T>(std::move(*response), request_id, std::forward<ReadData>(read_data));
}

// Connects, runs `step(const ApiClient&)`, and drops the client (joining its worker)
// before the result is handed back, so nothing is printed while it is alive.
template <class Step>
auto with_connected_app(const std::optional<std::string>& app_data_dir_override, Step&& step)
    -> decltype(step(std::declval<const ApiClient&>())) {
    auto client = connect_app(app_data_dir_override);
    if (!client) return std::unexpected(std::move(client.error()));
    return step(std::as_const(*client));
}

// Connect, call, release: the reply's `data` or the first error.
template <class T, class ReadData>
std::expected<json::Decoded<T>, CliError> fetch(const std::optional<std::string>& app_data_dir_override, ApiCall call,
                                                ReadData&& read_data) {
    return with_connected_app(app_data_dir_override, [&](const ApiClient& client) {
        return call_api<T>(client, std::move(call), read_data);
    });
}

// The success output under the command's name: `text` in text mode (a ready text, or a
// renderer `void(OutputBuffer&)` for output that may be large), else the envelope whose
// `data` `write_data(json::Writer&)` writes.
template <class Text, class WriteData>
void print_success(const CommandIo& io, Text&& text, WriteData&& write_data) {
    write_success_output(io.out, io.json, io.command, std::forward<Text>(text), std::forward<WriteData>(write_data));
}

// The error under the command's name; returns its exit status.
inline int print_failure(const CommandIo& io, CliError error) {
    return report_cli_error(io.err, io.json, io.command, std::move(error));
}

// Ends a handler: on an error prints it and returns its status; otherwise `print(record)`,
// given the decoded record as `const T&` (the reply stays alive meanwhile), prints the
// success output and the status is 0.
template <class T, class Print>
int finish_command(const CommandIo& io, std::expected<T, CliError> reply, Print&& print) {
    if (!reply) return print_failure(io, std::move(reply.error()));
    print(json::record_of(*reply));
    return 0;
}

// The whole handler for a command whose request needs nothing but the call itself.
template <class T, class ReadData, class Print>
int run_api_command(const CommandIo& io, ApiCall call, ReadData&& read_data, Print&& print) {
    return finish_command(io, fetch<T>(io.app_data_dir_override, std::move(call), std::forward<ReadData>(read_data)),
                          std::forward<Print>(print));
}

}  // namespace tyvo::api
