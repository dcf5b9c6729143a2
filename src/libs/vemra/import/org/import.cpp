#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/org/blocks.h"
#include "libs/vemra/import/org/org.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/lines.h"
#include "unicode/case.h"

namespace tolvo::vemra {
namespace {

using Step = std::expected<void, VemraError>;

// The label of a "[fn:label]" at the start of the line and the text after
// it; absent unless the label is ASCII letters, digits, "-" and "_".
std::optional<std::pair<std::string_view, std::string_view>> org_footnote_definition(std::string_view line) {
    if (!line.starts_with("[fn:")) return std::nullopt;
    std::size_t end = 4;
    while (end < line.size() && is_org_footnote_label_char(static_cast<unsigned char>(line[end]))) ++end;
    if (end == 4 || end >= line.size() || line[end] != ']') return std::nullopt;
    return std::pair{line.substr(4, end - 4), line.substr(end + 1)};
}

// The path of a line that is "[[file:path]]" alone.
std::optional<std::string_view> image_path(std::string_view body) {
    if (body.size() <= 9 || !body.starts_with("[[file:") || !body.ends_with("]]")) return std::nullopt;
    std::string_view path = body.substr(7, body.size() - 9);
    if (path.find(']') != std::string_view::npos) return std::nullopt;
    return path;
}

// The stars of a headline: one to five, then a space.
std::optional<std::size_t> headline_stars(std::string_view line) {
    const std::size_t stars = line.find_first_not_of('*');
    if (stars < 1 || stars > 5 || stars == std::string_view::npos || line[stars] != ' ') return std::nullopt;
    return stars;
}

bool is_tag_char(char c) {
    return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '#' || c == '%';
}

// The keywords a "#+TODO:" line (or its SEQ_ and TYP_ forms) declares,
// without their "(key)" suffixes and the "|" between open and done states.
void declared_keywords(std::string_view line, std::set<std::string, std::less<>>& keywords) {
    const std::string_view body = trim_leading_white_space(line);
    const std::string upper = ascii_upper(body.substr(0, std::min<std::size_t>(body.size(), 12)));
    std::size_t skip = 0;
    for (std::string_view key : {"#+TODO:", "#+SEQ_TODO:", "#+TYP_TODO:"}) {
        if (std::string_view(upper).starts_with(key)) skip = key.size();
    }
    if (skip == 0) return;
    for (std::string_view word : white_space_words(body.substr(skip))) {
        word = word.substr(0, word.find('('));
        if (!word.empty() && word != "|") keywords.emplace(word);
    }
}

// A headline's text apart: its task keyword, its title and its tags.
struct Headline {
    std::string_view keyword;
    std::string_view title;
    std::vector<std::string_view> tags;
};

// The length of a priority cookie ("[#A]", "[#1]") at the start of the
// text and before white space or the end, or 0.
std::size_t priority_cookie(std::string_view text) {
    if (!text.starts_with("[#")) return 0;
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t end = 2;
    if (end < text.size() && is_digit(text[end])) {
        while (end < text.size() && end < 4 && is_digit(text[end])) ++end;
    } else if (end < text.size() && is_ascii_alnum(static_cast<unsigned char>(text[end]))) {
        ++end;
    }
    if (end == 2 || end >= text.size() || text[end] != ']') return 0;
    if (end + 1 < text.size() && text[end + 1] != ' ' && text[end + 1] != '\t') return 0;
    return end + 1;
}

// Whether the text begins with the word `word`.
bool starts_with_word(std::string_view text, std::string_view word) {
    if (!text.starts_with(word)) return false;
    return text.size() == word.size() || text[word.size()] == ' ' || text[word.size()] == '\t';
}

// Org's headline is stars, keyword, priority, "COMMENT", title and tags;
// the priority and the comment mark are no part of the title.
Headline split_headline(std::string_view text, const std::set<std::string, std::less<>>& keywords) {
    Headline headline;
    text = trim_white_space(text);
    const std::string_view first = text.substr(0, text.find_first_of(" \t"));
    if (keywords.contains(first)) {
        headline.keyword = first;
        text = trim_leading_white_space(text.substr(first.size()));
    }
    if (const std::size_t cookie = priority_cookie(text); cookie > 0) {
        text = trim_leading_white_space(text.substr(cookie));
    }
    if (starts_with_word(text, "COMMENT")) text = trim_leading_white_space(text.substr(7));
    // ":tag:tag:" at the end, after white space.
    const std::size_t space = text.find_last_of(" \t");
    std::string_view last = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    if (last.size() > 2 && last.front() == ':' && last.back() == ':' &&
        std::all_of(last.begin(), last.end(), [](char c) { return c == ':' || is_tag_char(c); }) &&
        last.find("::") == std::string_view::npos) {
        for (std::size_t from = 1; from < last.size();) {
            const std::size_t colon = last.find(':', from);
            headline.tags.push_back(last.substr(from, colon - from));
            from = colon + 1;
        }
        text = trim_trailing_white_space(text.substr(0, space));
    }
    headline.title = text;
    return headline;
}

// One import_org call over its lines.
struct OrgImport {
    explicit OrgImport(std::string_view text) : lines(split_document_lines(text)) {
        for (const std::string& line : lines) declared_keywords(line, keywords);
    }

