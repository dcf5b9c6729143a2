#include "services/kubernetes/discovery.h"

#include <algorithm>

#include "formats/json/reply.h"
#include "net/aws/sign.h"

namespace tolvo::kubernetes {

namespace {

using json::JsonValue;

const std::string* text_at(const JsonValue& document, std::string_view pointer) {
    const JsonValue* value = json::at_pointer(document, pointer);
    return value != nullptr && value->kind == JsonValue::Kind::String ? &value->text : nullptr;
}

bool lists(const JsonValue& element) {
    const JsonValue* verbs = json::member(element, "verbs");
    if (verbs == nullptr || verbs->kind != JsonValue::Kind::Array) return false;
    return std::any_of(verbs->items.begin(), verbs->items.end(), [](const JsonValue& verb) {
        return verb.kind == JsonValue::Kind::String && verb.text == "list";
    });
}

// Letters, digits and "-._~" kept, every other byte as "%XX": a name is one path segment.
std::string segment(std::string_view name) { return aws::aws_uri_encode(name, false); }

// A name from the server as one segment, or why it cannot be one.
std::expected<std::string, std::string> name_segment(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return std::unexpected("\"" + std::string(name) + "\" cannot name a path segment");
    return segment(name);
}

}  // namespace

void read_resources(const JsonValue& document, std::vector<std::string>& seen, std::vector<ApiResource>& out) {
    const std::string* group_version = text_at(document, "/groupVersion");
    const std::string version_text = group_version != nullptr ? *group_version : "v1";
    const std::size_t slash = version_text.find('/');
    const std::string group = slash == std::string::npos ? std::string() : version_text.substr(0, slash);
    const std::string version = slash == std::string::npos ? version_text : version_text.substr(slash + 1);
    const JsonValue* resources = json::member(document, "resources");
    if (resources == nullptr || resources->kind != JsonValue::Kind::Array) return;
    for (const JsonValue& element : resources->items) {
        const std::string* name = text_at(element, "/name");
        if (name == nullptr || name->find('/') != std::string::npos || !lists(element)) continue;
        ApiResource resource;
        resource.resource = *name;
        if (const std::string* kind = text_at(element, "/kind")) resource.kind = *kind;
        const JsonValue* namespaced = json::member(element, "namespaced");
        resource.namespaced = namespaced != nullptr && namespaced->kind == JsonValue::Kind::Bool && namespaced->boolean;
        resource.group = group;
        resource.version = version;
        const bool clash = std::find(seen.begin(), seen.end(), *name) != seen.end();
        resource.key = clash ? *name + "." + group : *name;
        seen.push_back(*name);
        out.push_back(std::move(resource));
    }
}

std::expected<Discovery, KubernetesError> discover(const Kubectl& kubectl) {
    std::expected<JsonValue, KubernetesError> core = kubectl.get_raw("/api/v1");
    if (!core) return std::unexpected(std::move(core.error()));
    std::vector<JsonValue> documents;
    documents.push_back(std::move(*core));
    if (std::expected<JsonValue, KubernetesError> apis = kubectl.get_raw("/apis")) {
        const JsonValue* groups = json::member(*apis, "groups");
        if (groups != nullptr && groups->kind == JsonValue::Kind::Array) {
            for (const JsonValue& group : groups->items) {
                const std::string* preferred = text_at(group, "/preferredVersion/groupVersion");
                if (preferred == nullptr) continue;
                // A group version is "GROUP/VERSION"; each part goes as one path segment.
                const std::size_t slash = preferred->find('/');
                std::string path = "/apis/" + segment(preferred->substr(0, slash));
                if (slash != std::string::npos) path += "/" + segment(preferred->substr(slash + 1));
                if (std::expected<JsonValue, KubernetesError> document = kubectl.get_raw(path))
                    documents.push_back(std::move(*document));
            }
        }
    }
    Discovery discovery;
    std::vector<std::string> seen;
    for (const JsonValue& document : documents) read_resources(document, seen, discovery.resources);
    if (discovery.resources.empty())
        return std::unexpected(KubernetesError{KubernetesError::Kind::Kubectl, "discovery returned no listable resources"});
    std::stable_sort(discovery.resources.begin(), discovery.resources.end(),
                     [](const ApiResource& a, const ApiResource& b) { return a.key < b.key; });
    for (std::size_t index = 0; index < discovery.resources.size(); ++index)
        if (!discovery.resources[index].kind.empty()) discovery.kinds.try_emplace(discovery.resources[index].kind, index);
    return discovery;
}

std::expected<std::string, std::string> collection_path(const ApiResource& resource, const std::optional<std::string>& ns) {
    std::string path = resource.group.empty() ? "/api/" + segment(resource.version)
                                              : "/apis/" + segment(resource.group) + "/" + segment(resource.version);
    if (ns) {
        const std::expected<std::string, std::string> ns_segment = name_segment(*ns);
        if (!ns_segment) return std::unexpected("namespace " + ns_segment.error());
        path += "/namespaces/" + *ns_segment;
    }
    return path + "/" + segment(resource.resource);
}

std::expected<std::string, std::string> object_path(const ApiResource& resource, const std::optional<std::string>& ns,
                                                    const std::string& name) {
    std::expected<std::string, std::string> path = collection_path(resource, ns);
    if (!path) return path;
    const std::expected<std::string, std::string> name_part = name_segment(name);
    if (!name_part) return std::unexpected(resource.resource + " " + name_part.error());
    return *path + "/" + *name_part;
}

}  // namespace tolvo::kubernetes
