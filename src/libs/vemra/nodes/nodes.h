// Node lists that the importers of foreign formats build straight into the
// document model: category and citation monosims, bibliography fields,
// dictionary definition items, and two small operations on inline lists.
// The builders write the standard symbols and consult no dialektos; each
// keeps the order of its input and none fails.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "libs/vemra/model/document.h"

namespace tolvo::vemra {

// A field name and its value; the name owned or borrowed.
using FieldPair = std::pair<std::string, std::string>;
using BorrowedFieldPair = std::pair<std::string_view, std::string>;

// One `eidos` monosim ("?%") per white-space separated piece, its parameter
// the piece without leading "#".
std::vector<EndoNode> endo_nodes_from_pieces(std::string_view text);

// One `cite` monosim (">[") per key, the key unchanged.
std::vector<EndoNode> cite_monosims(const std::vector<std::string>& keys);

// A refmira `field` block (":"): the name as its lemma, one paragraph of
// the value, even an empty one, as its grammata.
ParaNode refmira_field_block(std::string name, std::string value);

// One refmira `field` block (":") per pair with a value: the name as its
// lemma, one paragraph of the value as its grammata.
std::vector<ParaNode> refmira_field_blocks(std::vector<FieldPair> pairs);
std::vector<ParaNode> refmira_field_blocks(std::vector<BorrowedFieldPair> pairs);

// Each span replaced by its grammata, one level deep.
std::vector<EndoNode> unwrap_endo_sims(std::vector<EndoNode> nodes);

// A list of one span of the sim over the grammata.
std::vector<EndoNode> single_endo_sim(std::string_view sim, std::vector<EndoNode> grammata, Genoses genoses);

// A `definition` block (";") of one paragraph.
ParaNode dsl_definition_block(std::vector<EndoNode> content);
// A `definition-item` block ("::") over its definitions.
ParaNode dsl_definition_item_block(std::vector<EndoNode> lemma, std::vector<ParaNode> definitions);

// One `definition-item` block per card that has headwords. `dsl` lends the
// DSL importer's readers over its parse state for the call:
//   dsl.card_context(): the context that all definitions of one card share;
//   dsl.parse_markup(context, text): the pair of inline nodes and texts of parse_dsl_markup;
//   dsl.read_headword(text): the pair of read_dsl_headword, the headword as shown first.
// A card's definitions are parsed before its headwords are read; a
// definition that parses to no nodes yields no block.
template <class Card, class DslReaders>
std::vector<ParaNode> dsl_definition_items(const std::vector<Card>& cards, DslReaders& dsl) {
    std::vector<ParaNode> items;
    for (const Card& card : cards) {
        if (card.headwords.empty()) continue;
        auto context = dsl.card_context();
        std::vector<ParaNode> definitions;
        for (const auto& definition : card.definitions) {
            auto parsed = dsl.parse_markup(context, definition);
            if (!parsed.first.empty()) definitions.push_back(dsl_definition_block(std::move(parsed.first)));
        }
        std::vector<EndoNode> lemma;
        for (const auto& headword : card.headwords) {
            if (!lemma.empty()) lemma.push_back(EndoNode{endo::Text{", "}});
            lemma.push_back(EndoNode{endo::Text{std::move(dsl.read_headword(headword).first)}});
        }
        items.push_back(dsl_definition_item_block(std::move(lemma), std::move(definitions)));
    }
    return items;
}

}  // namespace tolvo::vemra
