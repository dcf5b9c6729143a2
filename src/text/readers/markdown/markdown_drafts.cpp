// The walk of the cmark-gfm tree as a stream of enter and exit events, each
// turned into the drafts of the text model.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm/node.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <functional>
#include <future>
#include <memory>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <variant>

#include "core/text/white_space.h"
#include "text/model/builder.h"
#include "text/readers/markdown/cmark_document.h"
#include "text/readers/markdown/markdown.h"
#include "text/readers/markdown/markdown_source.h"

namespace tolvo {

namespace {

struct LinkRecord {
    std::string target;
    std::string text;
};

struct TableState {
    std::optional<std::vector<std::string>> header;
    std::vector<std::vector<DraftCell>> rows;
    std::vector<std::string> cells;
};

enum class TablePart : std::uint8_t { None, Table, Row, Cell };

// The table extension's node types, learnt by name the first time each
// type is met: emphasis and inline HTML come here for every node, and a
// name comparison for each of them costs more than the rest of their walk.
class TableTypes {
public:
    TablePart of(cmark_node* node) {
        const cmark_node_type type = cmark_node_get_type(node);
        for (const auto& [known, part] : seen_)
            if (known == type) return part;
        const std::string_view name = cmark_node_get_type_string(node);
        TablePart part = TablePart::None;
        if (name == "table") part = TablePart::Table;
        else if (name == "table_row" || name == "table_header") part = TablePart::Row;
        else if (name == "table_cell") part = TablePart::Cell;
        seen_.emplace_back(type, part);
        return part;
    }

private:
    std::vector<std::pair<cmark_node_type, TablePart>> seen_;
};

std::string literal_of(cmark_node* node) {
    const char* literal = cmark_node_get_literal(node);
    return literal == nullptr ? std::string() : std::string(literal);
}

// A text or code span's literal as the parse holds it: cmark_node_get_literal
// would copy it into a string of its own, for every such node.
std::string_view literal_view(cmark_node* node) {
    const cmark_chunk& chunk = node->as.literal;
    if (chunk.len <= 0) return {};
    return {reinterpret_cast<const char*>(chunk.data), static_cast<std::size_t>(chunk.len)};
}

// A paragraph of a tight list item is the item's own text, not a paragraph.
bool in_tight_item(cmark_node* paragraph) {
    cmark_node* item = cmark_node_parent(paragraph);
    if (item == nullptr || cmark_node_get_type(item) != CMARK_NODE_ITEM) return false;
    cmark_node* list = cmark_node_parent(item);
    return list != nullptr && cmark_node_get_list_tight(list) != 0;
}

// Hands each draft to the model's builder as it is made, or, without one,
// collects them.
class Converter {
public:
    // A converter whose `ids_later` leaves each heading's id as its text
    // alone gives it, for `pending_ids`, since a piece of the text walked on
    // its own does not know the ids the text before it has used.
    explicit Converter(TextModelBuilder* builder, bool ids_later = false) : builder_(builder), ids_later_(ids_later) {}

    std::vector<DraftBlock> drafts;

    // The headings' id drafts left to be made unique, in order.
    struct PendingId {
        std::size_t draft;  // the index of the Id in `drafts`
        bool given;         // written with the heading, not made from its text
    };
    std::vector<PendingId> pending_ids;

    // Whether nothing waits for what comes next: a text walked after this
    // one by a converter of its own then reads as it would walked by this one.
    bool settled() const {
        return loose_.empty() && !collector_ && !link_target_ && image_depth_ == 0 && note_refs_.empty() &&
               links_.empty() && citations_.empty() && !table_;
    }

    // The note labels of the piece of text walked next.
    void read_labels_of(const NoteLabels& labels) { labels_ = &labels; }

    void walk(cmark_node* block) {
        cmark_iter* iter = cmark_iter_new(block);
        for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
            cmark_node* node = cmark_iter_get_node(iter);
            if (ev == CMARK_EVENT_ENTER) enter(node);
            else if (ev == CMARK_EVENT_EXIT) exit(node);
        }
        cmark_iter_free(iter);
    }

