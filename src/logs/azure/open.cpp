#include <cstdlib>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/process/child_run.h"
#include "core/time/clock.h"
#include "logs/azure/azure.h"
#include "logs/service.h"
#include "net/http/agent.h"
#include "net/http/secret.h"
#include "formats/json/reply.h"

namespace tolvo::azlogs {

namespace {

AzlError monitor_failure(std::string text) { return {AzlError::Kind::Monitor, std::move(text)}; }

std::expected<std::string, AzlError> bearer_token() {
    std::expected<std::optional<std::string>, std::string> from_environment = http::environment_secret("AZURE_LOG_TOKEN");
    if (!from_environment) return std::unexpected(monitor_failure(std::move(from_environment.error())));
    if (*from_environment) return std::move(**from_environment);
    const char* named = std::getenv("TOLVO_AZ");
    const std::string program = named != nullptr && is_utf8(named) ? std::string(named) : std::string("az");
    const ChildRunOptions options = http::client_program_options();
    const ChildRun run = run_child_process(
        program, true,
        {program, "account", "get-access-token", "--resource", std::string(kQueryService), "--query", "accessToken", "-o", "tsv"},
        {}, options);
    if (std::optional<std::string> cut = child_cut_short(run, options))
        return std::unexpected(monitor_failure(run.interrupted ? *cut : "az account get-access-token: " + *cut));
    const int error = run.start_error != 0 ? run.start_error : run.wait_error;
    if (error != 0)
        return std::unexpected(monitor_failure("no token: $AZURE_LOG_TOKEN unset and running " + program +
                                               " failed: " + system_error_text(error)));
    if (!run.succeeded()) return std::unexpected(monitor_failure("az account get-access-token: " + http::client_program_errors(run)));
    std::string token = logs::program_text(run.output);
    if (std::optional<std::string> refusal = http::secret_refusal("the token " + program + " printed", token))
        return std::unexpected(monitor_failure(std::move(*refusal)));
    return token;
}

}  // namespace

std::expected<logs::LogTreeAdapter, AzlError> open_azl(std::string_view target) {
    const std::optional<FixedTime> pinned = fixed_now();
    std::expected<AzlQuery, AzlError> query = read_azl_target(target, pinned ? std::optional(pinned->first) : std::nullopt);
    if (!query) return std::unexpected(std::move(query.error()));
    std::expected<std::string, AzlError> token = bearer_token();
    if (!token) return std::unexpected(std::move(token.error()));
    std::vector<logs::LogTable> tables;
    for (std::size_t i = 0; i < query->tables.size(); ++i) {
        json::JsonValue body = json::JsonValue::object();
        body.members.emplace_back("query", json::JsonValue::of_text(query->texts[i]));
        http::HttpRequest request;
        request.method = "POST";
        request.url = query->url;
        request.headers = {{"Authorization", "Bearer " + *token}, {"Content-Type", "application/json"}};
        request.body = json::compact_json(body);
        std::expected<json::JsonValue, std::string> reply = logs::read_json_reply(http::http_agent().send(request));
        if (!reply) return std::unexpected(monitor_failure(query->tables[i] + ": " + reply.error()));
        tables.push_back({query->tables[i], azl_rows(*reply, query->tables[i], query->workspace)});
    }
    return logs::LogTreeAdapter(std::move(tables), false);
}

}  // namespace tolvo::azlogs
