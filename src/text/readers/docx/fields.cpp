// Field instructions: links (HYPERLINK, REF, PAGEREF), index entries (XE)
// and citations (CITATION), read from the instruction text as written.
#include "core/text/white_space.h"
#include "text/readers/docx/parts.h"

namespace tolvo::docx {

namespace {

// The words of a text, split at runs of Unicode white space.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size()) {
            const std::size_t space = white_space_prefix(text.substr(i));
            if (space == 0) break;
            i += space;
        }
        const std::size_t start = i;
        while (i < text.size() && white_space_prefix(text.substr(i)) == 0) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

std::string_view first_word(std::string_view text) {
    const std::vector<std::string_view> all = words(text);
    return all.empty() ? std::string_view() : all.front();
}

std::string_view unquoted(std::string_view word) {
    while (word.starts_with('"')) word.remove_prefix(1);
    while (word.ends_with('"')) word.remove_suffix(1);
    return word;
}

// The text between the first double quote of `text` and the next one.
std::optional<std::string_view> quoted(std::string_view text, bool needs_close) {
    const std::size_t open = text.find('"');
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t close = text.find('"', open + 1);
    if (close == std::string_view::npos) {
        if (needs_close) return std::nullopt;
        return text.substr(open + 1);
    }
    return text.substr(open + 1, close - open - 1);
}

}  // namespace

std::string field_keyword(std::string_view instruction) { return std::string(first_word(instruction)); }

std::optional<LinkTarget> parse_link_field(std::string_view instruction) {
    const std::string_view trimmed = trim_white_space(instruction);
    const std::string_view keyword = first_word(trimmed);
    const std::string_view rest = trim_white_space(trimmed.substr(keyword.size()));
    std::string_view target;
    bool internal = false;
    if (keyword == "REF" || keyword == "PAGEREF") {
        target = unquoted(first_word(rest));
        internal = true;
    } else if (keyword == "HYPERLINK") {
        if (rest.starts_with("\\l")) {
            target = unquoted(first_word(rest.substr(2)));
            internal = true;
        } else if (const std::optional<std::string_view> q = quoted(rest, false)) {
            target = *q;
        } else {
            target = first_word(rest);
        }
    } else {
        return std::nullopt;
    }
    if (target.empty()) return std::nullopt;
    return LinkTarget{std::string(target), internal};
}

std::optional<std::string> parse_index_field(std::string_view instruction) {
    const std::string_view text = trim_leading_white_space(instruction);
    if (!text.starts_with("XE") || text.size() < 3) return std::nullopt;
    if (text[2] != '\t' && text[2] != ' ' && text[2] != '"') return std::nullopt;
    const std::optional<std::string_view> term = quoted(text.substr(2), true);
    if (!term) return std::nullopt;
    return std::string(*term);
}

std::optional<CitationField> parse_citation_field(std::string_view instruction) {
    const std::string_view text = trim_white_space(instruction);
    if (!text.starts_with("CITATION") || text.size() < 9 || (text[8] != ' ' && text[8] != '\t')) return std::nullopt;
    const std::string_view rest = text.substr(8);
    const std::vector<std::string_view> all = words(rest);
    if (all.empty()) return std::nullopt;
    const std::string_view tag = unquoted(all.front());
    if (tag.empty()) return std::nullopt;
    std::optional<std::string> page;
    for (std::size_t i = 1; i + 1 < all.size(); ++i) {
        if (all[i] != "\\p") continue;
        const std::string_view value = unquoted(all[i + 1]);
        page = value.empty() ? std::nullopt : std::optional<std::string>(value);
    }
    // A quoted page may hold blanks, which the word split cuts apart.
    if (const std::size_t at = rest.find("\\p \""); at != std::string_view::npos) {
        const std::string_view after = rest.substr(at + 4);
        if (const std::size_t close = after.find('"'); close != std::string_view::npos) {
            const std::string_view value = after.substr(0, close);
            page = value.empty() ? std::nullopt : std::optional<std::string>(value);
        }
    }
    return CitationField{std::string(tag), std::move(page)};
}

std::optional<LinkTarget> hyperlink_target(const xml::Reader& reader, const RelationshipTable& relationships) {
    if (std::optional<std::string> anchor = attr(reader, "w:anchor"); anchor && !anchor->empty())
        return LinkTarget{std::move(*anchor), true};
    if (std::optional<std::string> id = attr(reader, "r:id")) {
        if (const auto found = relationships.find(*id); found != relationships.end())
            return LinkTarget{found->second, false};
    }
    return std::nullopt;
}

}  // namespace tolvo::docx