    void finish() { flush(); }

private:
    TextModelBuilder* builder_;
    bool ids_later_ = false;
    const NoteLabels* labels_ = nullptr;
    std::string loose_;
    std::optional<std::string> collector_;
    std::optional<std::string> fence_lang_;
    std::optional<std::string> link_target_;
    std::size_t link_start_ = 0;
    std::uint32_t image_depth_ = 0;
    std::vector<std::string> note_refs_;
    std::vector<LinkRecord> links_;
    std::vector<MarkdownCitation> citations_;
    std::optional<TableState> table_;
    HeadingIds ids_;
    TableTypes table_types_;

    std::string& receiving() { return collector_ ? *collector_ : loose_; }

    void emit(DraftBlock&& draft) {
        if (builder_ != nullptr) builder_->add(std::move(draft));
        else drafts.push_back(std::move(draft));
    }

    std::string take_collector() {
        std::string text = collector_ ? std::move(*collector_) : std::string();
        collector_.reset();
        return text;
    }

    void emit_waiting() {
        for (std::string& label : note_refs_) emit(draft::Callout{0, false, std::nullopt, std::move(label)});
        for (LinkRecord& link : links_) {
            const std::uint8_t internal = link.target.starts_with('#') ? 1 : 0;
            std::optional<std::string> text;
            if (!link.text.empty()) text = std::move(link.text);
            emit(draft::Ref{internal, std::move(text), std::move(link.target)});
        }
        for (MarkdownCitation& c : citations_) emit(draft::Cit{std::move(c.locator), std::move(c.key)});
        note_refs_.clear();
        links_.clear();
        citations_.clear();
    }

    // Loose text becomes the container's own text; what waited for a block
    // (links and note markers of a tight item) hangs under it.
    void flush() {
        const bool has_text = !trim_white_space(loose_).empty();
        if (has_text) {
            emit(draft::Text{std::move(loose_)});
            emit_waiting();
        }
        loose_.clear();
    }

    template <class Kind>
    void open(Kind kind) {
        flush();
        draft::Open opened;
        opened.container.emplace<Kind>(std::move(kind));
        emit(DraftBlock(std::in_place_type<draft::Open>, std::move(opened)));
    }

    void enter(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH:
            if (in_tight_item(node)) return;
            flush();
            collector_.emplace();
            return;
        case CMARK_NODE_HEADING:
            flush();
            collector_.emplace();
            return;
        case CMARK_NODE_BLOCK_QUOTE: return open(container::Blockquote{});
        case CMARK_NODE_LIST:
            if (cmark_node_get_list_type(node) == CMARK_ORDERED_LIST)
                return open(container::OrderedList{static_cast<std::uint64_t>(std::max(0, cmark_node_get_list_start(node)))});
            return open(container::UnorderedList{});
        case CMARK_NODE_ITEM: return open(container::Item{});
        case CMARK_NODE_FOOTNOTE_DEFINITION: return open(container::Note{labels_->of_definition(node), false, 0});
        case CMARK_NODE_CODE_BLOCK: return code_block(node);
        case CMARK_NODE_TEXT:
        case CMARK_NODE_CODE:
            if (image_depth_ == 0) receiving().append(literal_view(node));
            return;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK: receiving().push_back(' '); return;
        case CMARK_NODE_FOOTNOTE_REFERENCE: note_refs_.push_back(labels_->of_reference(literal_of(node))); return;
        case CMARK_NODE_THEMATIC_BREAK: flush(); return;
        case CMARK_NODE_LINK: {
            const char* url = cmark_node_get_url(node);
            link_target_ = url == nullptr ? "" : url;
            link_start_ = receiving().size();
            return;
        }
        case CMARK_NODE_IMAGE: ++image_depth_; return;
        default: return enter_extension(node);
        }
    }

