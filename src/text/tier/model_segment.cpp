// Segmentation of a text model: lazily into tiers, by materialising sentence
// blocks and annotated tokens, or by sentences given one a line.
#include <algorithm>

#include "core/text/white_space.h"
#include "text/model/derived.h"
#include "text/model/model.h"
#include "text/tier/materialise.h"
#include "text/tier/sentence_spans.h"
#include "text/tier/sentence_state.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"
#include "unicode/word_break.h"

namespace tolvo {

SentenceState& TextModel::sentence_state() const {
    if (!sentence_state_) sentence_state_ = std::make_shared<SentenceState>();
    return *sentence_state_;
}

AnnotationLayer& TextModel::annotation() const { return sentence_state().annotation; }

const plexadon::BondSet* TextModel::bond_set() const {
    const SentenceState& state = sentence_state();
    return state.bond_set ? &*state.bond_set : nullptr;
}

std::shared_ptr<const Tier> TextModel::tier(BlockIndex b) const {
    SentenceState& state = sentence_state();
    return state.tiers.get(b, [&] {
        const auto given = state.given_sentences.find(b);
        return build_tier(TierSource{tier_text(b), given == state.given_sentences.end() ? nullptr : &given->second,
                                     is_titled(b), bond_set()});
    });
}

std::size_t TextModel::tiers_built() const { return sentence_state_ ? sentence_state_->tiers.built() : 0; }

BlockIndex TextModel::add_sentence_block(BlockIndex parent, std::string_view text, std::uint32_t number) {
    clear_derived();
    const BlockIndex b = push_block(TextBlockKind::Sentence, parent);
    const std::string_view trimmed = trim_white_space(text);
    set_own_text(b, trimmed);
    TextBlock& block = block_mut(b);
    // A sentence has no blocks below it: its full text is its own.
    block.text = block.own_text;
    block.more_mut().rare_mut().ord = number;
    block.set(TextBlock::kDerived, true);
    return b;
}

void TextModel::add_token(BlockIndex sentence, std::string_view form, std::uint32_t word_number,
                          std::uint32_t sentence_number, std::uint32_t offset) {
    const TextBlock& s = block(sentence);
    const BlockIndex host =
        s.kind == TextBlockKind::Sentence && s.has(TextBlock::kDerived) && s.has_parent() ? s.parent : sentence;
    AnnotationLayer& layer = annotation();
    layer.push_annotated_token(sentence, layer.plain_token(form, word_number, sentence_number, offset, host, sentence));
}

void TextModel::segment_title(BlockIndex b, std::uint32_t& word_number, std::uint32_t& sentence_number) {
    if (b >= blocks.size() || !is_titled(b)) return;
    const std::string title(tier_text(b));
    const BlockIndex s = add_sentence_block(b, title, ++sentence_number);
    // The heading's sentence comes first among the block's children.
    auto& kids = block_mut(b).children;
    std::rotate(kids.begin(), kids.end() - 1, kids.end());
    WordBreakWalk walk(title);
    std::size_t start = 0;
    for (std::size_t end = walk.next(); end != WordBreakWalk::npos; start = end, end = walk.next()) {
        const std::string_view segment = std::string_view(title).substr(start, end - start);
        if (trim_white_space(segment).empty()) continue;
        add_token(s, segment, ++word_number, sentence_number, static_cast<std::uint32_t>(start));
    }
}

namespace {

bool model_segment_on_boundary(std::string_view text, std::size_t at) {
    return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

}  // namespace

void TextModel::segment_sentences(std::optional<plexadon::BondSet> bonds) {
    clear_derived();
    SentenceState& state = sentence_state();
    state.token_index.reset();
    // A model that has its sentences stays as it is: segmenting it again
    // would show every sentence twice (as a tier and a sentence block, or as
    // two sentence blocks with their tokens).
    if (tiered || !state.annotation.empty()) return;
    const std::vector<BlockIndex> prose = prose_order();
    const bool reader_marked = std::any_of(prose.begin(), prose.end(), [&](BlockIndex b) {
        const BlockExtra& more = block(b).more();
        return !more.rare().inline_analyses.empty() || !more.rare().sentence_marks.empty();
    });
    if (!reader_marked) {
        tiered = true;
        state.bond_set = std::move(bonds);
        state.tiers.clear();
        refresh_span_tokens();
        return;
    }
    std::uint32_t w = 0;
    std::uint32_t s = 0;
    const plexadon::BondSet* set = bonds ? &*bonds : nullptr;
    for (const BlockIndex b : tiered_blocks()) {
        if (is_titled(b)) {
            segment_title(b, w, s);
            continue;
        }
        std::vector<InlineAnalysis> analyses;
        std::vector<SentenceMark> marks;
        if (block(b).extra && block(b).extra->has_rare()) {
            BlockRare& rare = block_mut(b).more_mut().rare_mut();
            analyses = std::move(rare.inline_analyses);
            marks = std::move(rare.sentence_marks);
            rare.inline_analyses.clear();
            rare.sentence_marks.clear();
        }
        const std::string text(this->text(b));
        SentenceSpans spans;
        std::vector<const SentenceMark*> span_marks;
        if (!marks.empty()) {
            for (const SentenceMark& m : marks) {
                if (m.start < m.end && m.end <= text.size() && model_segment_on_boundary(text, m.start) && model_segment_on_boundary(text, m.end)) {
                    spans.emplace_back(m.start, m.end);
                    span_marks.push_back(&m);
                }
            }
        } else {
            spans = sentence_spans(text, set);
        }
        if (spans.empty()) {
            spans.emplace_back(0, text.size());
            span_marks.clear();
        }
        std::vector<SentenceEntry> entries;
        for (std::size_t i = 0; i < spans.size(); ++i) {
            const auto [start, end] = spans[i];
            const BlockIndex sb = add_sentence_block(b, std::string_view(text).substr(start, end - start), ++s);
            if (i < span_marks.size() && !span_marks[i]->text.empty())
                block_mut(sb).more_mut().rare_mut().attrs.emplace_back("sent_id", span_marks[i]->text);
            entries.push_back(SentenceEntry{start, end, s, sb});
        }
        materialise_tokens(state.annotation, text, b, std::move(analyses), entries, w);
    }
    refresh_span_tokens();
}

void TextModel::segment_default() {
    clear_derived();
    segment_sentences(std::nullopt);
}

std::optional<std::string> TextModel::set_sentences(std::string_view file) {
    clear_derived();
    SentenceState& state = sentence_state();
    if (!tiered && !state.annotation.empty()) return std::string("the document is already tokenized");
    const std::vector<GivenSentence> given = given_sentences(file);
    tiered = true;
    state.bond_set.reset();
    std::unordered_map<BlockIndex, SentenceSpans> spans_of;
    std::size_t next = 0;
    for (const BlockIndex b : tiered_blocks()) {
        const std::string_view t = tier_text(b);
        SentenceSpans spans;
        std::size_t i = 0;
        while (i < t.size()) {
            std::size_t after = i;
            if (is_white_space(next_code_point(t, after))) {
                i = after;
                continue;
            }
            if (next >= given.size())
                return "the sentences file ends before " + text_node_path(b) + " is covered (at " +
                       std::string(leading_chars(t, i)) + ")";
            const GivenSentence& g = given[next];
            const std::optional<std::size_t> end = match_ignoring_space(t, i, g.text);
            if (!end)
                return "sentences line " + std::to_string(g.line) + " does not match the text at " + text_node_path(b) +
                       " (" + std::string(leading_chars(g.text, 0)) + "): the text reads " +
                       std::string(leading_chars(t, i));
            spans.emplace_back(i, *end);
            ++next;
            i = *end;
        }
        spans_of[b] = std::move(spans);
    }
    if (next < given.size())
        return "sentences line " + std::to_string(given[next].line) + " (" +
               std::string(leading_chars(given[next].text, 0)) + ") has no text left to match";
    state.given_sentences = std::move(spans_of);
    state.tiers.clear();
    state.token_index.reset();
    refresh_span_tokens();
    return std::nullopt;
}

void TextModel::refresh_span_tokens() {
    clear_derived();
    std::vector<BlockIndex> spans;
    for (BlockIndex i = 0; i < blocks.size(); ++i)
        if (blocks[i].kind == TextBlockKind::Span && blocks[i].extra && blocks[i].more().rare().range) spans.push_back(i);
    if (spans.empty()) return;
    // The annotated tokens of each host block, in token order, gathered once.
    std::unordered_map<BlockIndex, std::vector<std::uint32_t>> tokens_of_host;
    if (!tiered) {
        const AnnotationLayer& layer = annotation();
        for (std::size_t k = 0; k < layer.annotated_tokens.size(); ++k)
            tokens_of_host[layer.annotated_tokens[k].block].push_back(static_cast<std::uint32_t>(k));
    }
    for (const BlockIndex i : spans) {
        BlockIndex host = i;
        while (blocks[host].kind == TextBlockKind::Span && blocks[host].has_parent()) host = blocks[host].parent;
        const auto [from, to] = *blocks[i].more().rare().range;
        std::vector<std::uint64_t> ids;
        if (tiered) {
            // A host without a tier leaves the span's tokens as they were.
            if (!has_tier(host)) continue;
            const std::shared_ptr<const Tier> t = tier(host);
            for (std::size_t k = 0; k < t->tokens.size(); ++k)
                if (t->tokens[k].start >= from && t->tokens[k].start < to) ids.push_back(text_id::tier_token(host, k));
        } else {
            const AnnotationLayer& layer = annotation();
            for (const std::uint32_t k : tokens_of_host[host]) {
                const std::uint32_t offset = layer.annotated_tokens[k].offset;
                if (offset >= from && offset < to) ids.push_back(text_id::annotated(k));
            }
        }
        block_mut(i).more_mut().rare_mut().span_tokens = std::move(ids);
    }
}

}  // namespace tolvo
