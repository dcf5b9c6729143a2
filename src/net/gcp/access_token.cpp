#include "net/gcp/access_token.h"

#include <cstdlib>
#include <vector>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/process/child_run.h"
#include "net/http/agent.h"
#include "core/text/white_space.h"
#include "net/http/secret.h"

namespace tolvo::gcp {

namespace {

// The bytes as UTF-8, each malformed sequence one U+FFFD, trimmed.
std::string lossy_trimmed(std::string_view bytes) {
    const DecodedSource decoded = decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Default);
    return std::string(trim_white_space(decoded.text));
}

}  // namespace

std::string gcloud_program() {
    const char* named = std::getenv("TOLVO_GCLOUD");
    return named != nullptr && *named != '\0' ? std::string(named) : std::string("gcloud");
}

std::expected<std::string, std::string> gcp_access_token(std::optional<std::string_view> account) {
    std::expected<std::optional<std::string>, std::string> from_environment = http::environment_secret("TOLVO_GCP_TOKEN");
    if (!from_environment) return std::unexpected(std::move(from_environment.error()));
    if (*from_environment) return std::move(**from_environment);
    std::vector<std::string> argv{gcloud_program(), "auth", "print-access-token"};
    if (account) {
        argv.emplace_back("--");
        argv.emplace_back(*account);
    }
    const ChildRunOptions options = http::client_program_options();
    const std::string program = argv.front();
    const ChildRun run = run_child_process(program, true, std::move(argv), {}, options);
    if (run.start_error != 0) return std::unexpected("running gcloud: " + system_error_text(run.start_error));
    if (std::optional<std::string> cut = child_cut_short(run, options))
        return std::unexpected(run.interrupted ? *cut : "gcloud auth print-access-token: " + *cut);
    if (run.wait_error != 0) return std::unexpected("running gcloud: " + system_error_text(run.wait_error));
    if (!run.succeeded()) return std::unexpected("gcloud auth print-access-token failed: " + http::client_program_errors(run));
    std::string token = lossy_trimmed(run.output);
    if (std::optional<std::string> refusal = http::secret_refusal("the token gcloud printed", token))
        return std::unexpected(std::move(*refusal));
    return token;
}

}  // namespace tolvo::gcp
