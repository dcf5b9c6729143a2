// The tiers of a model's blocks: built the first time anything asks for a
// block's sentences or tokens, then shared. Building takes the cache only
// for the lookup and the insertion, so building one tier may ask for others.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/tier/tier.h"

namespace tolvo {
namespace plexadon {
class BondSet;
}

// What a block's tier is made from: its tier text (a title, or the block's
// text), the sentences given for it, whether it is a titled block, and the
// bonds sentences are split with (none: the Unicode rules alone).
struct TierSource {
    std::string_view text;
    const SentenceSpans* given = nullptr;
    bool titled = false;
    const plexadon::BondSet* bonds = nullptr;
};

Tier build_tier(const TierSource& source);

class TierCache {
public:
    // The tier of the block, made by `build` when the cache has none.
    std::shared_ptr<const Tier> get(std::uint64_t block, const std::function<Tier()>& build);
    // The tier when it was built already.
    std::shared_ptr<const Tier> find(std::uint64_t block) const;
    void clear() { tiers_.clear(); }
    std::size_t size() const { return tiers_.size(); }
    // How many tiers were built since the cache was made, for tests of laziness.
    std::size_t built() const { return built_; }

private:
    std::unordered_map<std::uint64_t, std::shared_ptr<const Tier>> tiers_;
    std::size_t built_ = 0;
};

// The index from folded token forms (a model's "lower" of each token) to the
// token node ids with that form, in reading order.
class TokenIndex {
public:
    void add(std::string key, std::uint64_t node) { index_[std::move(key)].push_back(node); }
    const std::vector<std::uint64_t>* find(std::string_view key) const;
    std::size_t size() const { return index_.size(); }

private:
    std::unordered_map<std::string, std::vector<std::uint64_t>> index_;
};

}  // namespace tolvo
