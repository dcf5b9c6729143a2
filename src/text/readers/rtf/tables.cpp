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

// The encoding of a font's character set; none for the ANSI and default sets,
// which follow the document's code page, and for sets without one.
const Encoding* charset_encoding(std::int32_t charset) {
    std::string_view label;
    switch (charset) {
        case 77: label = "macintosh"; break;
        case 89: label = "x-mac-cyrillic"; break;
        case 128: label = "shift_jis"; break;
        case 129: label = "euc-kr"; break;
        case 134: label = "gbk"; break;
        case 136: label = "big5"; break;
        case 161: label = "windows-1253"; break;
        case 162: label = "windows-1254"; break;
        case 163: label = "windows-1258"; break;
        case 177: label = "windows-1255"; break;
        case 178: label = "windows-1256"; break;
        case 186: label = "windows-1257"; break;
        case 204: label = "windows-1251"; break;
        case 222: label = "windows-874"; break;
        case 238: label = "windows-1250"; break;
        default: return nullptr;
    }
    return encoding_for_label(label);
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
            if (open) current = *token.param, reader.fonts.try_emplace(current);
        } else if (!open) {
            return;
        } else if (token.text == "fmodern" || (token.text == "fprq" && token.param == 1)) {
            reader.fonts[current].monospace = true;
        } else if (token.text == "fcharset" && token.param) {
            // An explicit code page of the entry wins over its character set.
            RtfFont& font = reader.fonts[current];
            if (!font.code_page) font.encoding = charset_encoding(*token.param);
            font.ansi = *token.param == 0;
        } else if (token.text == "cpg" && token.param && *token.param > 0) {
            RtfFont& font = reader.fonts[current];
            font.encoding = encoding_for_label(code_page_label(static_cast<std::uint32_t>(*token.param)));
            font.code_page = true;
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
