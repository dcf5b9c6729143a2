// A tagger's CoNLL-U laid over the prose of a document: every FORM found in
// order in the prose, white space between them ignored.
#include <algorithm>

#include "core/syntax/token.h"
#include "core/text/white_space.h"
#include "text/annotation/layer.h"
#include "text/model/model.h"
#include "text/readers/conllu/parse.h"
#include "text/tier/sentence_state.h"
#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

struct Span {
    std::size_t start = 0;
    std::size_t end = 0;
};

struct Joined {
    std::string text;
    std::vector<BlockIndex> blocks;
    std::vector<Span> spans;
};

Joined join_prose(const TextModel& m) {
    Joined j;
    for (const BlockIndex b : m.prose_order()) {
        if (!j.text.empty() || !j.blocks.empty()) j.text += "\n\n";
        const std::size_t start = j.text.size();
        j.text += m.text(b);
        j.blocks.push_back(b);
        j.spans.push_back({start, j.text.size()});
    }
    return j;
}

// The next characters of the text, for a message.
std::string_view preview(std::string_view text, std::size_t at, std::size_t characters) {
    std::size_t end = at;
    for (std::size_t n = 0; n < characters && end < text.size(); ++n) next_code_point(text, end);
    return text.substr(at, end - at);
}

}  // namespace

std::string TextModel::prose_texts() const { return join_prose(*this).text; }

std::optional<std::string> TextModel::annotate_conllu(std::string_view conllu) {
    clear_derived();
    if (tiered || !annotation().empty()) return "the document is already tokenized";
    sentence_state().token_index.reset();
    const Joined joined = join_prose(*this);
    if (joined.blocks.empty()) return "the document has no prose to annotate";
    std::expected<ConlluDocument, std::string> doc = parse_conllu(conllu);
    if (!doc) return std::move(doc.error());

    std::vector<BlockIndex> titled;
    for (BlockIndex b = 0; b < blocks.size(); ++b)
        if (is_titled(b)) titled.push_back(b);
    std::size_t next_titled = 0;
    std::uint32_t word_count = 0, sentence_count = 0;
    auto segment_titles_below = [&](std::size_t limit) {
        for (; next_titled < titled.size() && titled[next_titled] < limit; ++next_titled)
            segment_title(titled[next_titled], word_count, sentence_count);
    };
    const std::string_view text = joined.text;
    std::size_t cursor = 0;
    std::size_t current = 0;
    std::optional<std::size_t> last_block;
    AnnotationLayer& layer = annotation();

    for (const ConlluSentence& s : doc->sentences) {
        std::optional<std::uint32_t> number;
        struct Part {
            std::size_t prose;
            BlockIndex sentence;
            Span span;
            bool has_words = false;
        };
        std::vector<Part> parts;
        std::vector<std::pair<NodeId, const ConlluToken*>> pairs;
        const ConlluToken* multiword = nullptr;
        Span multiword_span;
        auto make = [&](const ConlluToken& t, std::optional<Span> span, const ConlluToken* covering) {
            if (span) {
                while (current + 1 < joined.spans.size() && span->start >= joined.spans[current].end) ++current;
            }
            if (!last_block || *last_block != current) segment_titles_below(joined.blocks[current]);
            if (!number) number = ++sentence_count;
            const std::uint32_t word_number = t.empty ? 0 : ++word_count;
            auto part = std::find_if(parts.begin(), parts.end(), [&](const Part& p) { return p.prose == current; });
            if (part == parts.end()) {
                parts.push_back(Part{current, add_sentence_block(joined.blocks[current], "", *number), {}, false});
                part = parts.end() - 1;
            }
            std::optional<std::pair<std::string_view, std::string_view>> mw;
            if (covering) mw = std::pair<std::string_view, std::string_view>{covering->id, covering->form};
            const NodeId node = add_conllu_token(part->sentence, t, word_number, *number, mw);
            if (span) {
                const std::size_t base = joined.spans[current].start;
                const Span local{span->start - base, std::min(span->end, joined.spans[current].end) - base};
                if (!part->has_words) part->span = local;
                part->span.start = std::min(part->span.start, local.start);
                part->span.end = std::max(part->span.end, local.end);
                part->has_words = true;
                layer.annotated_tokens[text_id::item_of(node)].offset = static_cast<std::uint32_t>(local.start);
            }
            last_block = current;
            pairs.emplace_back(node, &t);
        };
        for (const ConlluToken& t : s.tokens) {
            if (t.empty) {
                make(t, std::nullopt, nullptr);
                continue;
            }
            if (trim_white_space(t.form).empty()) continue;
            if (multiword && !t.range && t.number <= multiword->range->second) {
                make(t, multiword_span, multiword);
                continue;
            }
            multiword = nullptr;
            cursor = text.size() - trim_leading_white_space(text.substr(cursor)).size();
            if (!text.substr(cursor).starts_with(t.form)) {
                const std::uint32_t shown = number ? *number : sentence_count + 1;
                return "CoNLL-U sentence " + std::to_string(shown) + ", token " + t.id + ": " +
                       debug_quote_text(t.form) + " does not align with the text at offset " + std::to_string(cursor) +
                       " (" + debug_quote_text(preview(text, cursor, 24)) + ")";
            }
            const Span span{cursor, cursor + t.form.size()};
            cursor = span.end;
            if (t.range) {
                multiword = &t;
                multiword_span = span;
                continue;
            }
            make(t, span, nullptr);
        }
        for (const Part& p : parts) {
            if (!p.has_words) continue;
            const std::string_view own = text.substr(joined.spans[p.prose].start + p.span.start,
                                                     p.span.end - p.span.start);
            set_own_text(p.sentence, trim_white_space(own));
            block_mut(p.sentence).text = block(p.sentence).own_text;
        }
        link_heads(pairs);
    }
    segment_titles_below(blocks.size());
    std::optional<std::string_view> spec;
    for (const auto& [key, value] : doc->globals)
        if (key == "Entity" && !spec) spec = value;
    layer.rebuild_mentions(spec);
    clear_derived();
    return std::nullopt;
}

}  // namespace tolvo
