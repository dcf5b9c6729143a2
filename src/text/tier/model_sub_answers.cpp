// What sentences and tokens answer: their properties, default values,
// traits and metadata, their numbers through the document and their
// positions in characters.
#include "core/text/white_space.h"
#include "text/model/derived.h"
#include "text/model/model.h"
#include "text/tier/sentence_state.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

BlockIndex block_of(NodeId node) { return static_cast<BlockIndex>(text_id::block_of(node)); }
std::uint32_t item_of(NodeId node) { return static_cast<std::uint32_t>(text_id::item_of(node)); }

bool model_sub_answers_on_boundary(std::string_view text, std::size_t at) {
    return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

Value int_value(std::uint64_t n) { return Value::make_int(static_cast<std::int64_t>(n)); }

// None, one value, or a List of them.
std::optional<Value> one_or_list(ValueList values) {
    if (values.empty()) return std::nullopt;
    if (values.size() == 1) return std::move(values.front());
    return make_list_value(std::move(values));
}

bool is_quote_mark(char32_t c) {
    return c == 0x22 || c == 0x27 || c == 0x60 || c == 0xAB || c == 0xBB || (c >= 0x2018 && c <= 0x201F) ||
           c == 0x2039 || c == 0x203A || (c >= 0x300C && c <= 0x300F) || (c >= 0x301D && c <= 0x301F) ||
           c == 0xFF02 || c == 0xFF07;
}

bool is_all_quotes(std::string_view text) {
    if (text.empty()) return false;
    std::size_t i = 0;
    while (i < text.size())
        if (!is_quote_mark(next_code_point(text, i))) return false;
    return true;
}

std::vector<std::string> class_traits(TokenClass c, std::string_view text) {
    std::vector<std::string> out{std::string(token_class_name(c))};
    if (c == TokenClass::Punct && is_all_quotes(text)) out.emplace_back("quote");
    return out;
}

// A tier token of a block: its tier, its record and its text; none past the tier.
struct TierTokenAt {
    std::shared_ptr<const Tier> tier;
    const TierToken* token;
    std::string_view text;
};

}  // namespace

std::uint32_t TextModel::char_position(BlockIndex b, std::uint32_t offset) const {
    const std::string_view t = tier_text(b);
    if (offset == 0 || offset > t.size() || !model_sub_answers_on_boundary(t, offset)) return 0;
    // A block with a tier keeps its character index there; any other block
    // (the host of annotated tokens) counts once.
    if (has_tier(b)) return tier(b)->chars.position(t, offset);
    auto& indexes = sentence_state().char_indexes;
    auto found = indexes.find(b);
    if (found == indexes.end()) found = indexes.emplace(b, CharIndex(t)).first;
    return found->second.position(t, offset);
}

std::optional<std::string> TextModel::sentence_text(BlockIndex b, std::uint32_t sentence) const {
    const std::shared_ptr<const Tier> t = tier(b);
    if (sentence >= t->sentences.size()) return std::nullopt;
    const std::string_view text = tier_text(b);
    const auto [start, end] = t->sentences[sentence];
    if (end < start || end > text.size() || !model_sub_answers_on_boundary(text, start) || !model_sub_answers_on_boundary(text, end)) return std::nullopt;
    return std::string(trim_white_space(text.substr(start, end - start)));
}

std::optional<std::uint32_t> TextModel::sentence_ordinal(BlockIndex b, std::uint32_t sentence) const {
    TextDerived& cache = derived();
    if (!cache.ordinal_index) {
        cache.ordinal_index.emplace();
        std::uint32_t tokens = 0;
        std::uint32_t sentences = 0;
        for (const BlockIndex x : tiered_blocks()) {
            (*cache.ordinal_index)[x] = {tokens, sentences};
            const std::shared_ptr<const Tier> t = tier(x);
            tokens += static_cast<std::uint32_t>(t->tokens.size());
            sentences += static_cast<std::uint32_t>(t->sentences.size());
        }
    }
    const auto found = cache.ordinal_index->find(b);
    if (found == cache.ordinal_index->end()) return std::nullopt;
    return sentence + 1 + found->second.second;
}

std::uint32_t TextModel::sentence_block_offset(BlockIndex b) const {
    if (!sentence_state_) return 0;
    const AnnotationLayer& layer = annotation();
    const std::span<const std::uint32_t> list = layer.tokens_of_sentence(b);
    return list.empty() ? 0 : layer.annotated_tokens[list.front()].offset;
}

std::optional<Value> TextModel::sentence_block_position(BlockIndex b, bool end) const {
    if (!sentence_state_) return std::nullopt;
    const AnnotationLayer& layer = annotation();
    const std::span<const std::uint32_t> list = layer.tokens_of_sentence(b);
    if (list.empty()) return std::nullopt;
    const AnnotatedToken& f = layer.annotated_tokens[list.front()];
    const AnnotatedToken& g = layer.annotated_tokens[list.back()];
    if (f.block == b) return int_value(end ? code_point_count(text(b)) : 0);
    if (!end) return int_value(char_position(f.block, f.offset));
    return int_value(char_position(f.block, g.offset) + code_point_count(layer.text(g.form)));
}

