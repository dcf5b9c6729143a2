// The records of the text model: the blocks of its tree, the drafts a reader
// hands over to build it, and the document's metadata.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/value/value.h"

namespace tolvo {

using BlockIndex = std::uint32_t;
inline constexpr BlockIndex kNoBlock = UINT32_MAX;

// What a block is; the order is fixed, since the byte is the kind.
enum class TextBlockKind : std::uint8_t {
    Root = 0, Section, Character, Place, Paragraph, Blockquote, UnorderedList, OrderedList,
    UnorderedItem, OrderedItem, Verbatim, Footnote, Endnote, Aside, IndexMark, Ref, Cit, Bib,
    Anchor, Verse, Strophe, Stichos, Sentence, DialogueLine, Dialogue, Span, Milestone, Entry, Sense,
};
inline constexpr std::uint8_t kBlockKindCount = 29;

using AttrList = std::vector<std::pair<std::string, std::string>>;

struct AnalysisEntry {
    std::optional<std::string> fields[6];  // carried as the reader gives them
};

struct InlineAnalysis {
    std::vector<AnalysisEntry> entries;
    std::optional<std::string> label;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

struct SentenceMark {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string text;
};

// The fields that few blocks set, apart from the ones that links and notes
// need, so that a document with a link every few words stays small.
struct BlockRare {
    std::optional<std::string> title;
    std::optional<std::string> attribution;
    std::optional<std::string> lang;
    std::optional<std::string> genus;
    std::optional<std::string> element_name;
    std::optional<std::uint64_t> ord;
    std::uint64_t list_start = 1;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> range;
    std::optional<BlockIndex> character;
    std::optional<BlockIndex> place;
    std::vector<std::uint64_t> mentioned_by;
    std::vector<std::uint64_t> span_tokens;
    AttrList attrs;
    std::vector<std::string> classes;
    std::vector<InlineAnalysis> inline_analyses;
    std::vector<SentenceMark> sentence_marks;
};

// The fields most blocks leave unset, kept apart so that a plain paragraph
// stays small; made on the first write. Ids, link targets and the links
// between notes and their markers are here; the rest one step further.
struct BlockExtra {
    std::optional<std::string> onym;
    std::optional<std::string> target;
    std::optional<std::string> locator;
    std::optional<BlockIndex> note_target;
    std::optional<BlockIndex> link_target;
    std::vector<BlockIndex> callouts;
    std::vector<BlockIndex> referrers;

    BlockExtra() = default;
    BlockExtra(const BlockExtra& other);
    BlockExtra& operator=(const BlockExtra& other);
    BlockExtra(BlockExtra&&) noexcept = default;
    BlockExtra& operator=(BlockExtra&&) noexcept = default;
    ~BlockExtra();

    // The rarer fields, all unset when the block has none.
    const BlockRare& rare() const;
    BlockRare& rare_mut();
    bool has_rare() const { return rare_ != nullptr; }

    // A document with many links or notes makes one of these for each: they
    // are carved from shared slabs rather than taken one by one from the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* piece) noexcept;

private:
    std::unique_ptr<BlockRare> rare_;
};

// A stretch of the model's text store.
struct TextRange {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
};

// One node of the block tree. Its texts live in the model's store (read them
// through the model); the rare fields live in `extra`.
struct TextBlock {
    enum Flag : std::uint16_t {
        kFromHeading = 1 << 0,
        kTabula = 1 << 1,
        kRow = 1 << 2,
        kCell = 1 << 3,
        kCallout = 1 << 4,
        kDangling = 1 << 5,
        kKindOpen = 1 << 6,
        kMargin = 1 << 7,
        kDerived = 1 << 8,
    };

    BlockIndex parent = kNoBlock;
    std::uint16_t flags = 0;
    TextBlockKind kind = TextBlockKind::Root;
    std::uint8_t level = 0;
    std::uint8_t internal = 0;
    std::vector<BlockIndex> children;
    TextRange own_text;
    TextRange text;
    std::unique_ptr<BlockExtra> extra;

