#include "exec/run/provenance_text.h"

#include <algorithm>
#include <vector>

#include "core/time/instant.h"

namespace tolvo {

std::optional<std::string> identity_text(const NodeIdentity& identity) {
    if (!identity.source && !identity.instant && !identity.node) return std::nullopt;
    std::string text = "?";
    if (identity.source) text += *identity.source;
    if (identity.instant) {
        text += '@';
        text += format_instant(identity.instant->secs, 0, identity.instant->offset);
    }
    if (identity.node) {
        text += '#';
        text += *identity.node;
    }
    return text;
}

std::optional<std::string> provenance_suffix_text(std::span<const NodeIdentity> identities,
                                                  std::uint32_t elided) {
    std::vector<std::string> kept;
    for (const NodeIdentity& identity : identities) {
        std::optional<std::string> text = identity_text(identity);
        if (!text) continue;
        // A source that itself begins with "?" loses those marks too: the text has one lead.
        const std::size_t lead = text->find_first_not_of('?');
        std::string body = lead == std::string::npos ? std::string() : text->substr(lead);
        if (std::find(kept.begin(), kept.end(), body) == kept.end()) kept.push_back(std::move(body));
    }
    if (kept.empty()) return std::nullopt;
    std::string out = "?";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += ';';
        out += kept[i];
    }
    if (elided != 0) {
        out += ";+";
        out += std::to_string(elided);
    }
    return out;
}

}  // namespace tolvo
