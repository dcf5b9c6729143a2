#include "text/readers/rtf/fields.h"

#include <vector>

#include "core/text/ascii_case.h"
#include "core/text/white_space.h"

namespace tolvo::rtf {

namespace {

// Whether `at` falls within the text on a character boundary.
bool on_boundary(std::string_view text, std::size_t at) {
    return at <= text.size() && (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

std::vector<std::string_view> white_space_words(std::string_view text) {
    std::vector<std::string_view> words;
    for (;;) {
        text = trim_leading_white_space(text);
        if (text.empty()) return words;
        std::size_t end = 0;
        while (end < text.size() && white_space_prefix(text.substr(end)) == 0) ++end;
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

}  // namespace

void end_field(RtfReader& reader, RtfParagraph& paragraph, std::size_t start) {
    const std::string instruction = std::exchange(reader.field_instruction, std::nullopt).value_or("");
    const std::vector<std::string_view> words = white_space_words(instruction);
    if (words.empty() || ascii_lower(words[0]) != "hyperlink") return;
    bool local = false;
    std::optional<std::string_view> target;
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string_view w = words[i];
        if (w == "\\l") local = true;
        if (target || w.starts_with('\\')) continue;
        while (w.starts_with('"')) w.remove_prefix(1);
        while (w.ends_with('"')) w.remove_suffix(1);
        if (!w.empty()) target = w;
    }
    if (!target) return;
    std::string text;
    if (on_boundary(paragraph.text, start)) text = trim_white_space(std::string_view(paragraph.text).substr(start));
    paragraph.pieces.emplace_back(std::in_place_type<piece::Link>, std::string(*target), std::move(text), local);
}

void end_index(RtfParagraph& paragraph, std::size_t start) {
    if (!on_boundary(paragraph.text, start)) return;
    std::string entry(trim_white_space(std::string_view(paragraph.text).substr(start)));
    paragraph.text.resize(start);
    if (!entry.empty()) paragraph.pieces.emplace_back(std::in_place_type<piece::Index>, std::move(entry));
}

void read_bookmark(RtfReader& reader, RtfParagraph& paragraph) {
    const std::string text = group_plain_text(reader);
    const std::string_view name = trim_white_space(text);
    if (name.empty()) return;
    if (trim_white_space(paragraph.text).empty() && !paragraph.anchor) paragraph.anchor = std::string(name);
    else paragraph.pieces.emplace_back(std::in_place_type<piece::Bookmark>, std::string(name));
}

}  // namespace tolvo::rtf
