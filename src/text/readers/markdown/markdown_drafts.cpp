// The walk of the cmark-gfm tree as a stream of enter and exit events, each
// turned into the drafts of the text model.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <cmark-gfm/node.h>

#include <algorithm>
#include <memory>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "core/text/white_space.h"
#include "text/model/builder.h"
#include "text/readers/markdown/cmark_document.h"
#include "text/readers/markdown/markdown.h"
#include "text/readers/markdown/markdown_source.h"

namespace tolvo {

namespace {

struct MarkdownLink {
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
    explicit Converter(TextModelBuilder* builder) : builder_(builder) {}

    std::vector<DraftBlock> drafts;

    // The note labels of the text walked next.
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
    const NoteLabels* labels_ = nullptr;
    std::string loose_;
    std::optional<std::string> collector_;
    std::optional<std::string> fence_lang_;
    std::optional<std::string> link_target_;
    std::size_t link_start_ = 0;
    std::uint32_t image_depth_ = 0;
    std::vector<std::string> note_refs_;
    std::vector<MarkdownLink> links_;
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
        for (MarkdownLink& link : links_) {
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
        links_.push_back(MarkdownLink{std::move(*link_target_), std::move(text)});
        link_target_.reset();
    }

    void end_heading(cmark_node* node) {
        std::string text = take_collector();
        std::optional<std::string> explicit_id = take_heading_attributes(text);
        scan_citations(text, citations_);
        std::string id;
        if (explicit_id) {
            ids_.try_emplace(*explicit_id, 0);
            id = std::move(*explicit_id);
        } else {
            id = heading_slug(text, ids_);
        }
        const int level = std::clamp(cmark_node_get_heading_level(node), 1, 6);
        emit(draft::Heading{static_cast<std::uint8_t>(level), std::move(text)});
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

// The text parsed: its top-level blocks in source order.
struct ParsedText {
    std::string_view text;
    MarkdownSource source;
    CmarkDocument document;
    std::vector<cmark_node*> blocks;
};

ParsedText parse_text(std::string_view text) {
    MarkdownSource source = prepare_markdown_source(text);
    CmarkDocument document = parse_cmark(text, 0, source.appended_line);
    // An unclosed fence or HTML block swallows the referencing line: then the
    // text is read as it stands.
    std::vector<cmark_node*> blocks = source_order_blocks(document.get(), source);
    if (source.appended && blocks.size() == count_blocks(document.get())) {
        source = MarkdownSource{std::string(), source.own_lines, false};
        blocks.clear();
        document = parse_cmark(text, 0, {}, std::move(document).release());
        blocks = source_order_blocks(document.get(), source);
    }
    return ParsedText{text, std::move(source), std::move(document), std::move(blocks)};
}

// The drafts of the text, handed to the builder when there is one.
std::vector<DraftBlock> convert(std::string_view text, TextModelBuilder* builder) {
    const ParsedText parsed = parse_text(text);
    Converter converter(builder);
    const CmarkPool::Use in_pool = parsed.document.use();
    const NoteLabels labels(parsed.document.get(), parsed.text);
    converter.read_labels_of(labels);
    for (cmark_node* block : parsed.blocks) converter.walk(block);
    converter.finish();
    return std::move(converter.drafts);
}

}  // namespace

std::vector<DraftBlock> markdown_to_drafts(std::string_view text) { return convert(text, nullptr); }

TextModel read_markdown_text(std::string_view text) {
    TextModelBuilder builder;
    builder.reserve_text(text.size());
    // Growing the block array by doubling moves and faults it in twice; prose
    // rich in links makes about a block for every 25 bytes. Room not used
    // is address space only.
    builder.reserve_blocks(text.size() / 24 + 16);
    convert(text, &builder);
    return std::move(builder).finish();
}

}  // namespace tolvo
