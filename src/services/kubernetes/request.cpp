#include "services/kubernetes/request.h"

#include <cstdlib>
#include <vector>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/process/child_run.h"
#include "formats/json/reply.h"
#include "net/http/agent.h"
#include "net/http/body_text.h"

namespace tolvo::kubernetes {

namespace {

KubernetesError failure(std::string text) { return KubernetesError{KubernetesError::Kind::Kubectl, std::move(text)}; }

}  // namespace

std::string KubernetesError::display() const {
    if (kind == Kind::BadTarget) return "kubernetes target: " + text + " (expected k8s: or k8s:CONTEXT)";
    return "kubectl: " + text;
}

std::string Kubectl::program_from_environment() {
    const char* value = std::getenv("TOLVO_KUBECTL");
    if (value != nullptr && is_utf8(value)) return value;
    return "kubectl";
}

std::expected<json::JsonValue, KubernetesError> Kubectl::get_raw(const std::string& path) const {
    std::vector<std::string> argv{program};
    // One word, so that a context name beginning with "-" cannot read as another option.
    if (context) argv.push_back("--context=" + *context);
    argv.insert(argv.end(), {"get", "--raw", path});
    const ChildRunOptions options = http::client_program_options();
    ChildRun run = run_child_process(program, true, std::move(argv), {}, options);
    if (run.start_error != 0) return std::unexpected(failure("running " + program + ": " + system_error_text(run.start_error)));
    if (std::optional<std::string> cut = child_cut_short(run, options))
        return std::unexpected(failure(run.interrupted ? *cut : "get --raw " + path + ": " + *cut));
    if (run.wait_error != 0) return std::unexpected(failure("running " + program + ": " + system_error_text(run.wait_error)));
    if (!run.succeeded()) {
        return std::unexpected(failure("get --raw " + path + ": " + http::client_program_errors(run)));
    }
    std::expected<std::string, std::string> text = http::body_text(std::move(run.output));
    if (!text) return std::unexpected(failure("decoding " + path + ": " + text.error()));
    std::expected<json::JsonValue, std::string> document = json::read_reply(*text);
    if (!document) return std::unexpected(failure("decoding " + path + ": " + document.error()));
    return std::move(*document);
}

}  // namespace tolvo::kubernetes