std::vector<std::tuple<std::string, NodeId, NodeId>> TextModel::word_tokens() const {
    std::vector<std::tuple<std::string, NodeId, NodeId>> out;
    if (tiered) {
        for (const BlockIndex b : tiered_blocks()) {
            const std::shared_ptr<const Tier> t = tier(b);
            const std::string_view text = tier_text(b);
            for (std::size_t k = 0; k < t->tokens.size(); ++k) {
                const TierToken& token = t->tokens[k];
                if (token.token_class != TokenClass::Word) continue;
                out.emplace_back(std::string(text.substr(token.start, token.end - token.start)),
                                 text_id::tier_token(b, k), text_id::sentence(b, token.sentence));
            }
        }
        return out;
    }
    const AnnotationLayer& layer = annotation();
    for (std::size_t i = 0; i < layer.annotated_tokens.size(); ++i) {
        const AnnotatedToken& t = layer.annotated_tokens[i];
        if (t.token_class != TokenClass::Word || t.empty) continue;
        out.emplace_back(layer.text(t.form), text_id::annotated(i), t.sentence);
    }
    return out;
}

std::vector<std::string> TextModel::sub_traits(NodeId node) const {
    if (text_id::is_annotated(node)) {
        const AnnotationLayer& layer = annotation();
        const std::uint64_t i = text_id::annotated_index(node);
        if (i >= layer.annotated_tokens.size()) return {};
        const AnnotatedToken& t = layer.annotated_tokens[i];
        if (t.empty) return {"empty"};
        return class_traits(t.token_class, layer.text(t.form));
    }
    if (text_id::is_sentence(node)) return {"derived"};
    const BlockIndex b = block_of(node);
    if (b >= blocks.size() || !has_tier(b)) return {};
    const std::shared_ptr<const Tier> t = tier(b);
    const std::uint32_t k = item_of(node);
    if (k >= t->tokens.size()) return {};
    const TierToken& token = t->tokens[k];
    return class_traits(token.token_class, tier_text(b).substr(token.start, token.end - token.start));
}

std::optional<Value> TextModel::sub_default_value(NodeId node) const {
    if (text_id::is_annotated(node)) {
        const AnnotationLayer& layer = annotation();
        const std::uint64_t i = text_id::annotated_index(node);
        if (i >= layer.annotated_tokens.size()) return std::nullopt;
        return Value::make_text(layer.token_form(static_cast<std::uint32_t>(i)));
    }
    const BlockIndex b = block_of(node);
    if (b >= blocks.size() || !has_tier(b)) return std::nullopt;
    if (text_id::is_sentence(node)) {
        std::optional<std::string> text = sentence_text(b, item_of(node));
        if (!text) return std::nullopt;
        return Value::make_text(std::move(*text));
    }
    const std::shared_ptr<const Tier> t = tier(b);
    const std::uint32_t k = item_of(node);
    if (k >= t->tokens.size()) return std::nullopt;
    const TierToken& token = t->tokens[k];
    return Value::make_text(tier_text(b).substr(token.start, token.end - token.start));
}

std::optional<Value> TextModel::sub_metadata(NodeId node, std::string_view key) const {
    if (text_id::is_annotated(node)) {
        const AnnotationLayer& layer = annotation();
        const std::uint64_t i = text_id::annotated_index(node);
        if (i >= layer.annotated_tokens.size()) return std::nullopt;
        const AnnotatedToken& t = layer.annotated_tokens[i];
        if (key == "n") return t.word_number ? std::optional<Value>(int_value(t.word_number)) : std::nullopt;
        if (key == "sentence") return int_value(t.sentence_number);
        if (key == "at" || key == "end") {
            if (t.empty) return std::nullopt;
            const std::uint32_t at = char_position(t.block, t.offset);
            return int_value(key == "at" ? at : at + code_point_count(layer.text(t.form)));
        }
        if (key == "mwt") {
            if (!t.multiword) return std::nullopt;
            return Value::make_text(layer.text(t.multiword->first));
        }
        if (key == "entity" || key == "mention") {
            ValueList values;
            for (const std::uint32_t m : t.mentions) {
                if (key == "mention") {
                    values.push_back(int_value(m));
                } else if (m >= 1 && m <= layer.entity_mentions.size() && layer.entity_mentions[m - 1].eid) {
                    values.push_back(Value::make_text(*layer.entity_mentions[m - 1].eid));
                }
            }
            return one_or_list(std::move(values));
        }
        return std::nullopt;
    }
    const BlockIndex b = block_of(node);
    if (b >= blocks.size() || !has_tier(b)) return std::nullopt;
    const std::shared_ptr<const Tier> t = tier(b);
    const std::string_view text = tier_text(b);
    if (text_id::is_sentence(node)) {
        const std::uint32_t s = item_of(node);
        if (key == "n" || key == "sentence") {
            const std::optional<std::uint32_t> n = sentence_ordinal(b, s);
            return n ? std::optional<Value>(int_value(*n)) : std::nullopt;
        }
        if (key != "at" && key != "end") return std::nullopt;
        if (s >= t->sentences.size()) return std::nullopt;
        const auto [start, end] = t->sentences[s];
        if (end < start || end > text.size() || !model_sub_answers_on_boundary(text, start) || !model_sub_answers_on_boundary(text, end))
            return std::nullopt;
        const std::string_view span = text.substr(start, end - start);
        if (key == "at") return int_value(char_position(b, start + (span.size() - trim_leading_white_space(span).size())));
        return int_value(char_position(b, start + trim_trailing_white_space(span).size()));
    }
    const std::uint32_t k = item_of(node);
    if (k >= t->tokens.size()) return std::nullopt;
    const TierToken& token = t->tokens[k];
    if (key == "n" || key == "sentence") {
        if (!sentence_ordinal(b, 0)) return std::nullopt;
        const auto [tokens_before, sentences_before] = derived().ordinal_index->at(b);
        return int_value(key == "n" ? k + 1 + tokens_before : token.sentence + 1 + sentences_before);
    }
    if (key == "at") return int_value(char_position(b, token.start));
    if (key == "end") return int_value(char_position(b, token.end));
    return std::nullopt;
}

}  // namespace tolvo
