#include "net/gcp/access_token.h"

#include <cstdlib>
#include <vector>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/process/run_program.h"
#include "core/text/white_space.h"

namespace tolvo::gcp {

namespace {

// The bytes as UTF-8, each malformed sequence one U+FFFD, trimmed.
std::string lossy_trimmed(std::string_view bytes) {
    const DecodedSource decoded = decode_with_encoding(bytes, utf8_encoding(), EncodingChoice::Default);
    return std::string(trim_white_space(decoded.text));
}

std::optional<std::string> token_from_environment() {
    const char* value = std::getenv("TOLVO_GCP_TOKEN");
    if (value == nullptr || !is_utf8(value)) return std::nullopt;
    const std::string_view trimmed = trim_white_space(value);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

}  // namespace

std::string gcloud_program() {
    const char* named = std::getenv("TOLVO_GCLOUD");
    return named != nullptr && *named != '\0' ? std::string(named) : std::string("gcloud");
}

std::expected<std::string, std::string> gcp_access_token(std::optional<std::string_view> account) {
    if (std::optional<std::string> token = token_from_environment()) return std::move(*token);
    std::vector<std::string> argv{gcloud_program(), "auth", "print-access-token"};
    if (account) {
        argv.emplace_back("--");
        argv.emplace_back(*account);
    }
    const std::expected<ProgramRun, int> run = run_program(std::move(argv));
    if (!run) return std::unexpected("running gcloud: " + system_error_text(run.error()));
    if (!run->succeeded()) return std::unexpected("gcloud auth print-access-token failed: " + lossy_trimmed(run->err));
    return lossy_trimmed(run->out);
}

}  // namespace tolvo::gcp
