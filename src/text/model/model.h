// The text model: one tree of blocks under an unnamed root that every prose
// reader builds, answering the whole adapter contract.
//
// Node ids: bit 55 clear is a block index; bit 55 set names a sentence or a
// token (see text_node_id.h), whose answers live in sub_nodes.cpp.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "core/adapter/adapter.h"
#include "core/adapter/name_table.h"
#include "core/url/url.h"
#include "text/model/records.h"
#include "text/model/text_node_id.h"

namespace tolvo {

struct TextDerived;  // the caches built on first use, derived.h
struct SentenceState;  // tiers, bonds and the annotation layer, text/tier/sentence_state.h
struct Tier;
class AnnotationLayer;
struct ConlluToken;
struct CastEntry;
// One CoNLL-U text to read, named when it is one file of several.
struct ConlluSource {
    std::optional<std::string_view> name;
    std::string_view text;
};
namespace plexadon {
class BondSet;
}

class TextModel final : public Adapter {
public:
    TextModel();
    TextModel(TextModel&&) noexcept;
    TextModel& operator=(TextModel&&) noexcept;
    ~TextModel() override;

    // Lays out the drafts, finishes the texts and links; never fails.
    static TextModel build(std::vector<DraftBlock> drafts);
    // Paragraphs at blank lines.
    static TextModel from_plain_text(std::string_view text);
    // CoNLL-U as a text document (sentence blocks, no tokens) or as a corpus
    // (every word and empty node an annotated token); the first error of the
    // format, prefixed by the document's name when it has one.
    static std::expected<TextModel, std::string> from_conllu(std::string_view text);
    static std::expected<TextModel, std::string> from_conllu_corpus(std::string_view text);
    static std::expected<TextModel, std::string> from_conllu_documents(std::span<const ConlluSource> documents);
    static std::expected<TextModel, std::string> from_conllu_corpus_documents(
        std::span<const ConlluSource> documents);

    // --- records ---------------------------------------------------------
    std::vector<TextBlock> blocks;
    DocumentMeta meta;
    NameTable names;
    std::optional<Url> base_url;
    std::optional<Url> canonical_url;
    std::optional<std::string> source_name;
    std::optional<std::string> cite_scheme;
    // Where a cited unit ends before the next begins (host block, offset,
    // scheme): what follows cites nothing until the next milestone.
    std::vector<std::tuple<BlockIndex, std::uint32_t, std::string>> cite_ends;
    std::optional<std::string> modernize_scheme;
    std::unordered_map<std::string, BlockIndex> anchor_ids;
    std::unordered_map<std::string, std::string> bib_aliases;
    std::unordered_map<NodeId, AttrList> node_props;
    std::unordered_map<NodeId, BlockIndex> node_characters;
    std::unordered_map<NodeId, BlockIndex> node_places;
    bool notes_omitted = false;
    // Sentences and tokens are the tiers of blocks when set.
    bool tiered = false;
    static constexpr NodeId root_id = 0;

    // The block of an index the model issued; any other index is an
    // internal failure (std::out_of_range), never undefined behaviour.
    const TextBlock& block(BlockIndex b) const { return blocks.at(b); }
    TextBlock& block_mut(BlockIndex b) { return blocks.at(b); }
    std::string_view own_text(BlockIndex b) const { return slice(block(b).own_text); }
    std::string_view text(BlockIndex b) const { return slice(block(b).text); }
    std::string_view slice(TextRange range) const { return std::string_view(store_).substr(range.start, range.size); }
    // Stores a block's own text; its full text waits for `finish_texts`.
    void set_own_text(BlockIndex b, std::string_view text);

    // Room for this many bytes of own texts, for a reader that knows.
    void reserve_text(std::size_t bytes) { store_.reserve(bytes); }
    void reserve_blocks(std::size_t count) { blocks.reserve(count); }

    // Appends a default block of that kind under the parent.
    BlockIndex push_block(TextBlockKind kind, BlockIndex parent);

    // --- finishing -------------------------------------------------------
    // Anchors, refs and cits matched to their targets; gives the id map.
    static std::unordered_map<std::string, BlockIndex> resolve_references(std::vector<TextBlock>& blocks);
    // Fills every block's full text, each written once into one buffer.
    void finish_texts();
    void relink_cast();
    void relink_places();

