#include "exec/run/document_reference.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/text/char_class.h"
#include "core/encoding/decoders.h"
#include "core/url/link_target.h"
#include "exec/run/frame.h"
#include "exec/run/node_positions.h"

namespace tolvo {

namespace {

// The last character of a non-empty text, as its bytes.
std::string_view last_character(std::string_view text) {
    std::size_t start = text.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    return text.substr(start);
}

// A prefix is continued by the names below its node when it ends in a separator: a character
// that is neither a letter nor a digit.
bool ends_in_separator(std::string_view prefix) {
    if (prefix.empty()) return false;
    std::string_view last = last_character(prefix);
    std::size_t i = 0;
    return !is_unicode_alphanumeric(encoding_detail::next_code_point(last, i));
}

// The node and its ancestors, nearest first; only the node when the chain has a cycle.
std::vector<NodeId> node_and_ancestors(const Adapter& adapter, NodeId node) {
    std::vector<NodeId> up{node};
    if (std::optional<std::vector<NodeId>> chain = parent_chain(adapter, node))
        up.insert(up.end(), chain->begin(), chain->end());
    return up;
}

NodeId document_root(const Adapter& adapter, NodeId referring) {
    for (NodeId node : node_and_ancestors(adapter, referring)) {
        const std::optional<std::string> path = adapter.node_identity(node).path;
        if (!path || path->empty() || *path == "/") return node;
    }
    return node_and_ancestors(adapter, referring).back();
}

std::optional<std::string> base_locator(const Adapter& adapter, NodeId root) {
    const std::vector<std::pair<std::string, NodeId>> locators = adapter.root_locators();
    std::vector<std::string> names;  // nearest first
    for (NodeId node : node_and_ancestors(adapter, root)) {
        for (const auto& [prefix, at] : locators) {
            if (at != node) continue;
            if (node == root || !ends_in_separator(prefix)) return prefix;
            const std::string_view separator = last_character(prefix);
            std::string base = prefix;
            for (auto it = names.rbegin(); it != names.rend(); ++it) {
                if (it != names.rbegin()) base += separator;
                base += *it;
            }
            return base;
        }
        if (std::optional<std::string> name = adapter.name(node)) names.push_back(std::move(*name));
    }
    std::optional<std::string> source = adapter.node_identity(root).source;
    if (!source) return std::nullopt;
    return normalize_link_target(*source);
}

// The pieces of `rest` between occurrences of `separator`, empty pieces skipped.
std::vector<std::string_view> split_pieces(std::string_view rest, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t at = 0;
    while (at <= rest.size()) {
        std::size_t next = rest.find(separator, at);
        if (next == std::string_view::npos) next = rest.size();
        if (next > at) pieces.push_back(rest.substr(at, next - at));
        at = next + separator.size();
    }
    return pieces;
}

std::optional<NodeId> walk_below_container(const Adapter& adapter,
                                           const std::vector<std::pair<std::string, NodeId>>& locators,
                                           std::string_view resolved) {
    const std::pair<std::string, NodeId>* chosen = nullptr;
    std::string chosen_prefix;
    for (const auto& locator : locators) {
        if (!ends_in_separator(locator.first)) continue;
        std::string normal = normalize_link_target(locator.first);
        if (!resolved.starts_with(normal) || (chosen && normal.size() <= chosen_prefix.size())) continue;
        chosen = &locator;
        chosen_prefix = std::move(normal);
    }
    if (!chosen || chosen_prefix.empty()) return std::nullopt;
    NodeId node = chosen->second;
    for (std::string_view piece : split_pieces(resolved.substr(chosen_prefix.size()), last_character(chosen_prefix))) {
        std::vector<NodeId> named = adapter.children_named(node, piece);
        if (named.empty()) return std::nullopt;
        node = named.front();
    }
    return node;
}

std::optional<NodeId> find_located(const Adapter& adapter, const std::string& resolved) {
    if (std::optional<NodeId> bound = lookup_locator_binding(resolved)) return bound;
    if (std::optional<NodeId> located = adapter.node_at_locator(resolved)) return located;
    const std::vector<std::pair<std::string, NodeId>> locators = adapter.root_locators();
    for (const auto& [prefix, node] : locators)
        if (normalize_link_target(prefix) == resolved) return node;
    return walk_below_container(adapter, locators, resolved);
}

// A name an inner path may hold: no query markup, no wildcard, no step of its own.
bool literal_child_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || std::string_view("*?[](){}<>=!\\:|@$%&#,;\"'`~^+").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// The inner path's child names, or none when it is anything but literal names within the limits.
std::optional<std::vector<std::string_view>> inner_names(std::string_view inner) {
    if (inner.size() > kInnerPathBytes) return std::nullopt;
    std::vector<std::string_view> names;
    std::size_t at = 1;  // past the leading "/"
    while (true) {
        std::size_t next = inner.find('/', at);
        if (next == std::string_view::npos) next = inner.size();
        const std::string_view name = inner.substr(at, next - at);
        if (!literal_child_name(name) || names.size() == kInnerPathNames) return std::nullopt;
        names.push_back(name);
        if (next == inner.size()) return names;
        at = next + 1;
    }
}

// The first node the names reach as child steps from `start`.
std::optional<NodeId> follow_child_names(const Adapter& adapter, NodeId start,
                                         const std::vector<std::string_view>& names) {
    std::vector<NodeId> frontier{start};
    for (std::string_view name : names) {
        std::vector<NodeId> next;
        for (NodeId node : frontier)
            for (NodeId child : adapter.children_named(node, name))
                if (std::find(next.begin(), next.end(), child) == next.end()) next.push_back(child);
        if (next.empty()) return std::nullopt;
        frontier = std::move(next);
    }
    return frontier.front();
}

}  // namespace

DocumentReference resolve_document_reference(const Adapter& adapter, std::string_view reference, NodeId referring) {
    const std::size_t bang = reference.find("!/");
    const std::string_view document = reference.substr(0, bang);
    const std::optional<std::string_view> inner =
        bang == std::string_view::npos ? std::nullopt : std::optional(reference.substr(bang + 1));

    const std::optional<std::string> base = base_locator(adapter, document_root(adapter, referring));
    std::string resolved = resolve_link_target(document, base);
    const bool reportable = base.has_value() || is_url(document);

    std::optional<NodeId> found = find_located(adapter, resolved);
    if (!found) {
        if (!reportable) return std::monostate{};
        return resolved;
    }
    if (!inner) return *found;
    if (std::optional<std::vector<std::string_view>> names = inner_names(*inner))
        if (std::optional<NodeId> reached = follow_child_names(adapter, *found, *names)) return *reached;
    resolved += '!';
    resolved += *inner;
    return resolved;
}

}  // namespace tolvo
