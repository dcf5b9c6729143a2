// The traits and metadata of the root and blocks.
#include <algorithm>

#include "text/model/model.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

using K = TextBlockKind;

void add_unique(std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

bool takes_block_trait(K kind) {
    switch (kind) {
        case K::Character:
        case K::Place:
        case K::IndexMark:
        case K::Ref:
        case K::Cit:
        case K::Anchor:
        case K::Strophe:
        case K::Stichos:
        case K::Span:
        case K::Milestone: return false;
        default: return true;
    }
}

bool takes_target_trait(K kind) {
    switch (kind) {
        case K::Footnote:
        case K::Endnote:
        case K::Aside:
        case K::IndexMark:
        case K::Ref:
        case K::Cit:
        case K::Bib:
        case K::Span:
        case K::Milestone: return false;
        default: return true;
    }
}

}  // namespace

std::vector<std::string> TextModel::traits(NodeId node) const {
    if (!text_id::is_block(node)) return sub_traits(node);
    const BlockIndex b = static_cast<BlockIndex>(node);
    const TextBlock& x = block(b);
    const BlockExtra& more = x.more();
    const bool callout = x.has(TextBlock::kCallout);
    const bool derived = x.has(TextBlock::kDerived);
    std::vector<std::string> out;
    if (x.kind == K::Root) {
        for (const std::string& keyword : meta.keywords)
            if (std::string slug = slugify(keyword); !slug.empty()) add_unique(out, "tag:" + slug);
        if (meta.category)
            if (std::string slug = slugify(*meta.category); !slug.empty()) add_unique(out, "category:" + slug);
    } else if (!callout && !derived && takes_block_trait(x.kind)) {
        out.emplace_back("block");
    }
    for (const std::string& c : more.rare().classes) add_unique(out, c);
    if (derived) out.emplace_back("derived");
    if ((x.kind == K::Ref || x.kind == K::Cit) && x.has(TextBlock::kDangling)) out.emplace_back("dangling");
    if (x.kind == K::Bib && more.rare().genus) out.push_back(*more.rare().genus);
    if (x.kind == K::Anchor || (more.onym && !callout && takes_target_trait(x.kind))) out.emplace_back("target");
    if (x.kind == K::Cit && more.locator) out.emplace_back("locator");
    if (x.kind == K::Footnote || x.kind == K::Endnote || x.kind == K::Aside) {
        if (callout) out.emplace_back("deixis");
        else if (x.kind != K::Aside) out.emplace_back("note");
        if (x.has(TextBlock::kDangling)) out.emplace_back("dangling");
    }
    if (x.has(TextBlock::kTabula)) out.emplace_back("tabula");
    if (x.has(TextBlock::kRow)) out.emplace_back("row");
    if (x.has(TextBlock::kCell)) out.emplace_back("cell");
    return out;
}

std::optional<Value> TextModel::metadata(NodeId node, std::string_view key) const {
    if (!text_id::is_block(node)) return sub_metadata(node, key);
    const BlockIndex b = static_cast<BlockIndex>(node);
    const TextBlock& x = block(b);
    const BlockExtra& more = x.more();
    if (x.kind == K::Root) {
        if (std::optional<Value> entry = meta_entry_value(meta.entries, key)) return entry;
    }
    if (key == "n" || key == "sentence") {
        if (x.kind == K::Sentence && more.rare().ord)
            return Value::make_int(static_cast<std::int64_t>(std::min<std::uint64_t>(*more.rare().ord, INT64_MAX)));
        return std::nullopt;
    }
    if (key == "at") {
        if (more.rare().range) return Value::make_int(more.rare().range->first);
        return x.kind == K::Sentence ? sentence_block_position(b, false) : std::nullopt;
    }
    if (key == "end") return x.kind == K::Sentence ? sentence_block_position(b, true) : std::nullopt;
    if (key == "lang") {
        if (more.rare().lang) return Value::make_text(*more.rare().lang);
        const auto foreign = std::find(more.rare().classes.begin(), more.rare().classes.end(), "foreign");
        if (foreign != more.rare().classes.end() && foreign + 1 != more.rare().classes.end()) return Value::make_text(*(foreign + 1));
        return std::nullopt;
    }
    if (key == "form") return x.has(TextBlock::kMargin) ? std::optional<Value>(Value::make_text("margin")) : std::nullopt;
    if (key == "level") return x.has(TextBlock::kFromHeading) ? std::optional<Value>(Value::make_int(x.level)) : std::nullopt;
    if (key == "genus") return x.kind == K::Bib && more.rare().genus ? std::optional<Value>(Value::make_text(*more.rare().genus)) : std::nullopt;
    if (key == "resolved") {
        if (x.has(TextBlock::kCallout)) return Value::make_bool(!x.has(TextBlock::kDangling));
        if (x.kind == K::Cit || (x.kind == K::Ref && x.internal != 0)) return Value::make_bool(more.link_target.has_value());
    }
    return std::nullopt;
}

std::vector<std::string_view> TextModel::property_metadata_keys(NodeId) const { return {"level", "lang", "form", "n"}; }

}  // namespace tolvo