    // --- settings (each drops the derived caches first) -------------------
    void set_meta(DocumentMeta meta);
    void set_source_name(std::string_view name);
    void set_cite_scheme(std::string_view scheme);
    void set_base_url(std::string_view text);
    void set_canonical_url(std::string_view text);
    void set_bib_aliases(std::unordered_map<std::string, std::string> aliases);
    std::optional<std::string> set_modernize_scheme(std::string_view scheme);
    void omit_notes(bool flag);
    void clear_derived() const;

    // --- prose -----------------------------------------------------------
    bool is_prose(BlockIndex b) const;
    bool children_have_prose(BlockIndex b) const;
    bool is_note(BlockIndex b) const;
    bool is_titled(BlockIndex b) const;
    std::vector<BlockIndex> prose_order() const;
    std::vector<BlockIndex> tiered_blocks() const;
    bool has_tier(BlockIndex b) const;
    // The text a block's sentences are cut from: a titled block's title.
    std::string_view tier_text(BlockIndex b) const;

    // --- navigation ------------------------------------------------------
    std::string text_node_path(NodeId node) const;
    std::string locator(NodeId node) const { return text_node_path(node); }
    std::optional<BlockIndex> find_abbreviation(std::string_view text) const;

    // --- properties, citations, addresses -----------------------------------
    std::optional<std::string> block_cite(BlockIndex b) const;
    std::optional<std::string> cite_at(BlockIndex b, std::uint32_t offset) const;
    std::optional<std::string> position_cite(BlockIndex host, std::uint32_t offset, BlockIndex fallback) const;
    std::optional<std::string> heading_path(BlockIndex b) const;
    std::optional<std::string> block_href(BlockIndex b) const;
    std::optional<std::string> document_title() const;
    std::string block_body(BlockIndex b) const;
    std::optional<std::string> nearest_id(BlockIndex b) const;
    std::string modern_form(std::string_view text) const;
    std::string lower_form(std::string_view text) const;
    std::vector<BlockIndex> covering_spans(BlockIndex b, std::uint32_t offset) const;

    // --- the adapter contract ------------------------------------------------
    std::vector<NodeId> children(NodeId node) const override;
    std::optional<std::string> name(NodeId node) const override;
    std::optional<NodeId> parent(NodeId node) const override;
    std::vector<std::string> traits(NodeId node) const override;
    std::optional<Value> property(NodeId node, std::string_view name) const override;
    bool walks_for_references() const override { return true; }
    bool is_plain_property(NodeId, std::string_view) const override { return false; }
    bool declares_references() const override { return true; }
    NodeId child_host(NodeId node) const override { return node; }
    std::optional<Value> default_value(NodeId node) const override;
    std::optional<Value> metadata(NodeId node, std::string_view key) const override;
    std::vector<std::string_view> property_metadata_keys(NodeId node) const override;
    std::vector<Link> links(NodeId node) const override;
    std::vector<Link> backlinks(NodeId node) const override;
    std::optional<NodeId> resolve(NodeId node, std::string_view property,
                                  std::optional<std::string_view> label) const override;
    std::optional<ExternalReference> resolve_all(NodeId node, std::string_view property,
                                                 std::optional<std::string_view> label) const override;
    std::optional<NodeId> node_at_pointer(NodeId node, std::string_view pointer) const override;
    std::optional<std::string> reference_property(NodeId node) const override;
    std::optional<Value> link_property(NodeId source, std::string_view label, NodeId target,
                                       std::string_view property) const override;
    std::optional<std::vector<Candidate>> find_by_trait_value(NodeId node, std::string_view trait,
                                                              std::string_view property,
                                                              const Value& value) const override;
    std::optional<Estimate> walk_path(std::span<const std::string> names, const StepRequest& request) const override;
    NodeIdentity node_identity(NodeId) const override { return {}; }
    bool contains(NodeId node) const override;

    // --- sentences and tokens (sub_nodes.cpp) --------------------------------
    // The answers for ids with bit 55 set, and the sentence and token nodes
    // a block shows among its children; the tiers and the annotation layer
    // plug in here.
    std::vector<NodeId> sentence_nodes_of(BlockIndex b) const;
    std::vector<NodeId> annotated_tokens_of(BlockIndex b) const;
    std::vector<NodeId> sub_children(NodeId node) const;
    std::optional<NodeId> sub_parent(NodeId node) const;
    std::string sub_node_path(NodeId node) const;
    std::vector<Link> sub_links(NodeId node) const;
    std::vector<Link> sub_backlinks(NodeId node) const;
    std::vector<std::string> sub_traits(NodeId node) const;
    std::optional<Value> sub_property(NodeId node, std::string_view name) const;
    std::optional<Value> sub_default_value(NodeId node) const;
    std::optional<Value> sub_metadata(NodeId node, std::string_view key) const;
    // The byte offset of a derived sentence block's first token in its parent.
    std::uint32_t sentence_block_offset(BlockIndex b) const;
    // The sentence position rule of a sentence block's "at" and "end".
    std::optional<Value> sentence_block_position(BlockIndex b, bool end) const;

