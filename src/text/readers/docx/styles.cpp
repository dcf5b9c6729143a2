// The style and numbering tables of a Word document and the lookups the
// body asks of them: outline levels (Word's built-in heading styles have
// theirs by name) and quote styles through "basedOn" chains, list kinds by
// numbering format.
#include <array>

#include "core/ooxml/wordml.h"
#include "text/readers/docx/parts.h"

namespace tolvo::docx {

namespace {

constexpr std::array<std::string_view, 4> kQuoteIds{"Quote", "BlockText", "Quotations", "IntenseQuote"};
// A chain of "basedOn" references is followed this far, so a cycle ends.
constexpr int kChainBound = 16;

bool is_quote_id(std::string_view id) {
    for (const std::string_view q : kQuoteIds)
        if (q == id) return true;
    return false;
}

bool is_tag(const xml::Event& event) {
    return event.kind == xml::EventKind::StartTag || event.kind == xml::EventKind::EmptyTag;
}

}  // namespace

StyleTable read_docx_styles(std::string_view text) {
    StyleTable table;
    xml::Reader reader(text, xml::References::Lenient);
    xml::Event event;
    std::optional<std::pair<std::string, StyleInfo>> open;
    std::optional<std::uint8_t> named_level;
    auto make = [&] {
        std::string id = attr(reader, "w:styleId").value_or("");
        StyleInfo info;
        info.quote = is_quote_id(id);
        return std::make_pair(std::move(id), info);
    };
    while (reader.next(event) && event.kind != xml::EventKind::End) {
        if (event.kind == xml::EventKind::StartTag && event.name == "w:style") {
            open = make();
            named_level.reset();
        } else if (event.kind == xml::EventKind::EmptyTag && event.name == "w:style" && !open) {
            auto [id, info] = make();
            table[std::move(id)] = info;
        } else if (is_tag(event) && open) {
            if (event.name == "w:outlineLvl") open->second.outline_level = small_number(attr(reader, "w:val"));
            else if (event.name == "w:basedOn") open->second.based_on = attr(reader, "w:val");
            else if (event.name == "w:name") named_level = ooxml::builtin_heading_level(attr(reader, "w:val").value_or(""));
        } else if (event.kind == xml::EventKind::EndTag && event.name == "w:style" && open) {
            // Word gives its built-in heading styles their outline level even where the style
            // itself writes none.
            if (!open->second.outline_level) open->second.outline_level = named_level;
            named_level.reset();
            table[std::move(open->first)] = std::move(open->second);
            open.reset();
        }
    }
    return table;
}

NumberingTables read_docx_numbering(std::string_view text) {
    NumberingTables tables;
    xml::Reader reader(text, xml::References::Lenient);
    xml::Event event;
    std::optional<std::string> num_id;
    std::optional<std::string> abstract_id;
    std::optional<std::uint8_t> level;
    while (reader.next(event) && event.kind != xml::EventKind::End) {
        if (is_tag(event)) {
            if (event.name == "w:abstractNum") {
                abstract_id = attr(reader, "w:abstractNumId");
            } else if (event.name == "w:lvl") {
                level = small_number(attr(reader, "w:ilvl"));
            } else if (event.name == "w:numFmt") {
                std::optional<std::string> format = attr(reader, "w:val");
                if (abstract_id && level && format) tables.level_formats[{*abstract_id, *level}] = std::move(*format);
            } else if (event.name == "w:num") {
                num_id = attr(reader, "w:numId");
            } else if (event.name == "w:abstractNumId") {
                std::optional<std::string> value = attr(reader, "w:val");
                if (num_id && value) tables.num_to_abstract[*num_id] = std::move(*value);
            }
        } else if (event.kind == xml::EventKind::EndTag) {
            if (event.name == "w:abstractNum") abstract_id.reset();
            else if (event.name == "w:num") num_id.reset();
        }
    }
    return tables;
}

std::optional<std::uint8_t> style_outline_level(const StyleTable& styles, std::string id) {
    for (int i = 0; i < kChainBound; ++i) {
        const auto found = styles.find(id);
        if (found == styles.end()) return std::nullopt;
        if (found->second.outline_level) return found->second.outline_level;
        if (!found->second.based_on) return std::nullopt;
        id = *found->second.based_on;
    }
    return std::nullopt;
}

bool style_is_quote(const StyleTable& styles, std::string id) {
    for (int i = 0; i < kChainBound; ++i) {
        const auto found = styles.find(id);
        if (found == styles.end()) return false;
        if (found->second.quote) return true;
        if (!found->second.based_on) return false;
        id = *found->second.based_on;
    }
    return false;
}

bool list_is_ordered(const NumberingTables& numbering, const std::string& num_id, std::uint8_t level) {
    const auto abstract = numbering.num_to_abstract.find(num_id);
    if (abstract == numbering.num_to_abstract.end()) return false;
    const auto format = numbering.level_formats.find({abstract->second, level});
    if (format == numbering.level_formats.end()) return false;
    return format->second != "bullet" && format->second != "none";
}

}  // namespace tolvo::docx