    bool has(Flag flag) const { return (flags & flag) != 0; }
    void set(Flag flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }
    bool has_parent() const { return parent != kNoBlock; }
    // The rare fields, all unset when the block has none.
    const BlockExtra& more() const;
    BlockExtra& more_mut();
};

// A plain paragraph costs this much beside its text.
static_assert(sizeof(TextBlock) <= 64);

// The kinds of container an `Open` draft opens.
namespace container {
struct Blockquote {};
struct UnorderedList {};
struct OrderedList { std::uint64_t start = 1; };
struct Item {};
struct Note {
    std::string id;
    bool margin = false;
    std::uint8_t note_kind = 0;  // 0 footnote, 1 endnote, 2 aside
};
struct Entry {
    std::optional<std::uint64_t> number;
    std::optional<std::string> key;
};
struct Sense {};
}  // namespace container

using ContainerKind = std::variant<container::Blockquote, container::UnorderedList, container::OrderedList,
                                   container::Item, container::Note, container::Entry, container::Sense>;

// A cell holds tables and a table holds cells: the cell is declared first and
// defined once the tables it holds are complete types.
struct DraftCell;

inline constexpr std::uint32_t kAtEnd = UINT32_MAX;
inline constexpr std::uint8_t kNoteKindOpen = 255;

// The drafts a reader collects; the variant's index is the draft's byte.
namespace draft {
struct Heading { std::uint8_t level = 1; std::string text; };
struct Paragraph { std::string text; };
struct Speech { bool dialogue = false; std::string speaker; std::string text; };
struct DialogueLine { std::string text; std::vector<std::string> classes; AttrList attrs; };
struct Span { std::uint32_t start = 0; std::uint32_t end = 0; std::string name; std::vector<std::string> classes; AttrList attrs; };
struct HiddenSpan { std::string name; std::string text; std::vector<std::string> classes; AttrList attrs; };
// `end` marks where the unit cited before ends (a verse's end): no block, and
// what follows cites nothing until the next milestone of the scheme.
struct Milestone { std::uint32_t at = kAtEnd; std::string scheme; std::string value; bool end = false; };
struct Attrs { AttrList attrs; };
struct Analysis { std::uint32_t start = 0; std::uint32_t end = 0; std::optional<std::string> label; std::vector<AnalysisEntry> entries; };
struct SentenceMark { std::uint32_t start = 0; std::uint32_t end = 0; std::string text; };
struct Character { std::optional<std::string> id; std::string name; std::string description; std::vector<std::string> names; };
struct Classes { std::vector<std::string> classes; };
struct Text { std::string text; };
struct Open { std::optional<std::string> title; ContainerKind container; };
struct Close { std::optional<std::string> attribution; };
struct Verbatim { std::optional<std::string> lang; std::string text; };
struct Callout { std::uint8_t note_kind = 0; bool margin = false; std::optional<std::uint32_t> at; std::string id; };
struct IndexMark { std::string text; };
struct Ref { std::uint8_t internal = 0; std::optional<std::string> text; std::string target; };
struct Anchor { std::string id; };
struct Cit { std::optional<std::string> locator; std::string target; };
struct Bib { std::optional<std::string> genus; std::string key; std::string text; AttrList fields; };
struct Id { std::string id; };
// `line_classes`, when not empty, runs parallel to `strophes`: a class for
// each line, empty for none.
struct Verse { std::optional<std::string> title; std::optional<std::string> attribution; std::vector<std::vector<std::string>> strophes; std::vector<std::vector<std::string>> line_classes = {}; };
// A verse given line by line, so that what each line holds inline (its
// milestones, spans and callouts) follows the line it stands in: a `Verse`
// without strophes opens it, each `Strophe` opens a stanza in the last verse
// and each `VerseLine` adds a line to the last stanza.
// A `stage` line is no line of verse but a stage direction (or a paragraph of
// prose) standing between the lines: a paragraph of its class in its place in
// the stanza, which the `speaker`, when given, names. A `kept`
// line is a line even when it shows no text (it holds a note's callout alone).
struct Strophe {};
struct VerseLine { std::string text; std::string line_class; bool stage = false; bool kept = false; std::optional<std::string> speaker = {}; };
// `callouts`: the note callouts of the header's cells, which have no block of their own.
// `at`: where a table nested in a cell stands, a byte offset into the cell's text.
struct Table { std::optional<std::string> caption; std::optional<std::vector<std::string>> header; std::vector<std::vector<DraftCell>> rows; std::vector<Callout> callouts = {}; std::uint32_t at = kAtEnd; };
}  // namespace draft

struct DraftCell {
    std::string text;
    std::optional<std::string> label;
    // Tables nested in the cell, in order, each where its `at` places it in the text.
    std::vector<draft::Table> tables = {};
    // Note callouts in the cell, at byte offsets into its text.
    std::vector<draft::Callout> callouts = {};
    // The links in the cell, in order.
    std::vector<draft::Ref> refs = {};
    static DraftCell plain(std::string_view text);
};

inline DraftCell DraftCell::plain(std::string_view text) { return DraftCell{std::string(text), std::nullopt}; }

namespace draft {
// Makes the row of `cells` the table's header, unless a table is nested in
// one of them: a header is labels, which hold no tables. The cells' texts
// become the labels and their note callouts the table's. False, and the
// cells left as they are, when the row stays a row.
inline bool take_header(Table& table, std::vector<DraftCell>& cells) {
    for (const DraftCell& c : cells)
        if (!c.tables.empty()) return false;
    std::vector<std::string>& header = table.header.emplace();
    for (DraftCell& c : cells) {
        header.push_back(std::move(c.text));
        for (Callout& callout : c.callouts) table.callouts.push_back(std::move(callout));
    }
    return true;
}
}  // namespace draft

using DraftBlock = std::variant<draft::Heading, draft::Paragraph, draft::Speech, draft::DialogueLine, draft::Span,
                                draft::HiddenSpan, draft::Milestone, draft::Attrs, draft::Analysis,
                                draft::SentenceMark, draft::Character, draft::Classes, draft::Text, draft::Open,
                                draft::Close, draft::Verbatim, draft::Callout, draft::IndexMark, draft::Ref,
                                draft::Anchor, draft::Cit, draft::Bib, draft::Id, draft::Verse, draft::Table,
                                draft::Strophe, draft::VerseLine>;

// The document's metadata as its reader found it.
struct DocumentMeta {
    std::vector<std::pair<std::string, std::vector<std::string>>> entries;
    std::vector<std::string> keywords;
    std::optional<std::string> title;
    std::optional<std::string> description;
    std::optional<std::string> author;
    std::optional<std::string> category;
    std::optional<Value> published;
    std::optional<Value> modified;

