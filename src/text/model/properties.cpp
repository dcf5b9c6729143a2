// The named values of blocks, and every node's own value.
#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "core/translit/translit.h"
#include "text/model/model.h"
#include "unicode/case.h"

namespace tolvo {

namespace {

using K = TextBlockKind;

std::optional<Value> text_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return Value::make_text(*text);
}

bool attrs_fall_back(K kind) {
    switch (kind) {
        case K::Character:
        case K::Place:
        case K::Paragraph:
        case K::UnorderedList:
        case K::OrderedList:
        case K::DialogueLine:
        case K::Dialogue:
        case K::Span:
        case K::Milestone: return true;
        default: return false;
    }
}

}  // namespace

std::optional<Value> attribute_value(const AttrList& attrs, std::string_view name) {
    ValueList found;
    for (const auto& [n, v] : attrs)
        if (n == name) found.push_back(Value::make_text(v));
    if (found.empty()) return std::nullopt;
    if (found.size() == 1) return std::move(found.front());
    return make_list_value(std::move(found));
}

std::string TextModel::block_body(BlockIndex b) const {
    std::string_view rest = text(b);
    const BlockExtra& more = block(b).more();
    if (more.rare().title && !more.rare().title->empty() && rest.starts_with(*more.rare().title)) {
        rest.remove_prefix(more.rare().title->size());
        if (rest.size() > 1 && rest.starts_with(": ")) rest.remove_prefix(2);
        else if (rest.starts_with('\n')) rest.remove_prefix(1);
    }
    if (more.rare().attribution && !more.rare().attribution->empty() && rest.ends_with(*more.rare().attribution)) {
        const bool all = rest.size() == more.rare().attribution->size();
        rest.remove_suffix(more.rare().attribution->size());
        if (!all && rest.ends_with('\n')) rest.remove_suffix(1);
    }
    return std::string(trim_trailing_white_space(rest));
}

std::optional<std::string> TextModel::nearest_id(BlockIndex b) const {
    for (BlockIndex at = b; at != kNoBlock; at = block(at).parent) {
        const TextBlock& x = block(at);
        if (at != 0 && !x.has(TextBlock::kCallout) && x.more().onym) return x.more().onym;
    }
    return std::nullopt;
}

std::string TextModel::modern_form(std::string_view text) const {
    if (!modernize_scheme) return std::string(text);
    std::expected<std::string, std::string> modern = modernize_spelling(text, *modernize_scheme);
    return modern ? std::move(*modern) : std::string(text);
}

std::string TextModel::lower_form(std::string_view text) const { return lower_text(modern_form(text)); }

std::vector<BlockIndex> TextModel::covering_spans(BlockIndex b, std::uint32_t offset) const {
    std::vector<BlockIndex> out;
    const std::vector<BlockIndex>& top = block(b).children;
    std::vector<BlockIndex> stack(top.rbegin(), top.rend());
    while (!stack.empty()) {
        const BlockIndex c = stack.back();
        stack.pop_back();
        const TextBlock& x = block(c);
        if (x.kind != K::Span) continue;
        if (x.more().rare().range && x.more().rare().range->first <= offset && offset < x.more().rare().range->second) out.push_back(c);
        stack.insert(stack.end(), x.children.rbegin(), x.children.rend());
    }
    return out;
}

