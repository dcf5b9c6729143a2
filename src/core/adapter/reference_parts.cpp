#include "core/adapter/reference_parts.h"

namespace tolvo {

ReferenceParts split_fragment(std::string_view reference) {
    const std::size_t hash = reference.find('#');
    if (hash == std::string_view::npos) return ReferenceParts{std::string(reference), std::nullopt};
    ReferenceParts parts{std::string(reference.substr(0, hash)), std::nullopt};
    if (hash + 1 < reference.size()) parts.fragment.emplace(reference.substr(hash + 1));
    return parts;
}

std::string join_fragment(const ReferenceParts& parts) {
    if (!parts.fragment) return parts.base;
    std::string joined = parts.base;
    joined += '#';
    joined += *parts.fragment;
    return joined;
}

}  // namespace tolvo
