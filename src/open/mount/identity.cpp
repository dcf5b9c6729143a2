// What a mount says of its nodes outside the run: the identity of a source's
// node and the locator prefixes of its sources. Targets that name nothing on
// disk (connection strings among them) are shown with their secrets masked.
#include <sys/stat.h>

#include "core/target/display_target.h"
#include "core/text/white_space.h"
#include "core/url/link_target.h"
#include "exec/run/identities.h"
#include "open/mount/adapter.h"

namespace tolvo {

namespace {

std::optional<struct stat> stat_of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

bool is_scheme(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                             c == '-' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

// The target as an identity shows it: as written when it names a file or
// directory, else with its secrets masked.
std::string shown_target(const std::string& target) {
    return stat_of(target) ? target : display_target(target);
}

// The locator prefix of a source's target; none for a blank target.
std::optional<std::string> locator_prefix(const std::string& target) {
    const std::string trimmed(trim_white_space(target));
    if (trimmed.empty()) return std::nullopt;
    if (is_url(trimmed)) return display_target(absolutize_link_target(trimmed));
    std::string candidate = trimmed;
    if (const std::size_t colon = trimmed.find(':'); colon != std::string::npos) {
        const std::string after = trimmed.substr(colon + 1);
        if (is_scheme(std::string_view(trimmed).substr(0, colon)) && !after.starts_with("//") && stat_of(after))
            candidate = after;
    }
    const std::optional<struct stat> info = stat_of(candidate);
    if (!info) return display_target(trimmed);
    std::string prefix = absolutize_link_target(candidate);
    if (S_ISDIR(info->st_mode) && !prefix.ends_with('/')) prefix += '/';
    return prefix;
}

}  // namespace

NodeIdentity MountAdapter::mount_identity(const Routed& routed) const {
    const MountSource& source = sources_[routed.index];
    NodeIdentity identity;
    identity.source = shown_target(source.target);
    identity.path = node_path(adapter_of(routed), routed.inner);
    if (const std::optional<struct stat> info = stat_of(source.target); info && S_ISREG(info->st_mode)) {
        identity.instant = Instant{static_cast<std::int64_t>(info->st_mtim.tv_sec),
                                   static_cast<std::uint32_t>(info->st_mtim.tv_nsec), std::int16_t{0}};
        identity.instant_from = kInstantFromSource;
    }
    return identity;
}

NodeIdentity MountAdapter::node_identity(NodeId node) const {
    const std::optional<Routed> at = route(node);
    if (!at) return {};
    return merge_identities(adapter_of(*at).node_identity(at->inner), mount_identity(*at));
}

std::pair<std::vector<NodeIdentity>, std::uint32_t> MountAdapter::node_identities(NodeId node) const {
    const std::optional<Routed> at = route(node);
    if (!at) return {};
    auto [identities, elided] = adapter_of(*at).node_identities(at->inner);
    NodeIdentityList list = identity_list_with(NodeIdentityList{std::move(identities), elided}, mount_identity(*at));
    return {std::move(list.identities), list.elided};
}

std::vector<std::pair<std::string, NodeId>> MountAdapter::root_locators() const {
    std::vector<std::pair<std::string, NodeId>> out;
    for (std::size_t i = 0; i < sources_.size(); ++i) {
        if (std::optional<std::string> prefix = locator_prefix(sources_[i].target))
            out.emplace_back(std::move(*prefix), source_root(i));
        const Routed routed{i, NodeId(i + 1) << kMountTagShift, 0};
        for (auto& [text, id] : source_adapter(i).root_locators())
            if (std::optional<NodeId> tagged_id = tagged(routed, id)) out.emplace_back(std::move(text), *tagged_id);
    }
    return out;
}

}  // namespace tolvo