    void enter_extension(cmark_node* node) {
        switch (table_types_.of(node)) {
        case TablePart::Table:
            flush();
            table_.emplace();
            return;
        case TablePart::Row:
            if (table_) table_->cells.clear();
            return;
        case TablePart::Cell: collector_.emplace(); return;
        case TablePart::None: return;
        }
    }

    void code_block(cmark_node* node) {
        flush();
        fence_lang_.reset();
        int fence_length = 0;
        int fence_offset = 0;
        char fence_char = 0;
        if (cmark_node_get_fenced(node, &fence_length, &fence_offset, &fence_char) != 0) {
            const char* info = cmark_node_get_fence_info(node);
            std::string_view words = trim_white_space(info == nullptr ? "" : info);
            if (!words.empty()) {
                std::size_t end = 0;
                while (end < words.size() && words[end] != ' ' && words[end] != '\t') ++end;
                fence_lang_ = std::string(words.substr(0, end));
            }
        }
        // A code block is a leaf: its text is its literal, with no inline events.
        std::string text = literal_of(node);
        while (text.ends_with('\n')) text.pop_back();
        emit(draft::Verbatim{std::move(fence_lang_), std::move(text)});
        fence_lang_.reset();
    }

    void exit(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_PARAGRAPH: {
            if (in_tight_item(node)) return;
            std::string text = take_collector();
            scan_citations(text, citations_);
            emit(draft::Paragraph{std::move(text)});
            emit_waiting();
            return;
        }
        case CMARK_NODE_HEADING: return end_heading(node);
        case CMARK_NODE_BLOCK_QUOTE:
        case CMARK_NODE_LIST:
        case CMARK_NODE_ITEM:
        case CMARK_NODE_FOOTNOTE_DEFINITION:
            flush();
            emit(draft::Close{std::nullopt});
            return;
        case CMARK_NODE_LINK: return end_link();
        case CMARK_NODE_IMAGE:
            if (image_depth_ > 0) --image_depth_;
            return;
        default: return exit_extension(node);
        }
    }

    void end_link() {
        if (!link_target_) return;
        const std::string& buffer = receiving();
        std::string text;
        if (link_start_ <= buffer.size() && (link_start_ == buffer.size() || (buffer[link_start_] & 0xC0) != 0x80))
            text = std::string(trim_white_space(std::string_view(buffer).substr(link_start_)));
        links_.push_back(LinkRecord{std::move(*link_target_), std::move(text)});
        link_target_.reset();
    }

    void end_heading(cmark_node* node) {
        std::string text = take_collector();
        std::optional<std::string> explicit_id = take_heading_attributes(text);
        scan_citations(text, citations_);
        std::string id;
        if (ids_later_) {
            id = explicit_id ? std::move(*explicit_id) : heading_slug_base(text);
        } else if (explicit_id) {
            ids_.try_emplace(*explicit_id, 0);
            id = std::move(*explicit_id);
        } else {
            id = heading_slug(text, ids_);
        }
        const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
        emit(draft::Heading{static_cast<std::uint8_t>(level), std::move(text)});
        if (ids_later_) pending_ids.push_back(PendingId{drafts.size(), explicit_id.has_value()});
        emit(draft::Id{std::move(id)});
        emit_waiting();
    }

    void exit_extension(cmark_node* node) {
        const TablePart part = table_types_.of(node);
        if (!table_) {
            if (part == TablePart::Cell) collector_.reset();
            return;
        }
        if (part == TablePart::Cell) {
            table_->cells.push_back(take_collector());
        } else if (part == TablePart::Row) {
            if (cmark_gfm_extensions_get_table_row_is_header(node) != 0) {
                table_->header = std::move(table_->cells);
            } else {
                std::vector<DraftCell> row;
                row.reserve(table_->cells.size());
                for (std::string& cell : table_->cells) row.push_back(DraftCell{std::move(cell), std::nullopt});
                table_->rows.push_back(std::move(row));
            }
            table_->cells.clear();
        } else if (part == TablePart::Table) {
            emit(draft::Table{std::nullopt, std::move(table_->header), std::move(table_->rows)});
            table_.reset();
            emit_waiting();
        }
    }
};

