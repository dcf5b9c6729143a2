// A document's reference list and its in-text citations read under one
// bibliographic standard: the entries become bib blocks keyed by their
// number or author and year, each citation a cit block under the block that
// cites it, and the links from citations to entries are rebuilt.
#include <string>
#include <vector>

#include "core/bibref/markers.h"
#include "core/bibref/reference.h"
#include "text/model/model.h"
#include "text/model/words.h"
#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

using BlockKind = TextBlockKind;

struct Entry {
    BlockIndex block;
    ParsedReference reference;
};

struct Citation {
    std::string key;
    BlockIndex block;
    std::optional<std::string> locator;
};

bool is_item(BlockKind kind) { return kind == BlockKind::UnorderedItem || kind == BlockKind::OrderedItem; }

bool has_letters(std::string_view text, std::size_t wanted) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size() && count < wanted;)
        if (is_reference_letter(next_code_point(text, i))) ++count;
    return count >= wanted;
}

// For each block, whether a block above it passes the test. A parent
// always precedes its children in block order, so one pass finds them all.
template <class Test>
std::vector<bool> below(const TextModel& m, Test test) {
    std::vector<bool> out(m.blocks.size(), false);
    for (BlockIndex b = 0; b < m.blocks.size(); ++b) {
        const BlockIndex p = m.block(b).parent;
        if (p != kNoBlock && p < b) out[b] = out[p] || test(m.block(p));
    }
    return out;
}

bool is_note_body(const TextBlock& x) { return is_note_kind(x.kind) && !x.has(TextBlock::kCallout); }

// Whether the block may be an entry before its text is parsed: a paragraph
// or list item outside notes; a paragraph of an item leaves it to the item.
bool may_be_entry(const TextModel& m, BlockIndex b, bool in_note) {
    const TextBlock& x = m.block(b);
    if (in_note || x.has(TextBlock::kCallout)) return false;
    if (x.kind != BlockKind::Paragraph && !is_item(x.kind)) return false;
    if (x.kind == BlockKind::Paragraph && x.has_parent() && is_item(m.block(x.parent).kind)) return false;
    return has_letters(m.text(b), 8);
}

std::optional<ParsedReference> entry_reference(std::string_view standard, std::string_view text) {
    ReferenceResult result = parse_reference(standard, text);
    auto* parsed = std::get_if<std::optional<ParsedReference>>(&result);
    if (!parsed || !*parsed) return std::nullopt;
    const ReferenceFields& fields = (*parsed)->fields;
    if (!lookup_pair_text(fields, "title")) return std::nullopt;
    if (!lookup_pair_text(fields, "author") && !lookup_pair_text(fields, "year")) return std::nullopt;
    return std::move(*parsed);
}

// The number an ordered list gives the item (the block or its parent).
std::optional<std::string> list_number(const TextModel& m, BlockIndex b) {
    BlockIndex item = b;
    if (m.block(b).kind != BlockKind::OrderedItem) {
        item = m.block(b).parent;
        if (item == kNoBlock || m.block(item).kind != BlockKind::OrderedItem) return std::nullopt;
    }
    const BlockIndex list = m.block(item).parent;
    if (list == kNoBlock) return std::nullopt;
    const std::vector<BlockIndex>& siblings = m.block(list).children;
    std::uint64_t position = 0;
    while (position < siblings.size() && siblings[position] != item) ++position;
    return std::to_string(m.block(list).more().rare().list_start + position);
}

std::string entry_key(const TextModel& m, const Entry& e) {
    if (e.reference.label) return *e.reference.label;
    if (std::optional<std::string> number = list_number(m, e.block)) return *number;
    std::string key;
    if (std::optional<std::string_view> author = lookup_pair_text(e.reference.fields, "author"))
        key = author->substr(0, author->find_first_of(", "));
    if (std::optional<std::string_view> year = lookup_pair_text(e.reference.fields, "year")) key += *year;
    return key;
}

std::optional<std::string> reference_field_text(const ReferenceFields& fields, std::string_view name) {
    std::optional<std::string_view> value = lookup_pair_text(fields, name);
    return value ? std::optional<std::string>(*value) : std::nullopt;
}