    std::vector<std::string> lines;
    std::vector<ParaNode> body;
    std::vector<std::string> pending;
    std::size_t at = 0;
    // The task keywords a headline may begin with.
    std::set<std::string, std::less<>> keywords{"TODO", "DONE"};

    Step heading(std::string sim, std::string_view text, Genoses genoses = {}) {
        auto content = parse_org_inline(trim_white_space(text));
        if (!content) return std::unexpected(std::move(content.error()));
        ParaNode heading = paragraph_with_sim(sim, std::move(*content), std::nullopt);
        heading.node.get<para::Paragraph>().content.front().node.get<endo::SimSpan>().genoses = std::move(genoses);
        body.push_back(std::move(heading));
        return {};
    }

    // The title alone; the keyword and the tags ride as the heading's genoses.
    Step headline(std::size_t stars, std::string_view text) {
        Headline parts = split_headline(text, keywords);
        Genoses genoses;
        if (!parts.keyword.empty()) genoses.emplace_back(parts.keyword);
        for (std::string_view tag : parts.tags) genoses.emplace_back(tag);
        return heading(std::string(stars, '#'), parts.title, std::move(genoses));
    }

    // The indentation of the current line, which a block's lines share.
    std::string_view indentation() const {
        const std::string_view line = lines[at];
        return line.substr(0, line.size() - trim_leading_white_space(line).size());
    }

    Step verbatim(std::string_view rest, std::string_view kind, bool source) {
        auto block = collect_org_block(lines, at + 1, kind, indentation());
        if (!block) return std::unexpected(std::move(block.error()));
        para::Verbatim verbatim{std::move(block->body), {}, std::nullopt};
        std::vector<std::string_view> words = white_space_words(rest);
        if (source && words.size() > 1) verbatim.genoses.push_back(lower_text(words[1]));
        body.push_back(ParaNode{std::move(verbatim)});
        at = block->next;
        return {};
    }

    Step quote(std::string_view kind) {
        auto block = collect_org_block(lines, at + 1, kind, indentation());
        if (!block) return std::unexpected(std::move(block.error()));
        auto inner = import_org(block->body);
        if (!inner) return std::unexpected(std::move(inner.error()));
        body.push_back(make_rst_para_sim(">", {}, std::move(inner->blocks), std::nullopt));
        at = block->next;
        return {};
    }

    Step verse(std::string_view kind) {
        auto block = collect_org_block(lines, at + 1, kind, indentation());
        if (!block) return std::unexpected(std::move(block.error()));
        para::StichoiBlock stichoi;
        stichoi.sim = "~";
        Strophe strophe;
        for (const std::string& line : split_document_lines(block->body)) {
            if (trim_white_space(line).empty()) {
                if (!strophe.empty()) stichoi.strophes.push_back(std::exchange(strophe, {}));
                continue;
            }
            auto stichos = parse_org_inline(line);
            if (!stichos) return std::unexpected(std::move(stichos.error()));
            strophe.push_back(std::move(*stichos));
        }
        if (!strophe.empty()) stichoi.strophes.push_back(std::move(strophe));
        body.push_back(ParaNode{std::move(stichoi)});
        at = block->next;
        return {};
    }

    Step passed_over(std::string_view kind) {
        auto block = collect_org_block(lines, at + 1, kind, indentation());
        if (!block) return std::unexpected(std::move(block.error()));
        at = block->next;
        return {};
    }

    // A "#+" line; `rest` is what follows the "#+".
    Step keyword(std::string_view rest) {
        if (rest.starts_with("TITLE:") || rest.starts_with("title:")) {
            Step step = heading("#", rest.substr(6));
            ++at;
            return step;
        }
        std::string upper = ascii_upper(rest);
        std::string_view kind = rest.substr(std::min<std::size_t>(rest.size(), 6));
        if (upper.starts_with("BEGIN_SRC")) return verbatim(rest, kind, true);
        if (upper.starts_with("BEGIN_EXAMPLE")) return verbatim(rest, kind, false);
        if (upper.starts_with("BEGIN_QUOTE")) return quote(kind);
        if (upper.starts_with("BEGIN_VERSE")) return verse(kind);
        // A comment block is never part of the document, and an export block
        // holds markup for one output format only: neither holds its text.
        if (upper.starts_with("BEGIN_COMMENT") || upper.starts_with("BEGIN_EXPORT")) return passed_over(kind);
        // Any other keyword line, the opening and closing lines of other
        // blocks ("#+BEGIN_CENTER", "#+BEGIN_NOTES") among them, is passed
        // over: the lines of such a block read as the text they hold.
        ++at;
        return {};
    }

