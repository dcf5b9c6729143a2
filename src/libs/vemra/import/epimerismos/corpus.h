// The corpus readers' common model: headings and paragraphs of sentences
// whose tokens carry their analyses, and the builder that writes it as
// parsing-pack monosims.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "libs/vemra/model/document.h"

namespace tolvo::vemra::epimerismos {

// Absent and empty fields are both left out of the document.
struct TokenAnalysis {
    std::optional<std::string> lemma;
    std::optional<std::string> part_of_speech;
    std::optional<std::string> features;
    std::optional<std::string> semantics;
    std::optional<std::string> head;
    std::optional<std::string> relation;
};

struct CorpusToken {
    std::string form;
    std::vector<TokenAnalysis> analyses;
    std::optional<std::string> onym;
};

struct CorpusMilestone {
    std::string scheme;
    std::string value;
};

// A token, untokenized text, or a change of citation coordinate.
using SentenceElement = std::variant<CorpusToken, std::string, CorpusMilestone>;

struct CorpusSentence {
    std::vector<SentenceElement> elements;
    std::optional<std::string> id;
};

// A sentence, or text between sentences.
using ParagraphPiece = std::variant<CorpusSentence, std::string>;

struct CorpusHeading {
    std::string text;
    std::uint64_t level = 1;  // 1 is the outermost
};

struct CorpusParagraph {
    std::vector<ParagraphPiece> pieces;
};

using CorpusBlock = std::variant<CorpusHeading, CorpusParagraph>;

struct CorpusDocument {
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::vector<CorpusBlock> blocks;
};

VemraDocument build_epimerismos_document(CorpusDocument document);

// Appends untokenized text, merged into a text element that ends the list.
void push_sentence_text(std::vector<SentenceElement>& elements, std::string_view text);

// No white space, and parentheses balanced.
bool is_valid_parameter(std::string_view text);

}  // namespace tolvo::vemra::epimerismos
