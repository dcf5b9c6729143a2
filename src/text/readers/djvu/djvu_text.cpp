#include "text/readers/djvu/djvu_text.h"

#include "core/io/read_file.h"
#include "core/target/path_parts.h"
#include "text/readers/djvu/bookmarks.h"
#include "text/readers/djvu/decoder.h"
#include "text/readers/djvu/metadata.h"
#include "text/readers/djvu/zones.h"

namespace tolvo {

namespace {

using Kind = DjvuTextNode::Kind;

NodeId add_node(std::vector<DjvuTextNode>& nodes, DjvuTextNode node) {
    const NodeId id = nodes.size();
    nodes[node.parent].children.push_back(id);
    nodes.push_back(std::move(node));
    return id;
}

// The decoder's message as one line, without the number it puts before it
// ("[1-15108] Corrupted IFF file").
std::string decoder_message(std::string message) {
    message = message.substr(0, message.find('\n'));
    if (message.starts_with('[')) {
        const std::size_t close = message.find("] ");
        if (close != std::string::npos &&
            message.find_first_not_of("0123456789-", 1) == close)
            message.erase(0, close + 2);
    }
    return message;
}

// Each page under the innermost section open at it; a bookmark opens its
// section at the first page it names and closes those of its level or deeper.
void add_pages(djvu::Decoder& decoder, std::vector<DjvuTextNode>& nodes, const std::vector<djvu::BookmarkEntry>& entries,
               std::uint64_t page_count) {
    std::vector<std::pair<std::uint8_t, NodeId>> levels;
    std::size_t next = 0;
    for (std::uint64_t index = 0; index < page_count; ++index) {
        for (; next < entries.size() && entries[next].page_index == index; ++next) {
            const djvu::BookmarkEntry& entry = entries[next];
            while (!levels.empty() && levels.back().first >= entry.level) levels.pop_back();
            DjvuTextNode section;
            section.kind = Kind::Section;
            section.parent = levels.empty() ? 0 : levels.back().second;
            section.text = entry.title;
            section.level = entry.level;
            levels.emplace_back(entry.level, add_node(nodes, std::move(section)));
        }
        const auto number = static_cast<std::uint32_t>(index + 1);
        DjvuTextNode page;
        page.kind = Kind::Page;
        page.parent = levels.empty() ? 0 : levels.back().second;
        page.page = number;
        const std::optional<djvu::PageInfo> info = decoder.page_info(static_cast<std::uint32_t>(index));
        if (info) {
            page.width = info->width;
            page.height = info->height;
            page.dpi = info->dpi;
        }
        const NodeId node = add_node(nodes, std::move(page));
        if (!info) continue;
        const djvu::Expression text = decoder.page_text(static_cast<std::uint32_t>(index));
        if (text.failed() || !miniexp_consp(text.get())) continue;
        nodes[node].text_layer = djvu::add_text_zones(nodes, text.get(), number, node);
    }
}

}  // namespace

std::expected<DjvuText, std::string> DjvuText::open(const std::string& path) {
    std::expected<std::string, FileReadError> bytes = read_file_bytes(path, source_size_cap());
    if (!bytes) return std::unexpected("reading " + bytes.error().message());
    const std::optional<std::string_view> file = path_file_name(path);
    std::string_view stem = file.value_or(".");
    if (file) {
        const std::optional<std::string_view> extension = path_extension(*file);
        if (extension) stem.remove_suffix(extension->size() + 1);
    }
    return read(*bytes, stem);
}

std::expected<DjvuText, std::string> DjvuText::read(std::string_view bytes, std::string_view name) {
    std::expected<djvu::Decoder, std::string> decoder = djvu::Decoder::open(bytes, name);
    if (!decoder) return std::unexpected("not a DjVu document: " + decoder_message(std::move(decoder.error())));
    DjvuText text;
    text.page_count_ = decoder->page_count();
    std::vector<djvu::BookmarkEntry> entries;
    {
        const djvu::Expression outline = decoder->outline();
        // The directory is asked (at a cost that grows with the square of
        // the pages) only when bookmarks may name pages by id.
        const bool any = miniexp_consp(outline.get()) && miniexp_consp(miniexp_cdr(outline.get()));
        const std::vector<std::string> ids = any ? decoder->page_ids() : std::vector<std::string>{};
        entries = djvu::flatten_bookmarks(outline.get(), ids, text.page_count_);
    }
    text.nodes_.emplace_back();
    add_pages(*decoder, text.nodes_, entries, text.page_count_);
    for (const DjvuTextNode& node : text.nodes_) text.any_text_layer_ = text.any_text_layer_ || node.text_layer;
    const djvu::Expression annotations = decoder->annotations();
    if (!annotations.failed()) text.metadata_ = djvu::document_metadata(annotations.get());
    // A decoder given up on the way is a document that could not be read whole.
    if (std::optional<std::string> failure = decoder->failure())
        return std::unexpected("not a DjVu document: " + decoder_message(std::move(*failure)));
    return text;
}

std::vector<NodeId> DjvuText::children(NodeId node) const {
    const DjvuTextNode* found = at(node);
    return found ? found->children : std::vector<NodeId>{};
}

std::optional<std::string> DjvuText::name(NodeId node) const {
    const DjvuTextNode* found = at(node);
    if (!found) return std::nullopt;
    switch (found->kind) {
    case Kind::Root:
        return std::nullopt;
    case Kind::Section:
        return "section";
    case Kind::Page:
        return "page";
    case Kind::Column:
        return "column";
    case Kind::Region:
        return "region";
    case Kind::Paragraph:
        return "paragraph";
    case Kind::Line:
        return "line";
    }
    return std::nullopt;
}

std::optional<NodeId> DjvuText::parent(NodeId node) const {
    const DjvuTextNode* found = at(node);
    if (!found || found->kind == Kind::Root) return std::nullopt;
    return found->parent;
}

std::optional<Value> DjvuText::property(NodeId node, std::string_view name) const {
    const DjvuTextNode* found = at(node);
    if (!found) return std::nullopt;
    if (found->kind == Kind::Root) {
        for (const auto& [key, value] : metadata_)
            if (key == name) return Value::make_text(value);
    }
    if (name == "text") return default_value(node);
    if (name == "lemma" && found->kind == Kind::Section) return Value::make_text(found->text);
    return std::nullopt;
}

PropertyList DjvuText::properties(NodeId node) const {
    const DjvuTextNode* found = at(node);
    PropertyList list;
    if (!found) return list;
    if (found->kind == Kind::Root) {
        for (const auto& [key, value] : metadata_) list.emplace_back(key, Value::make_text(value));
    } else if (found->kind == Kind::Section) {
        list.emplace_back("lemma", Value::make_text(found->text));
    }
    return list;
}

// The texts of every line below the node, depth first, one per line.
std::optional<Value> DjvuText::default_value(NodeId node) const {
    const DjvuTextNode* found = at(node);
    if (!found) return std::nullopt;
    if (found->kind == Kind::Line) return Value::make_text(found->text);
    std::string joined;
    bool any = false;
    std::vector<NodeId> stack(found->children.rbegin(), found->children.rend());
    while (!stack.empty()) {
        const DjvuTextNode& next = nodes_[stack.back()];
        stack.pop_back();
        if (next.kind == Kind::Line) {
            if (any) joined.push_back('\n');
            joined += next.text;
            any = true;
        }
        stack.insert(stack.end(), next.children.rbegin(), next.children.rend());
    }
    if (!any) return std::nullopt;
    return Value::make_text(std::move(joined));
}

std::optional<Value> DjvuText::metadata(NodeId node, std::string_view key) const {
    const DjvuTextNode* found = at(node);
    if (!found) return std::nullopt;
    switch (found->kind) {
    case Kind::Root:
        if (key == "n-pages") return Value::make_int(static_cast<std::int64_t>(page_count_));
        if (key == "text-layer") return Value::make_bool(any_text_layer_);
        return std::nullopt;
    case Kind::Section:
        if (key == "level") return Value::make_int(found->level);
        return std::nullopt;
    case Kind::Page:
        if (key == "page") return Value::make_int(found->page);
        if (key == "width") return Value::make_int(found->width);
        if (key == "height") return Value::make_int(found->height);
        if (key == "dpi") return Value::make_int(found->dpi);
        if (key == "text-layer") return Value::make_bool(found->text_layer);
        return std::nullopt;
    default:
        if (key == "x") return Value::make_int(found->x);
        if (key == "y") return Value::make_int(found->y);
        if (key == "width") return Value::make_int(found->width);
        if (key == "height") return Value::make_int(found->height);
        if (key == "page") return Value::make_int(found->page);
        return std::nullopt;
    }
}

std::string DjvuText::locator(NodeId node) const {
    const DjvuTextNode* found = at(node);
    if (!found) return "/";
    switch (found->kind) {
    case Kind::Root:
        return "/";
    case Kind::Section:
        return "section '" + found->text + "'";
    case Kind::Page:
        return "page " + std::to_string(found->page);
    default:
        return "p" + std::to_string(found->page) + ":" + *name(node) + "@" + std::to_string(found->x) + "," +
               std::to_string(found->y);
    }
}

}  // namespace tolvo
