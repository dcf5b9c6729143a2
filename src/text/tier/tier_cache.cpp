#include "text/tier/tier_cache.h"

#include "core/translit/translit.h"
#include "text/tier/sentence_spans.h"
#include "text/tier/tier_ids.h"
#include "unicode/case.h"

namespace tolvo {

Tier build_tier(const TierSource& source) {
    SentenceSpans spans;
    if (source.given) {
        spans = *source.given;
    } else if (source.titled) {
        spans.push_back(title_span(source.text));
    } else {
        spans = sentence_spans(source.text, source.bonds);
    }
    return tokenize_words(source.text, std::move(spans));
}

std::shared_ptr<const Tier> TierCache::get(std::uint64_t block, const std::function<Tier()>& build) {
    if (auto held = find(block)) return held;
    auto made = std::make_shared<const Tier>(build());
    ++built_;
    tiers_[block] = made;
    return made;
}

std::shared_ptr<const Tier> TierCache::find(std::uint64_t block) const {
    const auto found = tiers_.find(block);
    return found == tiers_.end() ? nullptr : found->second;
}

std::string token_index_key(std::string_view form, std::optional<std::string_view> modernize_scheme) {
    if (modernize_scheme) {
        if (auto modern = modernize_spelling(form, *modernize_scheme)) return lower_text(*modern);
    }
    return lower_text(form);
}

void TokenIndex::add(std::string_view form, std::uint64_t node, std::optional<std::string_view> modernize_scheme) {
    index_[token_index_key(form, modernize_scheme)].push_back(node);
}

void TokenIndex::add_tier(std::uint64_t block, std::string_view text, const Tier& tier,
                          std::optional<std::string_view> modernize_scheme) {
    for (std::size_t t = 0; t < tier.tokens.size(); ++t) {
        const TierToken& token = tier.tokens[t];
        add(text.substr(token.start, token.end - token.start), tier_token_id(block, static_cast<std::uint32_t>(t)),
            modernize_scheme);
    }
}

const std::vector<std::uint64_t>* TokenIndex::find(std::string_view key) const {
    const auto found = index_.find(std::string(key));
    return found == index_.end() ? nullptr : &found->second;
}

}  // namespace tolvo
