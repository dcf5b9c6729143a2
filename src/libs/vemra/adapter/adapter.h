// A vemra document as a tree: its blocks, verse, inline spans and
// references flattened at opening into one arena of nodes, with every name,
// text and reference the operations answer already computed. After opening
// the adapter never changes and reads no file; it keeps neither the
// document nor its dialektos.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/adapter/adapter.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

enum class VemraNodeKind : std::uint8_t {
    Root,
    Para,
    Paragraph,
    Stichoi,
    Strophe,
    Stichos,
    Endo,
    Mono,
    Deixis,
    Diaphane,
    Verbatim,
    Englossis,
    Enmedia,
    Anaphor,
    Axioma,
    AxiomaRef,
    Anchor,
    Milestone,
    Lemma,
    Hypograph,
};

struct VemraReference {
    bool resolved = false;
    NodeId target = 0;  // when resolved
    std::string target_text;
    std::string label;
    bool expects_target = false;  // unresolved, it dangles
};

// What a node keeps of the sim its symbol names; without such a sim it has
// no texts, no form and a bracket matching of 2.
struct SimSummary {
    std::string symbol;
    std::string name;  // the sim's name, or its symbol where the dialektos has no such sim
    std::optional<std::string> short_description;
    std::optional<std::string> long_description;
    std::optional<std::string> parameter;  // of a monosim
    std::optional<std::string> form;       // "endo", "para", "stichoi" or "mono"
    bool autonym = false;
    std::uint8_t bracket_matching = 2;
};

// What few nodes carry, kept apart so that the many nodes that carry none
// of it (the cells and paragraphs of a table) stay small.
struct VemraNodeDetails {
    std::optional<std::uint64_t> taxis;  // a written taxis
    std::optional<VemraReference> reference;
    std::vector<std::string> genoses;
    std::optional<std::string> onym;
    std::optional<std::string> lemma;
    std::optional<std::string> hypograph;
    std::optional<std::string> param;
    std::optional<std::string> scheme;
    std::optional<std::string> value;
};

// The most nodes one document's tree may have: its ids fit 32 bits, and at
// about a hundred bytes a node the tree stays under two gigabytes.
inline constexpr std::size_t kMaxVemraNodes = std::size_t{1} << 24;

// A node's text as its tree keeps it: one of up to eight bytes in the node
// itself, a longer one in the tree's text pages.
class VemraNodeText {
public:
    VemraNodeText() = default;
    std::string_view view() const {
        return size_ <= kInline ? std::string_view(inline_, size_) : std::string_view(data_, size_);
    }

private:
    friend class VemraNodeArena;
    friend struct VemraNode;
    static constexpr std::size_t kInline = 8;
    union {
        const char* data_ = nullptr;
        char inline_[kInline];
    };
    std::uint32_t size_ = 0;
};

// A table's cells and paragraphs are most of the nodes of a large document,
// so a node holds only what each has: its name and sim are one pointer to the
// summary shared by every node of that symbol, or come from its kind, and its
// children are a chain of sibling links rather than a list of its own.
struct VemraNode {
    std::string_view text() const {
        return text_size_ <= VemraNodeText::kInline ? std::string_view(text_inline_, text_size_)
                                                    : std::string_view(text_data_, text_size_);
    }
    void set_text(const VemraNodeText& text) {
        std::copy(std::begin(text.inline_), std::end(text.inline_), text_inline_);
        text_size_ = text.size_;
    }

    // Owned by the adapter and shared by the nodes of one symbol under one
    // dialektos; a sim node's symbol and name are its summary's.
    const SimSummary* sim = nullptr;
    std::unique_ptr<VemraNodeDetails> details;

private:
    // The text's bytes or where they are, as VemraNodeText holds them; its
    // size is with the ids, so that the four 32-bit words fill 16 bytes.
    union {
        const char* text_data_ = nullptr;
        char text_inline_[VemraNodeText::kInline];
    };
    std::uint32_t text_size_ = 0;

public:
    // Node ids, which fit 24 bits; 0, the root's, is nobody's child or
    // sibling, so it stands for none. The parent is meaningless for the root.
    // The parent shares its word with the kind, so that a node is 40 bytes.
    std::uint32_t parent : 24 = 0;
    VemraNodeKind kind : 8 = VemraNodeKind::Root;
    std::uint32_t first_child = 0;
    std::uint32_t next_sibling = 0;
    static_assert(kMaxVemraNodes <= std::size_t{1} << 24, "node ids fit the parent's 24 bits");

    std::optional<NodeId> up() const {
        if (kind == VemraNodeKind::Root) return std::nullopt;
        return parent;
    }
    // The sim's name, else the word of the node's kind; the root has none.
    std::optional<std::string_view> name() const;

