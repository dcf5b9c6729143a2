// Cast and places laid over a model: a block per new entry, the attribute
// on each word token that starts a mention, then the links rebuilt.
#include <algorithm>

#include "text/annotation/layer.h"
#include "text/cast/cast.h"
#include "text/model/model.h"

namespace tolvo {
namespace {

struct CastMatcher {
    const CastEntry* entry;
    std::uint32_t span;
};

void add_blocks(TextModel& m, std::span<const CastEntry> entries, TextBlockKind kind) {
    for (const CastEntry& e : entries) {
        const bool present = std::any_of(m.blocks.begin(), m.blocks.end(), [&](const TextBlock& b) {
            return b.kind == kind && b.more().onym == e.id;
        });
        if (present) continue;
        const BlockIndex b = m.push_block(kind, 0);
        BlockExtra& extra = m.block_mut(b).more_mut();
        extra.rare_mut().title = e.name;
        extra.onym = e.id;
        extra.rare_mut().attrs = e.attrs;
    }
}

// The first entry whose matcher finds the first k words of the window, k
// from the matcher's span down to 1; a search stopped by a limit is a
// failure, never a silent miss.
std::expected<const CastEntry*, std::string> first_match(std::span<const CastMatcher> matchers,
                                                         std::span<const std::string_view> window) {
    std::string joined;
    for (const CastMatcher& m : matchers) {
        for (std::size_t k = std::min<std::size_t>(window.size(), m.span); k >= 1; --k) {
            joined.clear();
            for (std::size_t i = 0; i < k; ++i) {
                if (i) joined.push_back(' ');
                joined += window[i];
            }
            std::expected<std::optional<RegexMatch>, std::string> found = m.entry->matcher->try_search(joined);
            if (!found) return std::unexpected("cast pattern for " + m.entry->id + " needs more than the match limit");
            if (*found) return m.entry;
        }
    }
    return nullptr;
}

std::optional<std::string> tag_tokens(TextModel& m, std::span<const CastEntry> entries, TextBlockKind kind,
                                      std::string_view key, std::vector<CastMatcher>& matchers) {
    m.clear_derived();
    add_blocks(m, entries, kind);
    for (const CastEntry& e : entries)
        if (e.matcher) matchers.push_back(CastMatcher{&e, std::max<std::uint32_t>(1, e.span)});
    if (matchers.empty()) return std::nullopt;
    std::uint32_t longest = 1;
    for (const CastMatcher& mt : matchers) longest = std::max(longest, mt.span);
    const auto tokens = m.word_tokens();
    std::vector<std::string_view> window;
    for (std::size_t t = 0; t < tokens.size(); ++t) {
        const NodeId node = std::get<1>(tokens[t]);
        if (m.has_attribute(node, key)) continue;
        window.clear();
        for (std::size_t u = t; u < tokens.size() && window.size() < longest; ++u) {
            if (std::get<2>(tokens[u]) != std::get<2>(tokens[t])) break;
            window.push_back(std::get<0>(tokens[u]));
        }
        std::expected<const CastEntry*, std::string> hit = first_match(matchers, window);
        if (!hit) return std::move(hit.error());
        if (*hit) m.add_attribute(node, key, (*hit)->id);
    }
    return std::nullopt;
}

}  // namespace

bool TextModel::has_attribute(NodeId node, std::string_view key) const {
    const AttrList* attrs = nullptr;
    if (text_id::is_block(node)) {
        attrs = &block(static_cast<BlockIndex>(node)).more().rare().attrs;
    } else if (const auto it = node_props.find(node); it != node_props.end()) {
        attrs = &it->second;
    }
    return attrs && std::any_of(attrs->begin(), attrs->end(), [&](const auto& a) { return a.first == key; });
}

void TextModel::add_attribute(NodeId node, std::string_view key, std::string_view value) {
    if (has_attribute(node, key)) return;
    AttrList& attrs = !text_id::is_block(node) ? node_props[node] : block_mut(static_cast<BlockIndex>(node)).more_mut().rare_mut().attrs;
    attrs.emplace_back(std::string(key), std::string(value));
}

std::optional<std::string> TextModel::attach_cast(std::span<const CastEntry> entries) {
    std::vector<CastMatcher> matchers;
    if (std::optional<std::string> error = tag_tokens(*this, entries, TextBlockKind::Character, "prosopon", matchers))
        return error;
    std::vector<std::pair<const CastEntry*, std::string_view>> clusters;
    for (const CastEntry& e : entries) {
        for (const auto& [k, v] : e.attrs) {
            if (k != "cluster" && k != "chain") continue;
            clusters.emplace_back(&e, v);
            break;
        }
    }
    if (!clusters.empty() && sentence_state_) {
        for (const EntityMention& mention : annotation().entity_mentions) {
            if (!mention.eid || mention.tokens.empty()) continue;
            for (const auto& [e, value] : clusters) {
                if (value != *mention.eid) continue;
                add_attribute(mention.tokens.front(), "prosopon", e->id);
                break;
            }
        }
    }
    if (!matchers.empty()) {
        for (BlockIndex b = 0; b < blocks.size(); ++b) {
            if (blocks[b].kind != TextBlockKind::Dialogue || has_attribute(b, "prosopon")) continue;
            const std::optional<std::string>& title = blocks[b].more().rare().title;
            if (!title) continue;
            const std::string_view whole[] = {*title};
            std::expected<const CastEntry*, std::string> hit = first_match(matchers, whole);
            if (!hit) return std::move(hit.error());
            if (*hit) block_mut(b).more_mut().rare_mut().attrs.emplace_back("prosopon", (*hit)->id);
        }
    }
    relink_cast();
    return std::nullopt;
}

std::optional<std::string> TextModel::attach_places(std::span<const CastEntry> entries) {
    std::vector<CastMatcher> matchers;
    if (std::optional<std::string> error = tag_tokens(*this, entries, TextBlockKind::Place, "chora", matchers))
        return error;
    relink_places();
    return std::nullopt;
}

}  // namespace tolvo
