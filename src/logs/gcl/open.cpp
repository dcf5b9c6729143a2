#include "core/io/read_file.h"
#include "core/process/child_run.h"
#include "core/time/clock.h"
#include "formats/json/reply.h"
#include "logs/gcl/gcl.h"
#include "logs/service.h"
#include "net/gcp/access_token.h"
#include "net/http/agent.h"

namespace tolvo::gcplogs {

namespace {

GclError gcloud_failure(std::string text) { return {GclError::Kind::Gcloud, std::move(text)}; }

}  // namespace

std::expected<logs::LogTreeAdapter, GclError> open_gcl(std::string_view target) {
    const std::optional<FixedTime> pinned = fixed_now();
    std::expected<GclQuery, GclError> query =
        read_gcl_target(target, pinned ? std::optional(pinned->first) : std::nullopt);
    if (!query) return std::unexpected(std::move(query.error()));
    const std::string program = gcp::gcloud_program();
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), query->arguments.begin(), query->arguments.end());
    const ChildRunOptions options = http::client_program_options();
    const ChildRun run = run_child_process(program, true, std::move(argv), {}, options);
    if (run.start_error != 0)
        return std::unexpected(gcloud_failure("running " + program + ": " + system_error_text(run.start_error)));
    if (std::optional<std::string> cut = child_cut_short(run, options))
        return std::unexpected(gcloud_failure(run.interrupted ? *cut : "running " + program + ": " + *cut));
    if (run.wait_error != 0)
        return std::unexpected(gcloud_failure("running " + program + ": " + system_error_text(run.wait_error)));
    if (!run.succeeded()) return std::unexpected(gcloud_failure(http::client_program_errors(run)));
    const std::string output = logs::program_text(run.output);
    std::expected<json::JsonValue, std::string> parsed = json::read_reply(output);
    if (parsed && parsed->kind != json::JsonValue::Kind::Array) parsed = std::unexpected(std::string("not a JSON array"));
    if (!parsed) return std::unexpected(gcloud_failure("parsing gcloud output: " + parsed.error()));
    std::vector<logs::LogTable> tables(1);
    tables[0].entries = gcl_entries(*parsed, query->project, query->newest_first);
    return logs::LogTreeAdapter(std::move(tables), true);
}

}  // namespace tolvo::gcplogs
