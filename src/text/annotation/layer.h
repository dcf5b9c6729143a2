// The annotation layer of a text model: annotated tokens with the columns of
// a CoNLL-U token line, their sentences, and the entity mentions found among
// their attributes. Texts are kept once in a name table; tokens hold ids.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/adapter/name_table.h"
#include "text/annotation/token_class.h"

namespace tolvo {

struct AnnotatedToken {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> attrs;  // (key id, value id)
    std::vector<std::pair<std::uint32_t, std::uint32_t>> eheads;  // (head token, relation id)
    std::vector<std::uint32_t> mentions;  // 1-based numbers into entity_mentions
    std::optional<std::uint32_t> lemma, upos, xpos, feats, deprel, deps, misc;
    std::optional<std::uint32_t> head;  // token index
    std::optional<std::pair<std::uint32_t, std::uint32_t>> multiword;  // (ID text id, form id)
    std::uint32_t block = 0;
    std::uint32_t sentence = 0;
    std::uint32_t offset = 0;
    std::uint32_t form = 0;
    std::uint32_t word_number = 0;
    std::uint32_t sentence_number = 0;
    std::uint32_t id_text = 0;
    bool empty = false;
    TokenClass token_class = TokenClass::Word;
};

struct EntityMention {
    std::vector<std::uint64_t> tokens;  // annotated-token node ids, in order
    std::optional<std::string> etype;
    std::optional<std::string> eid;
};

class AnnotationLayer {
public:
    NameTable names;
    std::vector<AnnotatedToken> annotated_tokens;
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> sentence_tokens;
    std::vector<EntityMention> entity_mentions;

    bool empty() const { return annotated_tokens.empty(); }

    // Appends the token under its sentence block; its node id.
    std::uint64_t push_annotated_token(std::uint32_t sentence, AnnotatedToken token);
    // A token with no annotations: its form, class and word number as ID text.
    AnnotatedToken plain_token(std::string_view form, std::uint32_t word_number, std::uint32_t sentence_number,
                               std::uint32_t offset, std::uint32_t block, std::uint32_t sentence);

    const std::string& text(std::uint32_t id) const { return names.text(id); }
    const std::string& token_form(std::uint32_t token) const { return names.text(annotated_tokens.at(token).form); }
    // The attribute's value: an exact key first, else one equal under ASCII case folding.
    std::optional<std::string_view> token_attr(std::uint32_t token, std::string_view key) const;
    // The surface text of a run of nodes: forms of the annotated tokens, a
    // blank between two unless the first has SpaceAfter=No.
    std::string mention_text(std::span<const std::uint64_t> nodes) const;
    // Entity mentions from the "ner" tags (B, I, E, S) and the "Entity"
    // coreference brackets, whose columns `spec` names (eid-etype-head-other
    // when none).
    void rebuild_mentions(std::optional<std::string_view> spec);
    // The tokens of a sentence block, in the order they were added.
    std::span<const std::uint32_t> tokens_of_sentence(std::uint32_t sentence) const;

private:
    void rebuild_named_entities();
    void rebuild_coreference(std::optional<std::string_view> spec);
};

}  // namespace tolvo
