// The font table, the stylesheet, the list tables and old-style numbering:
// what later paragraphs and characters look up by number.
#include "core/text/white_space.h"
#include "text/readers/rtf/walk.h"

namespace tolvo::rtf {

namespace {

bool is_quote_style(std::string_view name) {
    return name == "Quote" || name == "Intense Quote" || name == "Block Text" || name == "Quotations";
}

std::string_view style_name(std::string_view name) {
    name = trim_white_space(name);
    while (name.ends_with(';')) name.remove_suffix(1);
    return trim_white_space(name);
}

std::optional<std::uint8_t> level_param(const RtfToken& token) {
    if (!token.param || *token.param < 0 || *token.param > 255) return std::nullopt;
    return static_cast<std::uint8_t>(*token.param);
}

}  // namespace

void read_font_table(RtfReader& reader) {
    std::int32_t current = 0;
    bool open = false;
    walk_group(reader, [&](const RtfToken& token, std::uint64_t) {
        if (token.kind != RtfToken::Kind::ControlWord) return;
        if (token.text == "f") {
            open = token.param.has_value();
            if (open) current = *token.param, reader.fonts.try_emplace(current, false);
        } else if (open && (token.text == "fmodern" || (token.text == "fprq" && token.param == 1))) {
            reader.fonts[current] = true;
        }
    });
}

void read_stylesheet(RtfReader& reader) {
    std::optional<RtfStyle> entry;
    std::int32_t number = 0;
    std::string name;
    walk_group(reader, [&](const RtfToken& token, std::uint64_t depth) {
        using K = RtfToken::Kind;
        if (token.kind == K::GroupOpen && depth == 1) {
            entry.emplace();
            number = 0;
            name.clear();
            return;
        }
        if (!entry) return;
        if (token.kind == K::GroupClose && depth == 2) {
            const std::string_view trimmed = style_name(name);
            entry->quote = is_quote_style(trimmed);
            reader.styles[number] = *entry;
            entry.reset();
        } else if (token.kind == K::Byte) {
            append_one_byte(name, token.value, *reader.encoding);
        } else if (token.kind == K::Text) {
            name += token.text;
        } else if (token.kind == K::ControlWord) {
            const std::string_view w = token.text;
            if (w == "b") entry->bold = token.param != 0;
            else if (w == "i") entry->italic = token.param != 0;
            else if (w == "s" || w == "cs" || w == "ds" || w == "ts") number = token.param.value_or(0);
            else if (w == "sbasedon") entry->based_on = token.param;
            else if (w == "outlinelevel") entry->outline_level = level_param(token);
        }
    });
}

void read_list_table(RtfReader& reader) {
    std::optional<std::int32_t> id;
    std::vector<bool> levels;
    walk_group(reader, [&](const RtfToken& token, std::uint64_t depth) {
        if (token.kind == RtfToken::Kind::GroupClose && depth == 2) {
            if (id) reader.lists[*id] = levels;
            levels.clear();
            id.reset();
            return;
        }
        if (token.kind != RtfToken::Kind::ControlWord) return;
        if (token.text == "listid") id = token.param;
        else if (token.text == "listlevel") levels.push_back(true);
        else if (token.text == "levelnfc" && !levels.empty()) levels.back() = token.param != 23;
    });
}

void read_list_overrides(RtfReader& reader) {
    std::optional<std::int32_t> id;
    walk_group(reader, [&](const RtfToken& token, std::uint64_t) {
        if (token.kind != RtfToken::Kind::ControlWord || !token.param) return;
        if (token.text == "listid") id = token.param;
        else if (token.text == "ls" && id) reader.list_overrides[*token.param] = *id;
    });
}

bool pn_is_bullet(RtfReader& reader) {
    bool bullet = false;
    walk_group(reader, [&](const RtfToken& token, std::uint64_t) { bullet = bullet || token.is_word("pnlvlblt"); });
    return bullet;
}

void skip_group(RtfReader& reader) {
    walk_group(reader, [](const RtfToken&, std::uint64_t) {});
}

}  // namespace tolvo::rtf