    // The derived caches, built on first use (derived.h).
    TextDerived& derived() const;

    // --- tiers, segmentation and the annotation layer (text/tier/) ----------
    std::shared_ptr<const Tier> tier(BlockIndex b) const;
    // How many tiers were built: tiers are made only when asked for.
    std::size_t tiers_built() const;
    AnnotationLayer& annotation() const;
    const plexadon::BondSet* bond_set() const;
    // Marks the model tiered with the bonds (lazy), or materialises sentence
    // blocks and annotated tokens when the reader left analyses or marks or
    // the model has sentences already.
    void segment_sentences(std::optional<plexadon::BondSet> bonds);
    void segment_default();
    void segment_title(BlockIndex b, std::uint32_t& word_number, std::uint32_t& sentence_number);
    // Sentences given one a line, aligned to the prose; a message on failure.
    std::optional<std::string> set_sentences(std::string_view file);
    void refresh_span_tokens();
    BlockIndex add_sentence_block(BlockIndex parent, std::string_view text, std::uint32_t number);
    void add_token(BlockIndex sentence, std::string_view form, std::uint32_t word_number,
                   std::uint32_t sentence_number, std::uint32_t offset);
    // (token text, token node, sentence node) of every word token in reading order.
    std::vector<std::tuple<std::string, NodeId, NodeId>> word_tokens() const;
    std::uint32_t char_position(BlockIndex b, std::uint32_t offset) const;
    std::optional<std::uint32_t> sentence_ordinal(BlockIndex b, std::uint32_t sentence) const;
    std::optional<std::string> sentence_text(BlockIndex b, std::uint32_t sentence) const;
    std::optional<Value> name_value(std::uint32_t id) const;
    // A CoNLL-U token line as an annotated token of the sentence block, at
    // offset 0; `multiword` is the (ID text, FORM) of the token covering it.
    NodeId add_conllu_token(BlockIndex sentence, const ConlluToken& token, std::uint32_t word_number,
                            std::uint32_t sentence_number,
                            std::optional<std::pair<std::string_view, std::string_view>> multiword);
    // Heads and enhanced heads of one sentence's tokens, by ID text.
    void link_heads(std::span<const std::pair<NodeId, const ConlluToken*>> pairs);
    // Character or place blocks for new entries, and "prosopon" or "chora"
    // on the word tokens (and, for a cast, mentions and speakers) they
    // match; a message when a pattern needs more than the match limit.
    std::optional<std::string> attach_cast(std::span<const CastEntry> entries);
    std::optional<std::string> attach_places(std::span<const CastEntry> entries);
    bool has_attribute(NodeId node, std::string_view key) const;
    // Appends the attribute unless the node has that key already.
    void add_attribute(NodeId node, std::string_view key, std::string_view value);
    // The prose blocks' texts in reading order, a blank line between two.
    std::string prose_texts() const;
    // A tagger's CoNLL-U laid over the prose, token by token; a message when
    // the model has tokens already or a FORM does not align.
    std::optional<std::string> annotate_conllu(std::string_view conllu);
    // The reference list read under the standard (gost, gb7714, cmos, ams):
    // its entries turned into bib blocks, a cit block under each block per
    // citation, the links rebuilt; the number of entries, or a message.
    std::expected<std::size_t, std::string> find_references(std::string_view standard);

private:
    std::string store_;  // every block text, each a range of it
    mutable std::unique_ptr<TextDerived> derived_;
    mutable std::shared_ptr<SentenceState> sentence_state_;
    SentenceState& sentence_state() const;
};

// All values of the attributes of that name: none, one Text, or a List.
std::optional<Value> attribute_value(const AttrList& attrs, std::string_view name);

// The words joined by blanks, every byte but ASCII letters and digits
// written "%XX": the quoted text of a text directive.
std::string encode_text_fragment(const std::vector<std::string_view>& words);

}  // namespace tolvo