void make_entry(TextModel& m, const Entry& e, const std::string& key) {
    const std::string text(m.text(e.block));
    m.set_own_text(e.block, text);
    TextBlock& x = m.block_mut(e.block);
    x.kind = BlockKind::Bib;
    BlockExtra& more = x.more_mut();
    more.onym = key;
    more.rare_mut().attrs = copy_field_pairs(e.reference.fields);
    more.rare_mut().genus = e.reference.genus ? std::optional<std::string>(*e.reference.genus) : std::nullopt;
}

bool may_cite(const TextModel& m, BlockIndex b) {
    const TextBlock& x = m.block(b);
    if (x.has(TextBlock::kCallout) || x.text.size == 0) return false;
    return x.kind == BlockKind::Paragraph || is_item(x.kind) || x.kind == BlockKind::Footnote ||
           x.kind == BlockKind::Endnote;
}

// The citations of every citing block in block order. A block with a
// citing block below it reads only its own text: the text below is read
// where it stands, so that no citation is counted twice. The paragraphs of
// an entry are the entry, so its own number is no citation of itself.
std::vector<Citation> find_all_citations(const TextModel& m, const std::vector<CitationEntry>& entries) {
    const std::size_t n = m.blocks.size();
    const std::vector<bool> in_entry = below(m, [](const TextBlock& x) { return x.kind == BlockKind::Bib; });
    std::vector<bool> cites(n, false);
    std::vector<bool> cites_below(n, false);
    for (BlockIndex b = 0; b < n; ++b) cites[b] = m.block(b).kind != BlockKind::Bib && !in_entry[b] && may_cite(m, b);
    for (BlockIndex b = 0; b < n; ++b) {
        if (!cites[b]) continue;
        for (BlockIndex at = m.block(b).parent; at != kNoBlock && !cites_below[at]; at = m.block(at).parent)
            cites_below[at] = true;
    }
    std::vector<Citation> out;
    for (BlockIndex b = 0; b < n; ++b) {
        if (!cites[b]) continue;
        for (CitationMarker& marker : find_citation_markers(cites_below[b] ? m.own_text(b) : m.text(b))) {
            std::optional<std::string> key = std::move(marker.key);
            if (!key && marker.author) key = match_citation(*marker.author, marker.year, entries);
            if (key) out.push_back(Citation{std::move(*key), b, std::move(marker.locator)});
        }
    }
    return out;
}

}  // namespace

std::expected<std::size_t, std::string> TextModel::find_references(std::string_view standard) {
    clear_derived();
    bool known = false;
    for (std::string_view name : kReferenceStandards) known = known || name == standard;
    if (!known) {
        std::string message = "unknown standard " + std::string(standard) + " for references= \u2014 this build reads ";
        for (std::string_view name : kReferenceStandards) {
            if (name != kReferenceStandards[0]) message += ", ";
            message += name;
        }
        return std::unexpected(std::move(message));
    }
    const std::vector<bool> in_note = below(*this, is_note_body);
    std::vector<Entry> found;
    for (BlockIndex b = 0; b < blocks.size(); ++b) {
        if (!may_be_entry(*this, b, in_note[b])) continue;
        if (std::optional<ParsedReference> reference = entry_reference(standard, text(b)))
            found.push_back(Entry{b, std::move(*reference)});
    }
    if (found.empty()) return 0;
    std::vector<CitationEntry> entries;
    entries.reserve(found.size());
    for (const Entry& e : found) {
        std::string key = entry_key(*this, e);
        entries.push_back(CitationEntry{key, reference_field_text(e.reference.fields, "author"),
                                        reference_field_text(e.reference.fields, "year")});
        make_entry(*this, e, key);
    }
    for (Citation& c : find_all_citations(*this, entries)) {
        const BlockIndex cit = push_block(BlockKind::Cit, c.block);
        TextBlock& x = block_mut(cit);
        x.internal = 1;
        x.more_mut().target = std::move(c.key);
        x.more_mut().locator = std::move(c.locator);
    }
    for (TextBlock& x : blocks) {
        if (x.kind == BlockKind::Cit) {
            x.set(TextBlock::kDangling, false);
            if (x.extra) x.extra->link_target.reset();
        }
        if (x.extra) x.extra->referrers.clear();
    }
    anchor_ids = resolve_references(blocks);
    if (bib_aliases.empty())
        for (auto& [alias, field] : latin_to_english_fields()) bib_aliases.emplace(alias, field);
    return found.size();
}

}  // namespace tolvo
