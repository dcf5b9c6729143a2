// Tokens found by their lower-cased form through the token index, without
// walking every token below the scope.
#include "text/model/model.h"
#include "text/tier/sentence_state.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

// Letters, "-", "'" and U+2019: a text that can be a token's whole form.
bool looks_like_word(std::string_view text) {
    if (text.empty()) return false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char32_t c = next_code_point(text, i);
        const bool letter = c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) : is_alphabetic(c);
        if (!letter && c != '-' && c != '\'' && c != 0x2019) return false;
    }
    return true;
}

}  // namespace

std::optional<std::vector<Candidate>> TextModel::find_by_trait_value(NodeId scope, std::string_view trait,
                                                                     std::string_view property,
                                                                     const Value& value) const {
    if (trait != "token" || property != "lower" || !value.is_text()) return std::nullopt;
    if (!looks_like_word(value.as_text()) || !text_id::is_block(scope)) return std::nullopt;
    SentenceState& state = sentence_state();
    if (!state.token_index) {
        TokenIndex index;
        if (tiered) {
            for (const BlockIndex b : tiered_blocks()) {
                const std::shared_ptr<const Tier> t = tier(b);
                const std::string_view text = tier_text(b);
                for (std::size_t k = 0; k < t->tokens.size(); ++k)
                    index.add(lower_form(text.substr(t->tokens[k].start, t->tokens[k].end - t->tokens[k].start)),
                              text_id::tier_token(b, k));
            }
        } else {
            const AnnotationLayer& layer = state.annotation;
            for (std::size_t i = 0; i < layer.annotated_tokens.size(); ++i)
                index.add(lower_form(layer.text(layer.annotated_tokens[i].form)), text_id::annotated(i));
        }
        state.token_index = std::move(index);
    }
    std::vector<Candidate> out;
    const std::vector<std::uint64_t>* found = state.token_index->find(value.as_text());
    if (!found) return out;
    for (const NodeId token : *found) {
        std::uint64_t steps = 0;
        for (std::optional<NodeId> at = token; at; at = parent(*at)) {
            if (*at == scope) {
                out.emplace_back(token, steps);
                break;
            }
            ++steps;
        }
    }
    return out;
}

}  // namespace tolvo
