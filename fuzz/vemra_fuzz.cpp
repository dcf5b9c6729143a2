// Vemra documents from any text, through parsing, canonicalising and the
// tree: every node is asked for its name, traits, properties, metadata,
// default value, links and locator. A text either opens or fails with an
// error that displays; dialektoi come from the standard library only.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string_view>
#include <vector>

#include "libs/vemra/adapter/adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvo;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto opened = vemra::open_vemra_text(text, "/nonexistent-fuzz/t.vmd");
    if (!opened) {
        (void)opened.error().display();
        return 0;
    }
    const vemra::VemraAdapter& a = *opened;
    constexpr std::string_view kProperties[] = {"ord", "sim", "onym", "text", "grammata", "lemma", "param",
                                                "value", "symbol", "target", "scheme", "genoses", "dialect",
                                                "hypograph"};
    constexpr std::string_view kKeys[] = {"form", "lang", "media", "sha256", "dialect", "keyword", "resolved",
                                          "long-desc", "short-desc", "dialect-version", "bracket-matching"};
    std::vector<NodeId> stack{a.root()};
    std::set<NodeId> reached;
    std::vector<NodeId> targets;
    while (!stack.empty()) {
        NodeId node = stack.back();
        stack.pop_back();
        reached.insert(node);
        (void)a.name(node);
        (void)a.traits(node);
        for (std::string_view p : kProperties) (void)a.property(node, p);
        for (std::string_view k : kKeys) (void)a.metadata(node, k);
        (void)a.default_value(node);
        for (const Link& link : a.links(node)) targets.push_back(link.node);
        (void)a.backlinks(node);
        (void)a.resolve(node, "target", std::nullopt);
        (void)a.resolve(node, "onym", "paragraph");
        (void)a.locator(node);
        for (NodeId child : a.children(node)) {
            if (a.parent(child) != node) __builtin_trap();
            stack.push_back(child);
        }
    }
    for (NodeId target : targets) {
        if (!reached.contains(target)) __builtin_trap();  // links lead to nodes of the tree
    }
    return 0;
}
