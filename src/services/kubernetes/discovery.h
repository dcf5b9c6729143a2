// The listable resources of a cluster, as its API discovery offers them, and the paths that
// list and read their objects.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "services/kubernetes/request.h"

namespace tolvo::kubernetes {

struct ApiResource {
    std::string resource;  // the plural name: pods, deployments
    std::string kind;      // Pod; empty when the API gave none
    std::string group;     // apps; empty for the core group
    std::string version;   // v1
    std::string key;       // the node name: the plural, or "plural.group" after a clash
    bool namespaced = false;
};

struct Discovery {
    std::vector<ApiResource> resources;                    // sorted by key, bytewise, stably
    std::unordered_map<std::string, std::size_t> kinds;    // each kind to the first resource by key
};

// /api/v1 (its failure fails discovery), then /apis and each group's preferred version (their
// failures leave those resources out).
std::expected<Discovery, KubernetesError> discover(const Kubectl& kubectl);

// The resources one API document offers: names without "/" whose verbs hold "list".
void read_resources(const json::JsonValue& document, std::vector<std::string>& seen,
                    std::vector<ApiResource>& out);

// "/api/V/RESOURCE", "/apis/G/V/namespaces/NS/RESOURCE" and so on, each name one percent-encoded
// path segment. A namespace or object name that is empty, "." or ".." (which the path would fold
// into another resource's) is refused: "\"..\" cannot name a path segment".
std::expected<std::string, std::string> collection_path(const ApiResource& resource, const std::optional<std::string>& ns);
std::expected<std::string, std::string> object_path(const ApiResource& resource, const std::optional<std::string>& ns,
                                                    const std::string& name);

}  // namespace tolvo::kubernetes
