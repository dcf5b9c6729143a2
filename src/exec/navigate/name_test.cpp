#include "exec/navigate/name_test.h"

#include "core/text/name_pattern.h"
#include "exec/run/identities.h"
#include "exec/run/provenance_scope.h"
#include "exec/navigate/step_results.h"

namespace tolvo {

namespace {

std::vector<NodeId> marks_named(const Capsa& capsa, const std::string& name) {
    std::vector<NodeId> out;
    for (const MarkEntry& mark : capsa.marks)
        if (mark.name && *mark.name == name) out.push_back(mark.node);
    return out;
}

}  // namespace

std::vector<NodeId> path_start_nodes(const Adapter& adapter, const PathAnchor& anchor, NodeId current,
                                     const Capsa& capsa, const StartOperandEvaluator& evaluate) {
    const auto& marks = capsa.marks;
    switch (anchor.kind) {
    case AnchorKind::Root:
        return {current};
    case AnchorKind::Caret:
        return {adapter.root()};
    case AnchorKind::MarkName:
        for (auto it = marks.rbegin(); it != marks.rend(); ++it)
            if (it->name && *it->name == anchor.name) return {it->node};
        return {};
    case AnchorKind::MarkNumber:
        if (anchor.number >= 1 && anchor.number <= marks.size()) return {marks[anchor.number - 1].node};
        return {};
    case AnchorKind::MarkNewest:
        if (marks.empty()) return {};
        return {marks.back().node};
    case AnchorKind::Capsa: {
        std::vector<NodeId> out;
        out.reserve(marks.size());
        for (const MarkEntry& mark : marks) out.push_back(mark.node);
        return out;
    }
    case AnchorKind::CapsaNamed:
        return marks_named(capsa, anchor.name);
    case AnchorKind::NodeId: {
        if (!anchor.node || !evaluate) return {};
        ValueList values = shield_provenance([&] { return evaluate(*anchor.node); });
        std::vector<NodeId> ids;
        for (const Value& value : values) collect_origin_ids(value, ids);
        dedupe_node_ids(ids);
        const NodeId root = adapter.root();
        std::vector<NodeId> kept;
        for (NodeId id : ids)
            if (id == root || adapter.contains(id)) kept.push_back(id);
        return kept;
    }
    }
    return {};
}

bool node_matches_name_test(const Adapter& adapter, NodeId node, const Matcher& test) {
    switch (test.kind) {
    case MatcherKind::Any:
    case MatcherKind::Dot:
        return true;
    case MatcherKind::Name:
        return adapter.has_name(node, test.text);
    case MatcherKind::Glob:
    case MatcherKind::Regex: {
        std::optional<std::string> name = adapter.name(node);
        return name && name_pattern_matches(test, *name);
    }
    }
    return false;
}

}  // namespace tolvo
