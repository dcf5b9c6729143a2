#include "core/adapter/parent_locator.h"

#include <vector>

namespace tolvo {

std::string parent_chain_locator(const Adapter& adapter, NodeId node) {
    std::vector<std::string> names;
    for (std::optional<NodeId> at = node; at; at = adapter.parent(*at))
        if (std::optional<std::string> name = adapter.name(*at)) names.push_back(std::move(*name));
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) out += "/" + *it;
    return out.empty() ? "/" : out;
}

}  // namespace tolvo
