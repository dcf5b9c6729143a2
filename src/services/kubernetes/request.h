// Requests to a Kubernetes API server, each one run of `kubectl get --raw PATH`: kubectl chooses
// the cluster, authenticates and prints the response body, which is read as one JSON document.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "formats/json/value_tree.h"

namespace tolvo::kubernetes {

struct KubernetesError {
    enum class Kind : std::uint8_t { Kubectl, BadTarget };
    Kind kind = Kind::Kubectl;
    std::string text;

    // "kubectl: " and the text, or "kubernetes target: ", the target and the expected forms.
    std::string display() const;
};

struct Kubectl {
    std::string program;                 // TOLVO_KUBECTL when set to valid UTF-8, else "kubectl"
    std::optional<std::string> context;  // passed as one word, "--context=CTX"

    // The program as the environment names it now.
    static std::string program_from_environment();

    // The decoded document at `path`, or why it could not be had.
    std::expected<json::JsonValue, KubernetesError> get_raw(const std::string& path) const;
};

}  // namespace tolvo::kubernetes
