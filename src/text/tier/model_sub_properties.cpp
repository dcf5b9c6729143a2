// The named values of sentences and tokens, with the attributes tokens
// inherit from the spans and blocks around them.
#include "text/model/model.h"
#include "text/tier/sentence_state.h"

namespace tolvo {

namespace {

BlockIndex model_sub_properties_block_of(NodeId node) { return static_cast<BlockIndex>(text_id::block_of(node)); }
std::uint32_t model_sub_properties_item_of(NodeId node) { return static_cast<std::uint32_t>(text_id::item_of(node)); }

std::optional<Value> text_value(std::optional<std::string> text) {
    if (!text) return std::nullopt;
    return Value::make_text(std::move(*text));
}

// Names a token answers with none, whatever its attributes hold.
bool is_withheld(std::string_view name, bool annotated) {
    for (std::string_view n : {"ord", "taxis", "onym", "body", "title", "grammata", "hypograph", "attribution"})
        if (name == n) return true;
    return !annotated && (name == "lemma" || name == "entity" || name == "mention");
}

}  // namespace

std::optional<Value> TextModel::sub_property(NodeId node, std::string_view name) const {
    if (text_id::is_annotated(node)) {
        const AnnotationLayer& layer = annotation();
        const std::uint64_t index = text_id::annotated_index(node);
        if (index >= layer.annotated_tokens.size()) return std::nullopt;
        const auto i = static_cast<std::uint32_t>(index);
        const AnnotatedToken& t = layer.annotated_tokens[i];
        if (name == "cite") return text_value(cite_at(t.block, t.offset));
        auto column = [&](const std::optional<std::uint32_t>& id) -> std::optional<Value> {
            if (!id) return std::nullopt;
            return name_value(*id);
        };
        const std::string& form = layer.token_form(i);
        if (name == "id") return name_value(t.id_text);
        if (name == "mwt") return t.multiword ? name_value(t.multiword->second) : std::nullopt;
        if (name == "text") return Value::make_text(form);
        if (name == "modern") return Value::make_text(modern_form(form));
        if (name == "lower") return Value::make_text(lower_form(form));
        if (name == "class") return Value::make_text(token_class_name(t.token_class));
        if (name == "lemma") return column(t.lemma);
        if (name == "upos") return column(t.upos);
        if (name == "xpos") return column(t.xpos);
        if (name == "feats") return column(t.feats);
        if (name == "deprel") return column(t.deprel);
        if (name == "deps") return column(t.deps);
        if (name == "misc") return column(t.misc);
        if (name == "entity" || name == "mention") {
            ValueList values;
            for (const std::uint32_t m : t.mentions) {
                if (m < 1 || m > layer.entity_mentions.size()) continue;
                const EntityMention& mention = layer.entity_mentions[m - 1];
                if (name == "mention") values.push_back(Value::make_text(layer.mention_text(mention.tokens)));
                else if (mention.etype) values.push_back(Value::make_text(*mention.etype));
            }
            if (values.empty()) return std::nullopt;
            if (values.size() == 1) return std::move(values.front());
            return make_list_value(std::move(values));
        }
        if (name == "sentence") return Value::make_text(text(t.sentence));
        if (is_withheld(name, true)) return std::nullopt;
        if (const std::optional<std::string_view> attr = layer.token_attr(i, name)) return Value::make_text(*attr);
        if (const auto props = node_props.find(node); props != node_props.end())
            if (std::optional<Value> v = attribute_value(props->second, name)) return v;
        const std::vector<BlockIndex> spans = covering_spans(t.block, t.offset);
        for (auto s = spans.rbegin(); s != spans.rend(); ++s)
            if (std::optional<Value> v = attribute_value(block(*s).more().rare().attrs, name)) return v;
        // One block only: the sentence's, or the block a derived sentence lies over.
        BlockIndex at = t.sentence;
        while (block(at).kind == TextBlockKind::Sentence && block(at).has(TextBlock::kDerived)) {
            if (!block(at).has_parent()) return std::nullopt;
            at = block(at).parent;
        }
        return attribute_value(block(at).more().rare().attrs, name);
    }

    const BlockIndex b = model_sub_properties_block_of(node);
    if (b >= blocks.size() || !has_tier(b)) return std::nullopt;
    const std::shared_ptr<const Tier> t = tier(b);
    if (text_id::is_sentence(node)) {
        const std::uint32_t s = model_sub_properties_item_of(node);
        if (name == "cite") {
            std::uint32_t p = 0;
            if (s + 1 < t->sentence_token_starts.size()) {
                const std::uint32_t first = t->sentence_token_starts[s];
                if (first < t->sentence_token_starts[s + 1] && first < t->tokens.size()) p = t->tokens[first].start;
            }
            return text_value(cite_at(b, p));
        }
        if (name == "text") return text_value(sentence_text(b, s));
        if (name == "ord" || name == "taxis") {
            const std::optional<std::uint32_t> n = sentence_ordinal(b, s);
            if (!n) return std::nullopt;
            return Value::make_int(*n);
        }
        return std::nullopt;
    }
    const std::uint32_t k = model_sub_properties_item_of(node);
    if (k >= t->tokens.size()) return std::nullopt;
    const TierToken& token = t->tokens[k];
    if (name == "cite") return text_value(cite_at(b, token.start));
    const std::string_view form = tier_text(b).substr(token.start, token.end - token.start);
    if (name == "text") return Value::make_text(form);
    if (name == "modern") return Value::make_text(modern_form(form));
    if (name == "lower") return Value::make_text(lower_form(form));
    if (name == "class") return Value::make_text(token_class_name(token.token_class));
    if (name == "sentence") return text_value(sentence_text(b, token.sentence));
    if (is_withheld(name, false)) return std::nullopt;
    if (const auto props = node_props.find(node); props != node_props.end())
        if (std::optional<Value> v = attribute_value(props->second, name)) return v;
    const std::vector<BlockIndex> spans = covering_spans(b, token.start);
    for (auto s = spans.rbegin(); s != spans.rend(); ++s)
        if (std::optional<Value> v = attribute_value(block(*s).more().rare().attrs, name)) return v;
    for (BlockIndex at = b; at != kNoBlock; at = block(at).parent)
        if (std::optional<Value> v = attribute_value(block(at).more().rare().attrs, name)) return v;
    return std::nullopt;
}

}  // namespace tolvo