std::optional<Value> TextModel::property(NodeId node, std::string_view name) const {
    if (!text_id::is_block(node)) return sub_property(node, name);
    const BlockIndex b = static_cast<BlockIndex>(node);
    const TextBlock& x = block(b);
    const BlockExtra& more = x.more();
    if (name == "cite") return text_of(block_cite(b));
    if (x.kind == K::Root) {
        if (name == "tags") {
            if (meta.keywords.empty()) return std::nullopt;
            ValueList tags;
            for (const std::string& k : meta.keywords) tags.push_back(Value::make_text(k));
            return make_list_value(std::move(tags));
        }
        if (name == "title" || name == "lemma") return text_of(meta.title);
        if (name == "author") return text_of(meta.author);
        if (name == "description") return text_of(meta.description);
        if (name == "category") return text_of(meta.category);
        if (name == "published") return meta.published;
        if (name == "modified") return meta.modified;
    }
    const bool bib = x.kind == K::Bib;
    auto bib_rule = [&]() -> std::optional<Value> {
        const std::string lower = lower_text(name);
        const auto alias = bib_aliases.find(lower);
        const std::string_view attr = alias != bib_aliases.end() ? std::string_view(alias->second) : name;
        for (const auto& [n, v] : more.rare().attrs)
            if (n == attr) return Value::make_text(v);
        return std::nullopt;
    };
    if (bib && !more.rare().attrs.empty()) {
        if (std::optional<Value> found = bib_rule()) return found;
    }
    if (name == "id" && x.kind == K::Sentence) {
        for (const auto& [n, v] : more.rare().attrs)
            if (n == "sent_id") return Value::make_text(v);
        return std::nullopt;
    }
    if (name == "href") return text_of(block_href(b));
    if (name == "link") {
        std::optional<std::string> href = block_href(b);
        if (!href) return std::nullopt;
        std::optional<std::string> title = document_title();
        std::optional<Value> value = default_value(node);
        Record fields;
        fields.push_back(RecordEntry{"title", title ? Value::make_text(*title) : Value::null()});
        fields.push_back(RecordEntry{"href", Value::make_text(*href)});
        fields.push_back(RecordEntry{"text", value && value->is_text() ? *value : Value::make_text("")});
        return Value::make_record(std::move(fields));
    }
    if (name == "onym") return text_of(more.onym);
    if (name == "term" && x.kind == K::IndexMark) return text_of(more.onym);
    if (name == "lemma" || name == "title") return text_of(more.rare().title);
    if (name == "anchor") return text_of(nearest_id(b));
    if (name == "target" && (x.kind == K::Ref || x.kind == K::Cit)) return text_of(more.target);
    if (name == "locator" && x.kind == K::Cit) return text_of(more.locator);
    if (!bib) {
        if (name == "ord" || name == "taxis") {
            if (!more.rare().ord) return std::nullopt;
            return Value::make_int(static_cast<std::int64_t>(std::min<std::uint64_t>(*more.rare().ord, INT64_MAX)));
        }
        if (name == "text") return Value::make_text(text(b));
        if (name == "body" || name == "grammata") {
            std::string body = block_body(b);
            if (body.empty()) return std::nullopt;
            return Value::make_text(std::move(body));
        }
        if (name == "hypograph" || name == "attribution") return text_of(more.rare().attribution);
    }
    if (bib) return bib_rule();
    if (attrs_fall_back(x.kind)) return attribute_value(more.rare().attrs, name);
    if (x.kind == K::Sentence) {
        for (const auto& [n, v] : more.rare().attrs)
            if (n == name) return Value::make_text(v);
        const std::string folded = ascii_lower(name);
        for (const auto& [n, v] : more.rare().attrs)
            if (ascii_lower(n) == folded) return Value::make_text(v);
    }
    return std::nullopt;
}

std::optional<Value> TextModel::default_value(NodeId node) const {
    if (!text_id::is_block(node)) return sub_default_value(node);
    const BlockIndex b = static_cast<BlockIndex>(node);
    const TextBlock& x = block(b);
    const BlockExtra& more = x.more();
    auto onym_or_empty = [&] { return Value::make_text(more.onym ? std::string_view(*more.onym) : std::string_view()); };
    if (x.kind == K::IndexMark) return onym_or_empty();
    if (x.has(TextBlock::kCallout)) {
        if (more.note_target) return Value::make_text(text(*more.note_target));
        return onym_or_empty();
    }
    switch (x.kind) {
        case K::Ref: {
            if (x.own_text.size > 0) return Value::make_text(own_text(b));
            if (more.link_target) {
                const std::optional<std::string>& title = block(*more.link_target).more().rare().title;
                return Value::make_text(title ? std::string_view(*title) : text(*more.link_target));
            }
            return Value::make_text(more.target ? std::string_view(*more.target) : std::string_view());
        }
        case K::Cit: return Value::make_text(more.target ? std::string_view(*more.target) : std::string_view());
        case K::Bib: {
            if (x.text.size > 0) return Value::make_text(text(b));
            std::string joined;
            for (std::size_t i = 0; i < more.rare().attrs.size(); ++i) {
                if (i > 0) joined += ". ";
                joined += more.rare().attrs[i].second;
            }
            return Value::make_text(std::move(joined));
        }
        case K::Anchor: return onym_or_empty();
        default: return Value::make_text(text(b));
    }
}

}  // namespace tolvo