std::size_t count_blocks(cmark_node* document) {
    std::size_t n = 0;
    for (cmark_node* child = cmark_node_first_child(document); child != nullptr; child = cmark_node_next(child)) ++n;
    return n;
}

// One piece of text parsed: its top-level blocks in source order.
struct ParsedPiece {
    std::string_view text;
    MarkdownSource source;
    CmarkDocument document;
    std::vector<cmark_node*> blocks;
    bool read_as_it_stands = false;  // the referencing line was swallowed
};

// The last piece takes the referencing line of the whole text, so that it
// swallows the line just where the whole text would.
ParsedPiece parse_piece(std::string_view text, const MarkdownSource* whole = nullptr,
                        std::unique_ptr<CmarkPool> pool = nullptr) {
    MarkdownSource source = prepare_markdown_source(text);
    if (whole != nullptr) {
        source.appended_line = whole->appended_line;
        source.appended = whole->appended;
    }
    CmarkDocument document = parse_cmark(text, 0, source.appended_line, std::move(pool));
    // An unclosed fence or HTML block swallows the referencing line: then the
    // text is read as it stands.
    std::vector<cmark_node*> blocks = source_order_blocks(document.get(), source);
    if (source.appended && blocks.size() == count_blocks(document.get())) {
        source = MarkdownSource{std::string(), source.own_lines, false};
        blocks.clear();
        document = parse_cmark(text, 0, {}, std::move(document).release());
        blocks = source_order_blocks(document.get(), source);
        return ParsedPiece{text, std::move(source), std::move(document), std::move(blocks), true};
    }
    return ParsedPiece{text, std::move(source), std::move(document), std::move(blocks), false};
}

// Whether the piece's last block ended before the piece did. A fenced code or
// HTML block last may have run on into the next piece's text in the whole
// parse, so such a piece is never taken as ended.
bool ends_closed(const ParsedPiece& piece) {
    if (piece.blocks.empty()) return true;
    // The parse moves footnote definitions to the end, where the blocks are
    // not put back in source order: the last is the one that starts last.
    cmark_node* last = *std::max_element(piece.blocks.begin(), piece.blocks.end(), [](cmark_node* a, cmark_node* b) {
        return cmark_node_get_start_line(a) < cmark_node_get_start_line(b);
    });
    const cmark_node_type type = cmark_node_get_type(last);
    return type != CMARK_NODE_CODE_BLOCK && type != CMARK_NODE_HTML_BLOCK;
}

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Where the text may be cut into pieces that parse alone as they parse in the
// whole: nothing reaches from one piece into another. That holds at the start
// of a line at the left margin that begins with a letter or "#" after a blank
// line, so it continues no list, quotation, note, table or paragraph, when no
// footnote label is used on both sides of the cut and the text defines no
// link references (which any part of the text may use). A fenced code or HTML
// block still open at a cut is found after the parse (see `ends_closed`).
class Cuts {
public:
    explicit Cuts(std::string_view text) : text_(text) {
        usable_ = scan_labels() && no_link_definitions() && !table_below_a_paragraph_line();
    }

    // The first cut at or after `from` and before `to`, or npos. A blank line is "\n" or, in a
    // text written with CRLF, "\r\n".
    std::size_t first_from(std::size_t from, std::size_t to) const {
        if (!usable_) return std::string_view::npos;
        for (std::size_t at = text_.find('\n', from > 0 ? from - 1 : 0); at != std::string_view::npos && at + 2 < to;
             at = text_.find('\n', at + 1)) {
            std::size_t start = at + 1;
            if (start < text_.size() && text_[start] == '\r') ++start;
            if (start >= text_.size() || text_[start] != '\n') continue;
            if (++start >= to) break;
            if (!is_ascii_letter(text_[start]) && text_[start] != '#') continue;
            if (blocked(start) || may_end_verbatim(at)) continue;
            return start;
        }
        return std::string_view::npos;
    }

private:
    std::string_view text_;
    bool usable_ = false;
    // Spans (first, last] of the uses of each footnote label, merged and in order.
    std::vector<std::pair<std::size_t, std::size_t>> spans_;

