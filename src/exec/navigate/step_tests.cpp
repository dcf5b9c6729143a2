#include "exec/navigate/step_tests.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "core/interrupt/interrupt.h"
#include "core/value/hash_keys.h"
#include "exec/navigate/name_test.h"
#include "exec/run/frame.h"

namespace tolvo {

namespace {

// Whether the node has any trait, asked only of a `*` or `!*` alternative.
class AnyTrait {
public:
    AnyTrait(const Adapter& adapter, NodeId node) : adapter_(adapter), node_(node) {}
    bool operator()() {
        if (known_ < 0) known_ = adapter_.traits(node_).empty() ? 0 : 1;
        return known_ == 1;
    }

private:
    const Adapter& adapter_;
    NodeId node_;
    int known_ = -1;  // not asked yet
};

bool clause_alternative_holds(const Adapter& adapter, NodeId node, std::string_view alt, AnyTrait& has_traits) {
    if (alt == "*") return has_traits();
    if (alt == "!*") return !has_traits();
    if (!alt.empty() && alt.front() == '!') return !adapter.has_trait(node, alt.substr(1));
    return adapter.has_trait(node, alt);
}

bool leaf_test_passes(const Adapter& adapter, NodeId node, const Step& step) {
    return !step.leaf || adapter.children(node).empty();
}

// Pre-order walk below `start` that keeps the chain of open ancestors, so that only a node that
// lies below itself counts as a cycle. `visit` gets (node, depth); the walk stops on a cycle, and
// when the run is interrupted.
template <class Visit>
bool walk_below(const Adapter& adapter, NodeId start, const std::vector<std::string>* reads, Visit&& visit) {
    struct Pending {
        NodeId node;
        std::uint64_t depth;
    };
    std::vector<Pending> stack;
    std::vector<NodeId> chain{start};
    // The open ancestors are looked up in the chain itself where it is shallow; only entries
    // deeper than that are kept in a set too, so the walk of an ordinary tree hashes nothing.
    constexpr std::size_t kScanned = 16;
    std::unordered_set<NodeId, KeyedU64Hash> deep;
    auto is_open = [&](NodeId node) {
        const auto scanned_end = chain.begin() + static_cast<std::ptrdiff_t>(std::min(chain.size(), kScanned));
        return std::find(chain.begin(), scanned_end, node) != scanned_end || deep.contains(node);
    };
    auto push_children = [&](NodeId parent, std::uint64_t depth) {
        std::vector<NodeId> kids = adapter.children(parent);
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, depth});
    };
    adapter.prefetch_subtree(start, reads);
    push_children(start, 1);
    InterruptTicker ticker;
    while (!stack.empty()) {
        if (ticker.tick() && run_interrupted()) return false;
        Pending top = stack.back();
        stack.pop_back();
        while (chain.size() > top.depth) {
            if (chain.size() > kScanned) deep.erase(chain.back());
            chain.pop_back();
        }
        if (is_open(top.node)) {
            record_run_error(tree_cycle_message(top.node));
            return false;
        }
        visit(top.node, top.depth);
        if (chain.size() >= kScanned) deep.insert(top.node);
        chain.push_back(top.node);
        push_children(top.node, top.depth + 1);
    }
    return true;
}

}  // namespace

bool node_matches_traits(const Adapter& adapter, NodeId node, const NormalForm& clauses) {
    if (clauses.empty()) return true;
    AnyTrait has_traits(adapter, node);
    for (const std::vector<std::string>& clause : clauses) {
        bool holds = false;
        for (const std::string& alt : clause) {
            if (clause_alternative_holds(adapter, node, alt, has_traits)) {
                holds = true;
                break;
            }
        }
        if (!holds) return false;
    }
    return true;
}

bool candidate_matches_step_test(const Adapter& adapter, NodeId node, const Step& step) {
    return node_matches_traits(adapter, node, step.traits) && leaf_test_passes(adapter, node, step);
}

bool node_matches_step_test(const Adapter& adapter, NodeId node, const Step& step) {
    return node_matches_name_test(adapter, node, step.matcher) && candidate_matches_step_test(adapter, node, step);
}

bool collect_matching_descendants(const Adapter& adapter, NodeId start, const Step& step,
                                  std::vector<DepthPair>& out, const std::vector<std::string>* reads) {
    return walk_below(adapter, start, reads, [&](NodeId node, std::uint64_t depth) {
        if (node_matches_step_test(adapter, node, step)) out.push_back({node, depth});
    });
}

void collect_subtree_nodes(const Adapter& adapter, NodeId start, std::vector<NodeId>& out) {
    out.push_back(start);
    walk_below(adapter, start, nullptr, [&](NodeId node, std::uint64_t) { out.push_back(node); });
}

}  // namespace tolvo