    const VemraNodeDetails& more() const {
        static const VemraNodeDetails kNone;
        return details ? *details : kNone;
    }
    VemraNodeDetails& more_mut() {
        if (!details) details = std::make_unique<VemraNodeDetails>();
        return *details;
    }

};

// The nodes of a tree in pages of a fixed count rather than one block: the
// document is freed row by row while its tree is built, and a page of eight
// nodes (under a kilobyte) fits the holes a freed row leaves, so that the
// document and the tree do not add up at the peak of opening a large table.
// A node never moves once added.
class VemraNodeArena {
public:
    std::size_t size() const { return size_; }
    VemraNode& operator[](NodeId id) { return pages_[id / kPage][id % kPage]; }
    const VemraNode& operator[](NodeId id) const { return pages_[id / kPage][id % kPage]; }
    void push_back(VemraNode node) {
        if (size_ % kPage == 0) pages_.push_back(std::make_unique<VemraNode[]>(kPage));
        (*this)[size_++] = std::move(node);
    }
    // The text kept for a node of the tree: a cell's text is most often its
    // paragraph's and that paragraph's text node's too, so a text equal to the
    // one kept before it is kept once.
    VemraNodeText keep_text(std::string_view text) {
        if (text.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("vemra tree: a node's text is larger than 4 GiB");
        VemraNodeText kept;
        kept.size_ = static_cast<std::uint32_t>(text.size());
        if (text.size() <= VemraNodeText::kInline) {
            std::copy(text.begin(), text.end(), kept.inline_);
            return kept;
        }
        if (text == last_text_) {
            kept.data_ = last_text_.data();
            return kept;
        }
        char* at = nullptr;
        if (text.size() > kTextPage / 4) {
            texts_.push_back(std::make_unique<char[]>(text.size()));
            at = texts_.back().get();
        } else {
            if (text_room_ < text.size()) {
                // Pages stay small for the same reason node pages do.
                texts_.push_back(std::make_unique<char[]>(kTextPage));
                text_free_ = texts_.back().get();
                text_room_ = kTextPage;
            }
            at = text_free_;
            text_free_ += text.size();
            text_room_ -= text.size();
        }
        std::copy(text.begin(), text.end(), at);
        last_text_ = std::string_view(at, text.size());
        kept.data_ = at;
        return kept;
    }

    // The children of a node, in the order they were added.
    std::vector<NodeId> children(NodeId id) const {
        std::vector<NodeId> out;
        for (std::uint32_t child = (*this)[id].first_child; child != 0; child = (*this)[child].next_sibling)
            out.push_back(child);
        return out;
    }

private:
    static constexpr std::size_t kPage = 8;
    static constexpr std::size_t kTextPage = 1024;
    std::vector<std::unique_ptr<VemraNode[]>> pages_;
    std::size_t size_ = 0;
    // Node texts longer than a node holds: pages of kTextPage bytes filled in
    // turn, and a text longer than a quarter page in a block of its own.
    std::vector<std::unique_ptr<char[]>> texts_;
    char* text_free_ = nullptr;
    std::size_t text_room_ = 0;
    std::string_view last_text_;
};

// A definition text where a document was expected, or the error of reading
// the document.
struct VemraOpenError {
    bool not_a_document = false;
    VemraError error;
    std::string display() const;
};

class VemraAdapter;

// `path` is the source's path: errors name it, and the dialektos is looked
// for in its folder. A document of more than `max_nodes` nodes is refused.
// `plain_cells` makes a table's shorthand cells small while the document is
// open (the tree is the same either way). Callers other than tests keep the
// defaults.
std::expected<VemraAdapter, VemraOpenError> open_vemra_text(std::string_view text, std::string_view path,
                                                            std::size_t max_nodes = kMaxVemraNodes,
                                                            bool plain_cells = true);

class VemraAdapter final : public Adapter {
public:
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool walks_for_references() const override;
    bool declares_references() const override;
    std::vector<NodeId> children_named(NodeId node, std::string_view name) const override;
    bool has_name(NodeId node, std::string_view name) const override;
    bool has_trait(NodeId node, std::string_view trait) const override;
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;

    std::string locator(NodeId node) const;

private:
    friend std::expected<VemraAdapter, VemraOpenError> open_vemra_text(std::string_view, std::string_view,
                                                                       std::size_t, bool);
    VemraAdapter() = default;

    const VemraNode* at(NodeId node) const { return node < nodes_.size() ? &nodes_[node] : nullptr; }
    std::string grammata_text(const VemraNode& node) const;

    VemraNodeArena nodes_;
    std::vector<std::unique_ptr<const SimSummary>> sims_;
    std::string dialektos_;
    std::optional<std::string> version_;
    std::unordered_map<std::string, NodeId> onym_index_;
    std::unordered_map<NodeId, std::vector<Link>> backlink_index_;
    std::unordered_set<NodeId> noted_nodes_;

    friend class VemraTreeBuilder;
};

}  // namespace tolvo::vemra