    // Whether the last line with text before `end` may be the last of a code
    // or HTML block, which would make the parse refuse the cut after it and
    // read all the rest of the text at once: a fence or tag, or a line
    // indented as code. Blank lines between change nothing.
    bool may_end_verbatim(std::size_t end) const {
        std::size_t i = 0;
        for (;;) {
            const std::size_t line = end == 0 ? std::string_view::npos : text_.rfind('\n', end - 1);
            i = line == std::string_view::npos ? 0 : line + 1;
            if (text_.substr(i, end - i).find_first_not_of(" \t\r") != std::string_view::npos || i == 0) break;
            end = i - 1;
        }
        std::size_t column = 0;
        for (; i < end && (text_[i] == ' ' || text_[i] == '\t'); ++i) column += text_[i] == '\t' ? 4 - column % 4 : 1;
        if (column >= 4) return true;
        while (i < end && (text_[i] == ' ' || text_[i] == '>')) ++i;
        return i < end && (text_[i] == '`' || text_[i] == '~' || text_[i] == '<');
    }

    bool blocked(std::size_t at) const {
        auto it = std::upper_bound(spans_.begin(), spans_.end(), at,
                                   [](std::size_t a, const auto& span) { return a < span.first; });
        if (it == spans_.begin()) return false;
        --it;
        return at > it->first && at <= it->second;
    }

    // Every "[^label]" with the span of its uses; false where a label is
    // written in a way whose matching the parser may read otherwise (escapes,
    // blanks, other than ASCII letters' case).
    bool scan_labels() {
        std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> uses;
        for (std::size_t at = text_.find("[^"); at != std::string_view::npos; at = text_.find("[^", at + 2)) {
            const std::size_t close = text_.find(']', at + 2);
            if (close == std::string_view::npos) break;
            std::string key(text_.substr(at + 2, close - at - 2));
            if (key.empty()) continue;
            for (char& c : key) {
                const auto u = static_cast<unsigned char>(c);
                if (u <= 0x20 || u >= 0x7F || c == '\\' || c == '[') return false;
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
            auto [it, fresh] = uses.try_emplace(std::move(key), at, at);
            if (!fresh) it->second.second = at;
        }
        for (const auto& [key, span] : uses)
            if (span.first != span.second) spans_.push_back(span);
        std::sort(spans_.begin(), spans_.end());
        std::vector<std::pair<std::size_t, std::size_t>> merged;
        for (const auto& span : spans_) {
            if (!merged.empty() && span.first <= merged.back().second) merged.back().second = std::max(merged.back().second, span.second);
            else merged.push_back(span);
        }
        spans_ = std::move(merged);
        return true;
    }

    // Whether a table's delimiter row may stand two lines below a line of text: its header then
    // ends a paragraph, and the table split off it has no line of its own, so pieces could not
    // be placed and the whole text would be parsed again after them. A row of cells of "-" and
    // ":" only, with a "|", below two lines that are not blank.
    bool table_below_a_paragraph_line() const {
        const auto blank = [](std::string_view line) {
            return line.find_first_not_of(" \t\r") == std::string_view::npos;
        };
        const auto delimiter_row = [](std::string_view line) {
            return line.find('|') != std::string_view::npos && line.find('-') != std::string_view::npos &&
                   line.find_first_not_of(" \t\r|:-") == std::string_view::npos;
        };
        bool above_blank = true, two_above_blank = true;
        for (std::size_t at = 0; at < text_.size();) {
            std::size_t end = text_.find('\n', at);
            if (end == std::string_view::npos) end = text_.size();
            const std::string_view line = text_.substr(at, end - at);
            if (delimiter_row(line) && !above_blank && !two_above_blank) return true;
            two_above_blank = above_blank;
            above_blank = blank(line);
            at = end + 1;
        }
        return false;
    }

    // Every "]:" belongs to a footnote definition's marker at the start of its line.
    bool no_link_definitions() const {
        for (std::size_t at = text_.find("]:"); at != std::string_view::npos; at = text_.find("]:", at + 2)) {
            const std::size_t line = text_.rfind('\n', at);
            std::size_t i = line == std::string_view::npos ? 0 : line + 1;
            for (int spaces = 0; spaces < 3 && text_[i] == ' '; ++spaces) ++i;
            if (text_.compare(i, 2, "[^") != 0) return false;
            const std::size_t close = text_.find("]:", i);
            if (close != at) return false;
            for (std::size_t k = i + 2; k < at; ++k)
                if (text_[k] == ' ' || text_[k] == '\t' || text_[k] == '[' || text_[k] == ']') return false;
        }
        return true;
    }
};

std::vector<std::string_view> cut_pieces(std::string_view text, const MarkdownRoad& road) {
    std::size_t count = road.piece_bytes == 0 ? 1 : text.size() / road.piece_bytes;
    count = std::min<std::size_t>(count, road.pieces);
    if (count < 2) return {text};
    const Cuts cuts(text);
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t k = 1; k < count; ++k) {
        const std::size_t next = std::max(start + 1, text.size() * k / count);
        const std::size_t at = cuts.first_from(next, text.size() * (k + 1) / count);
        if (at == std::string_view::npos) continue;
        pieces.push_back(text.substr(start, at - start));
        start = at;
    }
    pieces.push_back(text.substr(start));
    // The parses of pieces holding a "~" read their inlines one at a time
    // (see parse_cmark), while the others go on at once: a few such pieces
    // in a text (a path under "~/", a "~1.2") keep their cuts.
    return pieces;
}

