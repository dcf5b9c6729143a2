#include "text/tier/tier_cache.h"

#include "text/tier/sentence_spans.h"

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

const std::vector<std::uint64_t>* TokenIndex::find(std::string_view key) const {
    const auto found = index_.find(std::string(key));
    return found == index_.end() ? nullptr : &found->second;
}

}  // namespace tolvo
