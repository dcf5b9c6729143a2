// A CoNLL-U text as a text model: sections and paragraphs from the newdoc
// and newpar markers, a sentence block per sentence, and for a corpus one
// annotated token per word and empty node, with heads and mentions.
#include <unordered_map>

#include "core/text/white_space.h"
#include "text/annotation/layer.h"
#include "text/model/model.h"
#include "text/readers/conllu/parse.h"
#include "text/readers/conllu/read.h"

namespace tolvo {
namespace {

// The "text" comment, else the forms rebuilt with the blanks MISC allows.
std::string sentence_text(const ConlluSentence& s) {
    for (const auto& [key, value] : s.comments)
        if (key == "text") return value;
    std::string text;
    std::uint32_t multiword_end = 0;
    for (const ConlluToken& t : s.tokens) {
        if (t.empty) continue;
        if (t.range) {
            multiword_end = t.range->second;
        } else if (t.number <= multiword_end) {
            continue;
        }
        text += t.form;
        if (!conllu_no_space_after(t.misc)) text.push_back(' ');
    }
    return std::string(trim_trailing_white_space(text));
}

struct Layout {
    TextModel model;
    std::vector<BlockIndex> sentence_blocks;  // over all documents, in order
};

BlockIndex push_section(TextModel& m, BlockIndex parent, const std::optional<std::string>& title, std::uint8_t level) {
    const BlockIndex b = m.push_block(TextBlockKind::Section, parent);
    TextBlock& block = m.block_mut(b);
    if (title) block.more_mut().rare_mut().title = *title;
    block.set(TextBlock::kFromHeading, true);
    block.level = level;
    return b;
}

void lay_out(Layout& out, const std::optional<std::string_view>& name, const ConlluDocument& doc) {
    TextModel& m = out.model;
    BlockIndex doc_block = 0;
    std::uint8_t newdoc_level = 1;
    if (name) {
        doc_block = push_section(m, 0, std::string(*name), 1);
        newdoc_level = 2;
    }
    std::optional<BlockIndex> section, paragraph;
    for (const ConlluSentence& s : doc.sentences) {
        if (s.newdoc) {
            section = push_section(m, doc_block, s.newdoc->id, newdoc_level);
            paragraph.reset();
            if (s.newpar) paragraph = m.push_block(TextBlockKind::Paragraph, *section);
        } else if (s.newpar) {
            paragraph = m.push_block(TextBlockKind::Paragraph, section.value_or(doc_block));
        }
        const BlockIndex parent = paragraph ? *paragraph : section.value_or(doc_block);
        const BlockIndex b = m.push_block(TextBlockKind::Sentence, parent);
        m.set_own_text(b, sentence_text(s));
        TextBlock& block = m.block_mut(b);
        block.more_mut().rare_mut().ord = out.sentence_blocks.size() + 1;
        block.more_mut().rare_mut().attrs = s.comments;
        out.sentence_blocks.push_back(b);
    }
}

struct CurrentMultiword {
    const ConlluToken* line = nullptr;
    std::optional<std::uint32_t> offset;
};

void add_tokens(TextModel& m, BlockIndex sentence, const ConlluSentence& s, std::uint32_t sentence_number,
                std::uint32_t& word_count) {
    const std::string_view text = m.text(sentence);
    std::size_t search = 0;
    auto find_form = [&](std::string_view form) -> std::optional<std::uint32_t> {
        const std::size_t q = form.empty() ? std::string_view::npos : text.find(form, search);
        if (q == std::string_view::npos) return std::nullopt;
        return static_cast<std::uint32_t>(q);
    };
    CurrentMultiword multiword;
    std::vector<std::pair<NodeId, const ConlluToken*>> pairs;
    pairs.reserve(s.tokens.size());
    AnnotationLayer& layer = m.annotation();
    for (const ConlluToken& t : s.tokens) {
        if (t.range) {
            // Its words spell other forms than the text ("zum" is zu and
            // dem): they stand where the multiword token was found.
            multiword = {&t, find_form(t.form)};
            if (multiword.offset) search = *multiword.offset + t.form.size();
            continue;
        }
        const bool inside = multiword.line && !t.empty && t.number <= multiword.line->range->second;
        if (!inside) multiword = {};
        const std::uint32_t word_number = t.empty ? 0 : ++word_count;
        std::optional<std::pair<std::string_view, std::string_view>> covering;
        if (inside) covering = std::pair<std::string_view, std::string_view>{multiword.line->id, multiword.line->form};
        const NodeId node = m.add_conllu_token(sentence, t, word_number, sentence_number, covering);
        if (!t.empty) {
            std::optional<std::uint32_t> offset;
            if (inside) {
                offset = multiword.offset;
            } else if ((offset = find_form(t.form))) {
                search = *offset + t.form.size();
            }
            if (offset) layer.annotated_tokens[text_id::item_of(node)].offset = *offset;
        }
        pairs.emplace_back(node, &t);
    }
    m.link_heads(pairs);
}

}  // namespace

std::expected<TextModel, std::string> read_conllu(std::span<const ConlluSource> documents, bool corpus) {
    std::vector<ConlluDocument> parsed;
    parsed.reserve(documents.size());
    for (const ConlluSource& d : documents) {
        std::expected<ConlluDocument, std::string> doc = parse_conllu(d.text);
        if (!doc) return std::unexpected(d.name ? std::string(*d.name) + ": " + doc.error() : doc.error());
        parsed.push_back(std::move(*doc));
    }
    Layout out;
    for (std::size_t i = 0; i < parsed.size(); ++i) lay_out(out, documents[i].name, parsed[i]);
    out.model.finish_texts();
    if (!corpus) return std::move(out.model);
    std::uint32_t word_count = 0;
    std::uint32_t sentence_number = 0;
    std::size_t next_block = 0;
    for (const ConlluDocument& doc : parsed)
        for (const ConlluSentence& s : doc.sentences)
            add_tokens(out.model, out.sentence_blocks[next_block++], s, ++sentence_number, word_count);
    std::optional<std::string_view> spec;
    for (const ConlluDocument& doc : parsed) {
        for (const auto& [key, value] : doc.globals)
            if (key == "Entity" && !spec) spec = value;
    }
    out.model.annotation().rebuild_mentions(spec);
    out.model.clear_derived();
    return std::move(out.model);
}

std::expected<TextModel, std::string> TextModel::from_conllu(std::string_view text) {
    const ConlluSource one{std::nullopt, text};
    return read_conllu(std::span(&one, 1), false);
}

std::expected<TextModel, std::string> TextModel::from_conllu_corpus(std::string_view text) {
    const ConlluSource one{std::nullopt, text};
    return read_conllu(std::span(&one, 1), true);
}

std::expected<TextModel, std::string> TextModel::from_conllu_documents(std::span<const ConlluSource> documents) {
    return read_conllu(documents, false);
}

std::expected<TextModel, std::string> TextModel::from_conllu_corpus_documents(
    std::span<const ConlluSource> documents) {
    return read_conllu(documents, true);
}

}  // namespace tolvo