// A block the table extension split off a paragraph has no line, and its
// place among the blocks is the whole parse's to give.
bool all_placed(const ParsedPiece& piece) {
    return std::none_of(piece.blocks.begin(), piece.blocks.end(),
                        [](cmark_node* block) { return cmark_node_get_start_line(block) < 1; });
}

void walk_piece(const ParsedPiece& piece, Converter& converter) {
    const CmarkPool::Use in_pool = piece.document.use();
    const NoteLabels labels(piece.document.get(), piece.text);
    converter.read_labels_of(labels);
    for (cmark_node* block : piece.blocks) converter.walk(block);
}

// A piece parsed and walked into drafts of its own, with what the choice of
// road needs to know of its parse; its tree is freed on the thread that made it.
struct WalkedPiece {
    std::string_view text;
    const MarkdownSource* whole = nullptr;  // what it was parsed with
    bool closed = true;
    bool placed = true;
    bool read_as_it_stands = false;
    std::optional<Converter> converter;  // its drafts and the state it ended in
};

// The parse carves its nodes from `pool` where there is one and hands it
// back emptied, so that a thread reading piece after piece touches the same
// memory again.
WalkedPiece parse_and_walk(std::string_view text, const MarkdownSource* whole, std::unique_ptr<CmarkPool>& pool) {
    ParsedPiece parsed = parse_piece(text, whole, std::move(pool));
    WalkedPiece walked{text, whole, ends_closed(parsed), all_placed(parsed), parsed.read_as_it_stands, std::nullopt};
    walked.converter.emplace(nullptr, true);
    walk_piece(parsed, *walked.converter);
    pool = std::move(parsed.document).release();
    return walked;
}

WalkedPiece parse_and_walk(std::string_view text, const MarkdownSource* whole) {
    std::unique_ptr<CmarkPool> pool;
    return parse_and_walk(text, whole, pool);
}

