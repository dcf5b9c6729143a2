// The style, numbering and relationship tables: one linear pass over each
// part's tokens; a later entry of a key replaces the earlier.
#include <algorithm>
#include <utility>

#include "core/ooxml/wordml.h"
#include "libs/vemra/import/docx/context.h"

namespace tolvo::vemra::docx {

DocxStyleMaps read_style_maps(Tokens tokens) {
    DocxStyleMaps maps;
    std::optional<std::string> current;
    for (const XmlToken& token : tokens) {
        if (is_close_named(token, "w:style")) current.reset();
        const XmlOpen* open = as_open(token);
        if (open == nullptr) continue;
        if (open->name == "w:style") {
            current = std::string(docx_attr(*open, "w:styleId").value_or(""));
        } else if (!current) {
            continue;
        } else if (open->name == "w:basedOn") {
            if (auto value = docx_attr(*open, "w:val")) maps.based_on.insert_or_assign(*current, std::string(*value));
        } else if (open->name == "w:outlineLvl") {
            if (auto level = parse_small_number(docx_attr(*open, "w:val").value_or("")))
                maps.outline_levels.insert_or_assign(*current, *level);
        } else if (open->name == "w:name") {
            // Word gives its built-in heading styles their outline level even where the style
            // itself writes none; a level the style writes replaces this one.
            if (auto level = ooxml::builtin_heading_level(docx_attr(*open, "w:val").value_or("")))
                maps.outline_levels.try_emplace(*current, *level);
        }
    }
    return maps;
}

DocxNumberingMaps read_numbering_maps(Tokens tokens) {
    DocxNumberingMaps maps;
    std::optional<std::string> abstract_id;
    std::optional<std::string> num_id;
    // The level being read, or -1 outside a level or for an unreadable one.
    int level = -1;
    auto value_of = [](const XmlOpen& open, std::string_view name) -> std::optional<std::string> {
        if (auto value = docx_attr(open, name)) return std::string(*value);
        return std::nullopt;
    };
    for (const XmlToken& token : tokens) {
        if (is_close_named(token, "w:abstractNum")) abstract_id.reset();
        if (is_close_named(token, "w:num")) num_id.reset();
        if (is_close_named(token, "w:lvl")) level = -1;
        const XmlOpen* open = as_open(token);
        if (open == nullptr) continue;
        if (open->name == "w:abstractNum") {
            abstract_id = value_of(*open, "w:abstractNumId");
        } else if (open->name == "w:num") {
            num_id = value_of(*open, "w:numId");
        } else if (open->name == "w:lvl") {
            auto number = parse_small_number(docx_attr(*open, "w:ilvl").value_or(""));
            level = number ? *number : -1;
        } else if (open->name == "w:numFmt") {
            auto format = value_of(*open, "w:val");
            if (abstract_id && level >= 0 && format)
                maps.formats[*abstract_id].insert_or_assign(static_cast<std::uint8_t>(level), std::move(*format));
        } else if (open->name == "w:abstractNumId") {
            auto target = value_of(*open, "w:val");
            if (num_id && target) maps.abstract_of.insert_or_assign(*num_id, std::move(*target));
        }
    }
    return maps;
}

DocxRelationships read_relationships(Tokens tokens) {
    DocxRelationships map;
    for (const XmlToken& token : tokens) {
        const XmlOpen* open = as_open(token);
        if (open == nullptr || open->name != "Relationship") continue;
        auto id = docx_attr(*open, "Id");
        auto target = docx_attr(*open, "Target");
        if (!id || !target) continue;
        map.insert_or_assign(std::string(*id),
                             DocxRelationship{std::string(*target), docx_attr(*open, "TargetMode") == "External"});
    }
    return map;
}

std::vector<std::string_view> style_chain(const DocxStyleMaps& styles, std::string_view id) {
    std::vector<std::string_view> chain{id};
    constexpr std::size_t kMaxLinks = 16;
    while (chain.size() <= kMaxLinks) {
        auto next = styles.based_on.find(chain.back());
        if (next == styles.based_on.end()) break;
        if (std::find(chain.begin(), chain.end(), next->second) != chain.end()) break;
        chain.push_back(next->second);
    }
    return chain;
}

}  // namespace tolvo::vemra::docx
