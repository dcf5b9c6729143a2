#include "text/model/builder.h"

#include <algorithm>
#include <utility>

#include "core/interrupt/interrupt.h"
#include "core/text/white_space.h"

namespace tolvo {

namespace {

using K = TextBlockKind;

std::optional<std::string> present(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> normalized(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return present(normalize_space(*text));
}

std::optional<std::string> trimmed(std::string_view text) { return present(std::string(trim_white_space(text))); }

bool is_utf8_boundary(std::string_view text, std::uint32_t at) {
    return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

}  // namespace

TextModelBuilder::TextModelBuilder() = default;

void TextModelBuilder::add(DraftBlock&& draft) {
    // A paragraph of a callout alone is still pending across the bookmarks before its callout (Word
    // marks a cross-referenced note's callout so).
    if (!std::holds_alternative<draft::Callout>(draft) && !std::holds_alternative<draft::Id>(draft) &&
        !std::holds_alternative<draft::Anchor>(draft))
        empty_paragraph_ = false;
    std::visit([this](auto& d) { on(d); }, draft);
}

BlockIndex TextModelBuilder::current_parent() const {
    if (!containers_.empty()) return containers_.back();
    if (!sections_.empty()) return sections_.back();
    return 0;
}

void TextModelBuilder::append_to_own_text(BlockIndex b, std::string_view text) {
    const std::string_view own = model_.own_text(b);
    if (own.empty()) {
        model_.set_own_text(b, text);
        return;
    }
    std::string joined;
    joined.reserve(own.size() + 1 + text.size());
    joined.append(own).push_back(' ');
    joined.append(text);
    model_.set_own_text(b, joined);
}

// Descends from the host through the span children whose range holds the
// new one (a point for milestones), from the last child backwards.
BlockIndex TextModelBuilder::span_parent(BlockIndex host, std::uint32_t start, std::uint32_t end, bool point) const {
    BlockIndex candidate = host;
    for (bool descended = true; descended;) {
        descended = false;
        const std::vector<BlockIndex>& children = model_.block(candidate).children;
        for (auto it = children.rbegin(); it != children.rend(); ++it) {
            const TextBlock& child = model_.block(*it);
            if (child.kind != K::Span || !child.extra || !child.extra->rare().range) continue;
            const auto [rs, re] = *child.extra->rare().range;
            const bool holds = point ? (rs <= start && start <= re && !(rs == start && re == start))
                                     : (rs <= start && re >= end && !(rs == start && re == end));
            if (holds) {
                candidate = *it;
                descended = true;
                break;
            }
        }
    }
    return candidate;
}

void TextModelBuilder::on(draft::Heading& d) {
    std::string text = normalize_space(d.text);
    if (!containers_.empty()) {
        if (text.empty()) return;
        const BlockIndex p = push(K::Paragraph, containers_.back());
        model_.set_own_text(p, text);
        return;
    }
    while (!sections_.empty() && model_.block(sections_.back()).level >= d.level) sections_.pop_back();
    const BlockIndex s = push(K::Section, sections_.empty() ? 0 : sections_.back());
    TextBlock& block = model_.block_mut(s);
    block.more_mut().rare_mut().title = std::move(text);
    block.set(TextBlock::kFromHeading, true);
    block.level = d.level;
    sections_.push_back(s);
    current_block_ = current_element_ = s;
}

void TextModelBuilder::on(draft::Paragraph& d) {
    const std::string text = normalize_space(d.text);
    if (text.empty()) {
        empty_paragraph_ = true;
        return;
    }
    const BlockIndex p = push(K::Paragraph, current_parent());
    model_.set_own_text(p, text);
    current_block_ = current_element_ = p;
}

void TextModelBuilder::on(draft::Speech& d) {
    const std::string text = normalize_space(d.text);
    if (text.empty()) return;
    const BlockIndex p = push(d.dialogue ? K::Dialogue : K::Paragraph, current_parent());
    model_.set_own_text(p, text);
    if (std::optional<std::string> speaker = present(normalize_space(d.speaker)))
        model_.block_mut(p).more_mut().rare_mut().title = std::move(speaker);
    current_block_ = current_element_ = p;
}

void TextModelBuilder::on(draft::DialogueLine& d) {
    const std::string text = normalize_space(d.text);
    if (text.empty()) return;
    const BlockIndex p = push(K::DialogueLine, current_parent());
    model_.set_own_text(p, text);
    if (!d.classes.empty() || !d.attrs.empty()) {
        BlockExtra& more = model_.block_mut(p).more_mut();
        more.rare_mut().classes = std::move(d.classes);
        more.rare_mut().attrs = std::move(d.attrs);
    }
    current_block_ = current_element_ = p;
}

// The host of a span: an open entry or sense whose title the span marks,
// else the current block.
std::optional<TextModelBuilder::SpanHost> TextModelBuilder::span_host() const {
    if (!containers_.empty()) {
        const TextBlock& top = model_.block(containers_.back());
        if ((top.kind == K::Entry || top.kind == K::Sense) &&
            (current_block_ == kNoBlock || current_block_ < containers_.back())) {
            const std::optional<std::string>& title = top.more().rare().title;
            return SpanHost{containers_.back(), title ? std::string_view(*title) : std::string_view()};
        }
    }
    if (current_block_ == kNoBlock) return std::nullopt;
    return SpanHost{current_block_, model_.own_text(current_block_)};
}

void TextModelBuilder::on(draft::Span& d) {
    const std::optional<SpanHost> host = span_host();
    if (!host) return;
    std::string text;
    if (d.start < d.end && d.end <= host->text.size() && is_utf8_boundary(host->text, d.start) &&
        is_utf8_boundary(host->text, d.end))
        text.assign(host->text.substr(d.start, d.end - d.start));
    const BlockIndex s = push(K::Span, span_parent(host->block, d.start, d.end, false));
    model_.set_own_text(s, text);
    BlockExtra& more = model_.block_mut(s).more_mut();
    more.rare_mut().element_name = std::move(d.name);
    more.rare_mut().range = std::pair{d.start, d.end};
    more.rare_mut().classes = std::move(d.classes);
    more.rare_mut().attrs = std::move(d.attrs);
}

void TextModelBuilder::on(draft::HiddenSpan& d) {
    const std::optional<SpanHost> host = span_host();
    if (!host) return;
    const auto length = static_cast<std::uint32_t>(host->text.size());
    const BlockIndex s = push(K::Span, host->block);
    model_.set_own_text(s, normalize_space(d.text));
    BlockExtra& more = model_.block_mut(s).more_mut();
    more.rare_mut().element_name = std::move(d.name);
    more.rare_mut().range = std::pair{length, length};
    more.rare_mut().classes = std::move(d.classes);
    if (std::find(more.rare_mut().classes.begin(), more.rare_mut().classes.end(), "hidden") == more.rare_mut().classes.end())
        more.rare_mut().classes.emplace_back("hidden");
    more.rare_mut().attrs = std::move(d.attrs);
}

void TextModelBuilder::on(draft::Milestone& d) {
    if (current_block_ == kNoBlock) return;
    const std::uint32_t at =
        d.at == kAtEnd ? static_cast<std::uint32_t>(model_.own_text(current_block_).size()) : d.at;
    if (d.end) {
        model_.cite_ends.emplace_back(current_block_, at, std::move(d.scheme));
        return;
    }
    const BlockIndex m = push(K::Milestone, span_parent(current_block_, at, at, true));
    BlockExtra& more = model_.block_mut(m).more_mut();
    more.rare_mut().range = std::pair{at, at};
    more.rare_mut().attrs = {{"scheme", std::move(d.scheme)}, {"value", std::move(d.value)}};
}

void TextModelBuilder::on(draft::Attrs& d) {
    if (current_element_ == kNoBlock) return;
    AttrList& attrs = model_.block_mut(current_element_).more_mut().rare_mut().attrs;
    for (auto& pair : d.attrs) attrs.push_back(std::move(pair));
}

void TextModelBuilder::on(draft::Analysis& d) {
    if (current_block_ == kNoBlock) return;
    model_.block_mut(current_block_)
        .more_mut()
        .rare_mut().inline_analyses.push_back(InlineAnalysis{std::move(d.entries), std::move(d.label), d.start, d.end});
}

void TextModelBuilder::on(draft::SentenceMark& d) {
    if (current_block_ == kNoBlock) return;
    model_.block_mut(current_block_).more_mut().rare_mut().sentence_marks.push_back(SentenceMark{d.start, d.end, std::move(d.text)});
}

void TextModelBuilder::on(draft::Character& d) {
    const BlockIndex c = push(K::Character, current_parent());
    model_.set_own_text(c, normalize_space(d.description));
    BlockExtra& more = model_.block_mut(c).more_mut();
    more.rare_mut().title = present(normalize_space(d.name));
    more.onym = std::move(d.id);
    more.rare_mut().classes = std::move(d.names);
    current_element_ = c;
}

void TextModelBuilder::on(draft::Classes& d) {
    if (current_element_ == kNoBlock) return;
    std::vector<std::string>& classes = model_.block_mut(current_element_).more_mut().rare_mut().classes;
    for (std::string& c : d.classes)
        if (std::find(classes.begin(), classes.end(), c) == classes.end()) classes.push_back(std::move(c));
}

void TextModelBuilder::on(draft::Text& d) {
    const std::string text = normalize_space(d.text);
    if (text.empty()) return;
    if (!containers_.empty()) {
        append_to_own_text(containers_.back(), text);
        current_block_ = containers_.back();
        return;
    }
    const BlockIndex p = push(K::Paragraph, sections_.empty() ? 0 : sections_.back());
    model_.set_own_text(p, text);
    current_block_ = p;
}

void TextModelBuilder::on(draft::Open& d) {
    const BlockIndex parent = current_parent();
    if (auto* note = std::get_if<container::Note>(&d.container)) {
        const std::uint8_t kind = note->note_kind <= 2 ? note->note_kind : 0;
        const BlockIndex n = push(static_cast<K>(static_cast<std::uint8_t>(K::Footnote) + kind), 0);
        TextBlock& block = model_.block_mut(n);
        if (std::optional<std::string> id = trimmed(note->id)) block.more_mut().onym = std::move(id);
        block.set(TextBlock::kMargin, note->margin);
        containers_.push_back(n);
        current_block_ = n;
        return;
    }
    K kind = K::Blockquote;
    if (std::holds_alternative<container::UnorderedList>(d.container)) kind = K::UnorderedList;
    else if (std::holds_alternative<container::OrderedList>(d.container)) kind = K::OrderedList;
    else if (std::holds_alternative<container::Entry>(d.container)) kind = K::Entry;
    else if (std::holds_alternative<container::Sense>(d.container)) kind = K::Sense;
    else if (std::holds_alternative<container::Item>(d.container))
        kind = model_.block(parent).kind == K::OrderedList ? K::OrderedItem : K::UnorderedItem;
    const BlockIndex c = push(kind, parent);
    if (std::optional<std::string> title = normalized(d.title)) model_.block_mut(c).more_mut().rare_mut().title = std::move(title);
    if (const auto* list = std::get_if<container::OrderedList>(&d.container))
        model_.block_mut(c).more_mut().rare_mut().list_start = list->start;
    if (kind == K::OrderedItem) {
        std::uint64_t count = 0;
        for (BlockIndex sibling : model_.block(parent).children)
            if (model_.block(sibling).kind == K::OrderedItem) ++count;
        model_.block_mut(c).more_mut().rare_mut().ord = count + model_.block(parent).more().rare().list_start - 1;
    }
    if (const auto* entry = std::get_if<container::Entry>(&d.container)) {
        BlockExtra& more = model_.block_mut(c).more_mut();
        more.rare_mut().ord = entry->number;
        if (std::optional<std::string> key = normalized(entry->key)) more.onym = std::move(key);
        else if (more.rare().title) more.onym = more.rare().title;
    }
    current_element_ = c;
    containers_.push_back(c);
}

void TextModelBuilder::on(draft::Close& d) {
    if (containers_.empty()) return;
    const BlockIndex c = containers_.back();
    containers_.pop_back();
    std::optional<std::string> attribution = normalized(d.attribution);
    TextBlock& block = model_.block_mut(c);
    if (attribution || (block.extra && block.extra->has_rare())) block.more_mut().rare_mut().attribution = std::move(attribution);
}

void TextModelBuilder::on(draft::Verbatim& d) {
    const BlockIndex v = push(K::Verbatim, current_parent());
    model_.set_own_text(v, d.text);
    if (d.lang && !d.lang->empty()) model_.block_mut(v).more_mut().rare_mut().lang = std::move(d.lang);
    current_element_ = v;
}

// A callout stands in its paragraph, also in one that holds nothing else:
// never at the root, where it would count as a note.
void TextModelBuilder::on(draft::Callout& d) {
    if (std::exchange(empty_paragraph_, false)) current_block_ = current_element_ = push(K::Paragraph, current_parent());
    add_callout(d, current_block_or_root());
}

void TextModelBuilder::add_callout(draft::Callout& d, BlockIndex parent) {
    const bool open = d.note_kind == kNoteKindOpen;
    const std::uint8_t kind = open || d.note_kind > 2 ? 0 : d.note_kind;
    const BlockIndex c = push(static_cast<K>(static_cast<std::uint8_t>(K::Footnote) + kind), parent);
    TextBlock& block = model_.block_mut(c);
    block.set(TextBlock::kCallout, true);
    block.set(TextBlock::kKindOpen, open);
    block.set(TextBlock::kMargin, d.margin);
    if (d.at) block.more_mut().rare_mut().range = std::pair{*d.at, *d.at};
    if (std::optional<std::string> id = trimmed(d.id)) block.more_mut().onym = std::move(id);
}

void TextModelBuilder::on(draft::IndexMark& d) {
    const BlockIndex m = push(K::IndexMark, current_block_or_root());
    const std::string_view text(d.text);
    if (std::optional<std::string> term = present(normalize_space(text.substr(0, text.find('|')))))
        model_.block_mut(m).more_mut().onym = std::move(term);
}

void TextModelBuilder::on(draft::Ref& d) { add_ref(d, current_block_or_root()); }

void TextModelBuilder::add_ref(draft::Ref& d, BlockIndex parent) {
    const BlockIndex r = push(K::Ref, parent);
    TextBlock& block = model_.block_mut(r);
    block.internal = d.internal;
    if (std::optional<std::string> target = trimmed(d.target)) block.more_mut().target = std::move(target);
    if (d.text) model_.set_own_text(r, normalize_space(*d.text));
}

void TextModelBuilder::on(draft::Anchor& d) {
    const BlockIndex a = push(K::Anchor, current_block_or_root());
    if (std::optional<std::string> id = trimmed(d.id)) model_.block_mut(a).more_mut().onym = std::move(id);
}

void TextModelBuilder::on(draft::Cit& d) {
    const BlockIndex c = push(K::Cit, current_block_or_root());
    TextBlock& block = model_.block_mut(c);
    block.internal = 1;
    if (std::optional<std::string> target = trimmed(d.target)) block.more_mut().target = std::move(target);
    if (d.locator) {
        if (std::optional<std::string> locator = trimmed(*d.locator)) block.more_mut().locator = std::move(locator);
    }
}

void TextModelBuilder::on(draft::Bib& d) {
    const BlockIndex b = push(K::Bib, current_parent());
    model_.set_own_text(b, normalize_space(d.text));
    BlockExtra& more = model_.block_mut(b).more_mut();
    more.onym = trimmed(d.key);
    if (d.genus) more.rare_mut().genus = trimmed(*d.genus);
    for (auto& [name, value] : d.fields) {
        std::string n(trim_white_space(name));
        std::string v = normalize_space(value);
        if (!n.empty() && !v.empty()) more.rare_mut().attrs.emplace_back(std::move(n), std::move(v));
    }
    current_element_ = b;
}

void TextModelBuilder::on(draft::Id& d) {
    std::optional<std::string> id = trimmed(d.id);
    if (!id) return;
    if (current_element_ != kNoBlock && !model_.block(current_element_).more().onym) {
        model_.block_mut(current_element_).more_mut().onym = std::move(id);
        return;
    }
    const BlockIndex a = push(K::Anchor, current_block_or_root());
    model_.block_mut(a).more_mut().onym = std::move(id);
}

void TextModelBuilder::on(draft::Verse& d) {
    const BlockIndex v = push(K::Verse, current_parent());
    {
        BlockExtra& more = model_.block_mut(v).more_mut();
        more.rare_mut().title = normalized(d.title);
        more.rare_mut().attribution = normalized(d.attribution);
    }
    std::uint64_t strophe_number = 0;
    std::uint64_t line_number = 0;
    for (std::size_t si = 0; si < d.strophes.size(); ++si) {
        const std::vector<std::string>& strophe = d.strophes[si];
        const BlockIndex s = push(K::Strophe, v);
        model_.block_mut(s).more_mut().rare_mut().ord = ++strophe_number;
        for (std::size_t li = 0; li < strophe.size(); ++li) {
            std::string cls;
            if (si < d.line_classes.size() && li < d.line_classes[si].size()) cls = d.line_classes[si][li];
            if (add_stichos(s, strophe[li], line_number + 1, std::move(cls))) ++line_number;
        }
    }
    current_block_ = current_element_ = verse_ = v;
    strophe_ = kNoBlock;
    verse_strophes_ = strophe_number;
    verse_lines_ = line_number;
}

void TextModelBuilder::on(draft::Strophe&) {
    if (verse_ == kNoBlock) return;
    strophe_ = push(K::Strophe, verse_);
    model_.block_mut(strophe_).more_mut().rare_mut().ord = ++verse_strophes_;
}

std::optional<BlockIndex> TextModelBuilder::add_stichos(BlockIndex strophe, std::string_view text, std::uint64_t ord,
                                                        std::string cls, bool kept) {
    const std::string_view cut = trim_trailing_white_space(text);
    if (!kept && trim_leading_white_space(cut).empty()) return std::nullopt;
    const BlockIndex l = push(K::Stichos, strophe);
    model_.set_own_text(l, cut);
    model_.block_mut(l).more_mut().rare_mut().ord = ord;
    if (!cls.empty()) model_.block_mut(l).more_mut().rare_mut().classes.push_back(std::move(cls));
    return l;
}

void TextModelBuilder::on(draft::VerseLine& d) {
    if (strophe_ == kNoBlock) return;
    if (d.stage) {
        const std::string text = normalize_space(d.text);
        if (text.empty()) return;
        const BlockIndex p = push(K::Paragraph, strophe_);
        model_.set_own_text(p, text);
        if (!d.line_class.empty()) model_.block_mut(p).more_mut().rare_mut().classes.push_back(std::move(d.line_class));
        if (std::optional<std::string> speaker = normalized(d.speaker)) model_.block_mut(p).more_mut().rare_mut().title = std::move(speaker);
        current_block_ = p;
        return;
    }
    if (std::optional<BlockIndex> l = add_stichos(strophe_, d.text, verse_lines_ + 1, std::move(d.line_class), d.kept)) {
        ++verse_lines_;
        current_block_ = *l;
    }
}

void TextModelBuilder::on(draft::Table& d) { add_table(d, current_parent()); }

void TextModelBuilder::add_table(draft::Table& d, BlockIndex parent) {
    const BlockIndex t = push(K::OrderedList, parent);
    model_.block_mut(t).set(TextBlock::kTabula, true);
    if (std::optional<std::string> caption = normalized(d.caption)) model_.block_mut(t).more_mut().rare_mut().title = std::move(caption);
    for (draft::Callout& callout : d.callouts) add_callout(callout, t);
    std::uint64_t row_number = 0;
    for (std::vector<DraftCell>& row : d.rows) {
        const BlockIndex r = push(K::OrderedItem, t);
        model_.block_mut(r).set(TextBlock::kRow, true);
        model_.block_mut(r).more_mut().rare_mut().ord = ++row_number;
        const BlockIndex cells = push(K::UnorderedList, r);
        for (std::size_t column = 0; column < row.size(); ++column) {
            const std::vector<std::string> pieces = cell_text_pieces(row[column]);
            const std::string& text = pieces.front();
            if (text.empty() && row[column].tables.empty() && row[column].callouts.empty() && row[column].refs.empty())
                continue;
            const BlockIndex c = push(K::UnorderedItem, cells);
            if (!text.empty()) model_.set_own_text(c, text);
            TextBlock& cell = model_.block_mut(c);
            cell.set(TextBlock::kCell, true);
            std::optional<std::string> label;
            if (row[column].label) label = normalized(row[column].label);
            else if (d.header && column < d.header->size()) label = present(normalize_space((*d.header)[column]));
            if (label) cell.more_mut().rare_mut().title = std::move(label);
            for (draft::Callout& callout : row[column].callouts) add_callout(callout, c);
            for (draft::Ref& ref : row[column].refs) add_ref(ref, c);
            // Readers hold tables to kMaxNestedTables deep. The text after a nested
            // table is a paragraph of the cell after it.
            for (std::size_t i = 0; i < row[column].tables.size(); ++i) {
                add_table(row[column].tables[i], c);
                if (pieces[i + 1].empty()) continue;
                model_.set_own_text(push(K::Paragraph, c), pieces[i + 1]);
            }
        }
    }
}

// A model whose reading the user stopped is given up whole: the caller raises the interrupt, and
// an empty model holds nothing half laid out.
TextModel TextModelBuilder::finish() && {
    if (interrupt_requested()) return TextModel{};
    resolve_note_callouts(model_.blocks);
    model_.anchor_ids = TextModel::resolve_references(model_.blocks);
    if (interrupt_requested()) return TextModel{};
    model_.finish_texts();
    if (interrupt_requested()) return TextModel{};
    model_.relink_cast();
    return std::move(model_);
}

TextModel TextModel::build(std::vector<DraftBlock> drafts) {
    TextModelBuilder builder;
    InterruptTicker ticker;
    for (DraftBlock& d : drafts) {
        if (ticker.tick()) break;
        builder.add(std::move(d));
        d = draft::Paragraph{};  // gives up the draft's texts as soon as they are laid out
    }
    drafts.clear();
    drafts.shrink_to_fit();
    return std::move(builder).finish();
}

}  // namespace tolvo
