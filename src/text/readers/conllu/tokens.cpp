// CoNLL-U token lines as annotated tokens, and their heads resolved by ID
// text within one sentence.
#include <unordered_map>

#include "text/annotation/layer.h"
#include "text/model/model.h"
#include "text/readers/conllu/parse.h"

namespace tolvo {
namespace {

std::optional<std::uint32_t> interned_field(NameTable& names, const std::string& field) {
    if (field.empty() || field == "_") return std::nullopt;
    return names.intern(field);
}

}  // namespace

NodeId TextModel::add_conllu_token(BlockIndex sentence, const ConlluToken& token, std::uint32_t word_number,
                                   std::uint32_t sentence_number,
                                   std::optional<std::pair<std::string_view, std::string_view>> multiword) {
    AnnotationLayer& layer = annotation();
    NameTable& names = layer.names;
    AnnotatedToken t;
    for (const std::string* column : {&token.feats, &token.misc})
        for (const auto& [key, value] : conllu_pairs(*column)) t.attrs.emplace_back(names.intern(key), names.intern(value));
    for (const auto& [key, value] : token.extra) t.attrs.emplace_back(names.intern(key), names.intern(value));
    if (multiword) t.multiword = std::pair{names.intern(multiword->first), names.intern(multiword->second)};
    t.form = names.intern(token.form);
    t.id_text = names.intern(token.id);
    t.token_class = token.upos == "NUM"     ? TokenClass::Number
                    : token.upos == "PUNCT" ? TokenClass::Punct
                                            : token_class(token.form);
    t.lemma = interned_field(names, token.lemma);
    t.upos = interned_field(names, token.upos);
    t.xpos = interned_field(names, token.xpos);
    t.feats = interned_field(names, token.feats);
    t.deprel = interned_field(names, token.deprel);
    t.deps = interned_field(names, token.deps);
    t.misc = interned_field(names, token.misc);
    const TextBlock& s = block(sentence);
    t.block = s.has(TextBlock::kDerived) && s.has_parent() ? s.parent : sentence;
    t.sentence = sentence;
    t.word_number = word_number;
    t.sentence_number = sentence_number;
    t.empty = token.empty;
    return layer.push_annotated_token(sentence, std::move(t));
}

void TextModel::link_heads(std::span<const std::pair<NodeId, const ConlluToken*>> pairs) {
    clear_derived();
    // The first token of each ID text, so a sentence of a million tokens
    // links in one pass.
    std::unordered_map<std::string_view, std::uint32_t> by_id;
    by_id.reserve(pairs.size());
    for (const auto& [node, line] : pairs) by_id.emplace(line->id, static_cast<std::uint32_t>(text_id::item_of(node)));
    AnnotationLayer& layer = annotation();
    for (const auto& [node, line] : pairs) {
        AnnotatedToken& t = layer.annotated_tokens.at(text_id::item_of(node));
        const std::string& head = line->head;
        if (!line->empty && !head.empty() && head != "_" && head != "0")
            if (const auto found = by_id.find(head); found != by_id.end()) t.head = found->second;
        if (line->deps.empty() || line->deps == "_") continue;
        std::string_view deps = line->deps;
        for (std::size_t start = 0;;) {
            const std::size_t bar = deps.find('|', start);
            const std::string_view part =
                deps.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
            if (const std::size_t colon = part.find(':'); colon != std::string_view::npos) {
                const std::string_view target = part.substr(0, colon);
                if (target != "0")
                    if (const auto found = by_id.find(target); found != by_id.end())
                        t.eheads.emplace_back(found->second, layer.names.intern(part.substr(colon + 1)));
            }
            if (bar == std::string_view::npos) break;
            start = bar + 1;
        }
    }
}

}  // namespace tolvo
