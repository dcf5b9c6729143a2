// The decoded characters of a Word 97 document cut into paragraphs, with
// footnote reference marks as callouts and the footnotes as note bodies.
#include <algorithm>

#include "core/text/white_space.h"
#include "text/readers/doc/doc.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

bool blank_rule(char32_t c) {
    return c == 0x09 || c == 0x0A || c == 0x0B || c == 0x20 || (c > 0x84 && is_white_space(c));
}

bool dropped_control(char32_t c) {
    switch (c) {
        case 0x01: case 0x03: case 0x04: case 0x05: case 0x06: case 0x08: case 0x0C: case 0x1F: return true;
        default: return false;
    }
}

bool paragraph_mark(char32_t c) { return c == 0x0D || c == 0x07; }

// The paragraphs of a stretch of characters: [start, end) of each, the
// stretch after the last mark included.
std::vector<std::pair<std::size_t, std::size_t>> paragraphs(std::u32string_view chars) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        if (!paragraph_mark(chars[i])) continue;
        out.emplace_back(start, i);
        start = i + 1;
    }
    out.emplace_back(start, chars.size());
    return out;
}

std::string decimal(std::uint64_t n) { return std::to_string(n); }

DraftBlock note_open(std::string id) {
    return draft::Open{std::nullopt, container::Note{std::move(id), false, 0}};
}

}  // namespace

CleanParagraph clean_doc_paragraph(std::u32string_view chars, const std::vector<DocMark>* marks) {
    CleanParagraph out;
    out.text.reserve(chars.size());
    bool skipping = false;
    std::size_t next_mark = 0;
    auto reference_here = [&](std::optional<std::string> id) {
        const std::size_t length = trim_trailing_white_space(out.text).size();
        out.references.emplace_back(static_cast<std::uint32_t>(length), std::move(id));
    };
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (marks != nullptr && next_mark < marks->size() && (*marks)[next_mark].at == i) {
            while (next_mark < marks->size() && (*marks)[next_mark].at == i) reference_here((*marks)[next_mark++].id);
            if (c == 0x02) continue;
        }
        if (c == 0x13) {
            skipping = true;
            continue;
        }
        if (c == 0x14 || c == 0x15) {
            skipping = false;
            continue;
        }
        if (skipping) continue;
        if (c == 0x02) {
            if (marks == nullptr) reference_here(std::nullopt);
            continue;
        }
        if (dropped_control(c)) continue;
        if (blank_rule(c)) {
            if (!out.text.empty() && out.text.back() != ' ') out.text.push_back(' ');
            continue;
        }
        if (c < 0x80) out.text += static_cast<char>(c == 0x1E ? '-' : c);
        else append_utf8(out.text, c);
    }
    if (marks != nullptr)
        while (next_mark < marks->size()) reference_here((*marks)[next_mark++].id);
    out.text.resize(trim_trailing_white_space(out.text).size());
    return out;
}

std::vector<DraftBlock> layout_doc_text(const DocContent& content) {
    std::vector<DraftBlock> blocks;
    const std::u32string_view all = content.chars;
    const std::size_t m = std::min<std::size_t>(all.size(), content.ccp_text);
    const std::size_t e = std::min<std::size_t>(all.size(), m + std::uint64_t{content.ccp_ftn});
    const std::u32string_view main = all.substr(0, m);
    const std::u32string_view notes = all.substr(m, e - m);
    const bool paired = content.footnote_refs.has_value();

    // Marks listed by the document, in character order, each with the id
    // of the footnote of its entry's index.
    std::vector<std::pair<std::uint32_t, std::size_t>> listed;
    if (paired)
        for (std::size_t k = 0; k < content.footnote_refs->size(); ++k) listed.emplace_back((*content.footnote_refs)[k], k);
    std::stable_sort(listed.begin(), listed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::uint64_t references_seen = 0;
    std::size_t next_listed = 0;
    std::vector<DocMark> marks;
    for (const auto& [start, end] : paragraphs(main)) {
        marks.clear();
        while (next_listed < listed.size() && listed[next_listed].first <= end) {
            const auto& [cp, k] = listed[next_listed++];
            if (cp >= start) marks.push_back(DocMark{cp - start, decimal(k + 1)});
        }
        CleanParagraph paragraph = clean_doc_paragraph(main.substr(start, end - start), paired ? &marks : nullptr);
        const std::size_t length = paragraph.text.size();
        if (!paragraph.text.empty()) blocks.emplace_back(draft::Paragraph{std::move(paragraph.text)});
        for (auto& [at, id] : paragraph.references) {
            ++references_seen;
            blocks.emplace_back(draft::Callout{0, false, static_cast<std::uint32_t>(std::min<std::size_t>(at, length)),
                                               id ? std::move(*id) : decimal(references_seen)});
        }
    }

    const std::uint32_t footnote_length = static_cast<std::uint32_t>(notes.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    if (content.footnote_bounds.size() >= 2) {
        for (std::size_t i = 0; i + 1 < content.footnote_bounds.size(); ++i)
            ranges.emplace_back(std::min(content.footnote_bounds[i], footnote_length),
                                std::min(content.footnote_bounds[i + 1], footnote_length));
    } else if (footnote_length > 0) {
        ranges.emplace_back(0, footnote_length);
    }
    std::uint64_t footnotes_made = 0;
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        const auto [a, b] = ranges[k];
        if (a >= b) continue;
        ++footnotes_made;
        blocks.push_back(note_open(decimal(paired ? k + 1 : footnotes_made)));
        const std::u32string_view note = notes.substr(a, b - a);
        for (const auto& [start, end] : paragraphs(note)) {
            CleanParagraph paragraph = clean_doc_paragraph(note.substr(start, end - start), nullptr);
            if (!paragraph.text.empty()) blocks.emplace_back(draft::Paragraph{std::move(paragraph.text)});
        }
        blocks.emplace_back(draft::Close{});
    }
    return blocks;
}

}  // namespace tolvo