// The pieces of a text parsed and walked on threads of their own, each
// taking the next piece not taken, while the calling thread takes the pieces
// in order as they are done.
class PieceReaders {
public:
    PieceReaders(const std::vector<std::string_view>& pieces, const MarkdownSource& whole, unsigned threads)
        : pieces_(pieces), whole_(whole), done_(pieces.size()), ready_(pieces.size(), 0) {
        cmark_extensions();  // the library's registry is filled before the threads read it
        const std::size_t count = std::min<std::size_t>(std::max(threads, 1u), pieces.size());
        for (std::size_t i = 0; i < count; ++i) {
            try {
                helpers_.push_back(std::async(std::launch::async, [this] { read(); }));
            } catch (const std::system_error&) {
                break;  // the threads there are read every piece, the calling one at least
            }
        }
    }
    PieceReaders(const PieceReaders&) = delete;
    PieceReaders& operator=(const PieceReaders&) = delete;
    // Waits for the threads, which stop at the end of the piece they read.
    ~PieceReaders() { stop(); }

    const MarkdownSource* whole_for(std::size_t i) const { return i + 1 == pieces_.size() ? &whole_ : nullptr; }

    // Piece `i` walked; where no thread could be made, read here.
    WalkedPiece& at(std::size_t i) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (ready_[i] == 0) {
            if (failed_) std::rethrow_exception(failed_);
            if (helpers_.empty()) {
                lock.unlock();
                if (!read_one()) throw std::logic_error("a Markdown piece was left unread");
                lock.lock();
            } else {
                changed_.wait(lock);
            }
        }
        return *done_[i];
    }

    // No piece not yet taken is read.
    void stop() {
        next_ = pieces_.size();
        for (std::future<void>& helper : helpers_) helper.wait();
    }

private:
    const std::vector<std::string_view>& pieces_;
    const MarkdownSource& whole_;
    std::vector<std::optional<WalkedPiece>> done_;
    std::vector<char> ready_;
    std::atomic<std::size_t> next_{0};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::exception_ptr failed_;
    std::unique_ptr<CmarkPool> own_pool_;     // the calling thread's, where it reads pieces
    std::vector<std::future<void>> helpers_;  // last, so that they end first

    // Reads the next piece not taken, if any; false where none is left.
    bool read_one(std::unique_ptr<CmarkPool>& pool) {
        const std::size_t i = next_.fetch_add(1);
        if (i >= pieces_.size()) return false;
        try {
            WalkedPiece walked = parse_and_walk(pieces_[i], whole_for(i), pool);
            const std::lock_guard<std::mutex> lock(mutex_);
            done_[i] = std::move(walked);
            ready_[i] = 1;
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!failed_) failed_ = std::current_exception();
            next_ = pieces_.size();
        }
        changed_.notify_all();
        return true;
    }
    bool read_one() { return read_one(own_pool_); }

    void read() {
        std::unique_ptr<CmarkPool> pool;
        while (read_one(pool)) {
        }
    }
};