    // Appends a normalised value under the key; empty keys and values are ignored.
    void set(std::string_view key, std::string_view value);
    // Appends a normalised keyword unless it is empty or present ignoring ASCII case.
    void add_keyword(std::string_view text);

private:
    // The ASCII-folded keywords, so a long keyword list is checked in linear time.
    std::unordered_set<std::string> folded_keywords_;
};

// The entry's value: Text for one value, a List of Texts for several.
std::optional<Value> meta_entry_value(const std::vector<std::pair<std::string, std::vector<std::string>>>& entries,
                                      std::string_view key);

// Runs of Unicode white space become one blank; the ends are trimmed.
std::string normalize_space(std::string_view text);

// Whether a reader's items of a paragraph hold one of kind `Item`: a
// paragraph of a note's callout alone is still a paragraph, which holds it.
template <class Item, class Items>
bool holds_item(const Items& items) {
    for (const auto& it : items)
        if (std::holds_alternative<Item>(it)) return true;
    return false;
}

// Nests `table` in `cell` where the cell's text read so far ends, so that the
// text read after it follows it.
void nest_table(DraftCell& cell, draft::Table table);
// The cell's text with its white space folded piece by piece around the
// tables nested in it, each table kept between the same texts.
void fold_cell_text(DraftCell& cell);
// The pieces of the cell's text: the one before its first nested table, then
// the one after each table, white space folded.
std::vector<std::string> cell_text_pieces(const DraftCell& cell);

// A trait name made of a keyword: letters, digits and "+-._" kept, other
// runs one "-", no "-" at the start or the end.
std::string slugify(std::string_view text);

}  // namespace tolvo