    void table() {
        Strophe rows;
        while (at < lines.size()) {
            std::string_view row = trim_leading_white_space(lines[at]);
            if (!row.starts_with('|')) break;
            rows.push_back({EndoNode{endo::Text{std::string(trim_trailing_white_space(row))}}});
            ++at;
        }
        para::StichoiBlock stichoi;
        stichoi.sim = "|";
        stichoi.strophes.push_back(std::move(rows));
        body.push_back(ParaNode{std::move(stichoi)});
    }

    Step footnote(std::string_view label, std::string_view first) {
        std::string text(trim_white_space(first));
        // The definition runs to a blank line, a headline, a line that
        // begins as a definition or a keyword line; its lines need no
        // indentation.
        for (++at; at < lines.size(); ++at) {
            std::string_view piece = trim_white_space(lines[at]);
            if (piece.empty() || piece.starts_with("#+") || headline_stars(lines[at]) ||
                lines[at].starts_with("[fn:")) {
                break;
            }
            text += ' ';
            text += piece;
        }
        auto content = parse_org_inline(text);
        if (!content) return std::unexpected(std::move(content.error()));
        body.push_back(make_item_sim("^", {}, std::move(*content), TaxisSlot::absent(), std::string(label)));
        return {};
    }

    Step bullet(std::string_view rest) {
        OrgItemText item = collect_org_item_text(lines, at, rest);
        at = item.next;
        std::string_view text = item.text;
        std::size_t split = text.find(" :: ");
        std::vector<EndoNode> lemma;
        if (split != std::string_view::npos) {
            auto term = parse_org_inline(text.substr(0, split));
            if (!term) return std::unexpected(std::move(term.error()));
            lemma = std::move(*term);
            text.remove_prefix(split + 4);
        }
        auto content = parse_org_inline(text);
        if (!content) return std::unexpected(std::move(content.error()));
        std::string_view sim = split == std::string_view::npos ? "-" : "::";
        body.push_back(make_item_sim(sim, std::move(lemma), std::move(*content), TaxisSlot::absent(), std::nullopt));
        return {};
    }

    Step numbered(const OrderedMarker& marker) {
        OrgItemText item = collect_org_item_text(lines, at, marker.rest);
        at = item.next;
        auto content = parse_org_inline(item.text);
        if (!content) return std::unexpected(std::move(content.error()));
        TaxisSlot taxis = ordered_item_taxis(body, ".");
        body.push_back(make_item_sim(".", {}, std::move(*content), taxis, std::nullopt));
        return {};
    }

    // Every construct but a paragraph line first ends the pending paragraph.
    template <class Build>
    Step after_flush(Build build) {
        Step flushed = flush_org_paragraph(pending, body);
        if (!flushed) return flushed;
        return build();
    }

    // The construct that starts at the current line, which is not blank;
    // a paragraph line joins the pending paragraph.
    Step line() {
        std::string_view line = trim_trailing_white_space(lines[at]);
        if (std::optional<std::size_t> stars = headline_stars(line)) {
            return after_flush([&] {
                Step step = headline(*stars, line.substr(*stars + 1));
                ++at;
                return step;
            });
        }
        std::string_view indented = trim_leading_white_space(line);
        // Keywords and blocks may be indented, as under a list item.
        if (indented.starts_with("#+")) return after_flush([&] { return keyword(indented.substr(2)); });
        if (auto path = image_path(indented)) {
            return after_flush([&] {
                body.push_back(ParaNode{para::Enmedia{std::string(*path)}});
                ++at;
                return Step{};
            });
        }
        if (indented.starts_with('|')) {
            return after_flush([&] {
                table();
                return Step{};
            });
        }
        if (auto start = org_footnote_definition(line)) {
            return after_flush([&] { return footnote(start->first, start->second); });
        }
        if (indented.starts_with("- ")) return after_flush([&] { return bullet(indented.substr(2)); });
        if (auto marker = parse_ordered_marker(indented)) return after_flush([&] { return numbered(*marker); });
        pending.emplace_back(trim_white_space(line));
        ++at;
        return {};
    }

    Step run() {
        while (at < lines.size()) {
            if (trim_white_space(lines[at]).empty()) {
                Step flushed = flush_org_paragraph(pending, body);
                if (!flushed) return flushed;
                ++at;
                continue;
            }
            Step step = line();
            if (!step) return step;
        }
        return flush_org_paragraph(pending, body);
    }
};

}  // namespace

std::expected<VemraDocument, VemraError> import_org(std::string_view text) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Org));
    OrgImport walk(text);
    Step done = walk.run();
    if (!done) return std::unexpected(std::move(done.error()));
    return VemraDocument{"ve-org", std::move(walk.body), std::nullopt};
}

}  // namespace tolvo::vemra