// The drafts of a text cut into pieces, parsed and walked at once on up to
// `threads` threads and given in order, so that they are the whole parse's;
// false where the whole text is to be read at once instead, when drafts may
// have been given already.
bool convert_in_pieces(std::string_view text, const std::vector<std::string_view>& pieces, unsigned threads,
                       TextModelBuilder* builder, std::vector<DraftBlock>& out) {
    const MarkdownSource whole = prepare_markdown_source(text);
    PieceReaders readers(pieces, whole, threads);
    std::size_t count = pieces.size();
    // Piece k walked and checked, once the one before it is.
    const auto settle = [&](std::size_t k) -> bool {
        WalkedPiece& piece = readers.at(k);
        if (!piece.closed && k + 1 < count) {
            // The rest of the text from this piece on is read in one parse.
            readers.stop();
            const std::size_t from = static_cast<std::size_t>(piece.text.data() - text.data());
            piece = parse_and_walk(text.substr(from), &whole);
            count = k + 1;
        }
        // Where the end of the text swallows the referencing line, the whole
        // text is read as it stands, without the notes nothing references.
        return count == 1 || (piece.placed && !(k + 1 == count && piece.read_as_it_stands));
    };
    HeadingIds ids;
    std::size_t checked = 0;  // the pieces settled so far
    for (std::size_t i = 0; i < count; ++i) {
        if (checked == i && !settle(checked++)) return false;
        WalkedPiece& piece = readers.at(i);
        if (i + 1 < count && !piece.converter->settled()) {
            if (!settle(checked++)) return false;
            // What a piece's end leaves waiting for the next block (the links
            // of a tight item with no text of its own) belongs to the next
            // piece's first: that piece is parsed again and walked on by the
            // converter it was left in.
            WalkedPiece& following = readers.at(i + 1);
            const ParsedPiece again = parse_piece(following.text, following.whole);
            Converter carried = std::move(*piece.converter);
            piece.converter.reset();
            walk_piece(again, carried);
            following.converter = std::move(carried);
            continue;
        }
        Converter& converter = *piece.converter;
        if (i + 1 == count) converter.finish();
        for (const Converter::PendingId& pending : converter.pending_ids) {
            std::string& id = std::get<draft::Id>(converter.drafts[pending.draft]).id;
            if (pending.given) ids.try_emplace(id, 0);
            else id = unique_heading_id(std::move(id), ids);
        }
        if (builder != nullptr) {
            for (DraftBlock& draft : converter.drafts) builder->add(std::move(draft));
        } else {
            out.insert(out.end(), std::make_move_iterator(converter.drafts.begin()), std::make_move_iterator(converter.drafts.end()));
        }
        piece.converter.reset();
    }
    return true;
}

// The drafts of the text, handed to the builder when there is one. A large
// text is cut into pieces read at once (see convert_in_pieces).
// Where the pieces gave up, `restart` empties the builder.
std::vector<DraftBlock> convert(std::string_view text, TextModelBuilder* builder, const MarkdownRoad& road,
                                const std::function<void()>& restart = {}) {
    const std::vector<std::string_view> pieces = cut_pieces(text, road);
    std::vector<DraftBlock> drafts;
    if (pieces.size() > 1) {
        if (convert_in_pieces(text, pieces, road.threads, builder, drafts)) return drafts;
        if (builder != nullptr) restart();
    }
    const ParsedPiece parsed = parse_piece(text);
    Converter converter(builder);
    walk_piece(parsed, converter);
    converter.finish();
    return std::move(converter.drafts);
}

}  // namespace

std::vector<std::string_view> markdown_pieces(std::string_view text, const MarkdownRoad& road) {
    return cut_pieces(text, road);
}

std::vector<DraftBlock> markdown_to_drafts(std::string_view text, const MarkdownRoad& road) {
    return convert(text, nullptr, road);
}

MarkdownRoad markdown_text_road() {
    MarkdownRoad road;
    road.threads = std::clamp(std::thread::hardware_concurrency(), 1u, road.threads);
    // Small pieces, many more than threads: each thread reads piece after
    // piece in the memory of its last parse, so the pages the parses touch
    // are those of a few pieces, not of the whole text, and the calling
    // thread hands the first pieces on while the last are still read.
    // A piece's tree is still in the core's cache when it is walked.
    road.piece_bytes = 32 << 10;
    road.pieces = 4096;
    return road;
}

TextModel read_markdown_text(std::string_view text) {
    TextModelBuilder builder;
    const auto start = [&] {
        builder = TextModelBuilder();
        builder.reserve_text(text.size());
        // Growing the block array by doubling moves and faults it in twice; prose
        // rich in links makes about a block for every 25 bytes. Room not used
        // is address space only.
        builder.reserve_blocks(text.size() / 24 + 16);
    };
    start();
    convert(text, &builder, markdown_text_road(), start);
    return std::move(builder).finish();
}

}  // namespace tolvo
