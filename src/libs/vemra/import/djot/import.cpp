#include <algorithm>
#include <optional>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/djot/djot.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/lines.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

using Step = std::expected<void, VemraError>;

bool is_blank(std::string_view line) { return trim_white_space(line).empty(); }

bool continues_footnote(std::string_view line) {
    return (line.starts_with(' ') || line.starts_with('\t')) && !is_blank(line);
}

// The label of a "[^label]:" at the start of the line: not empty, with no
// bracket; white space may stand in it ("[^labels may be long]").
std::optional<std::string_view> footnote_label(std::string_view line) {
    if (!line.starts_with("[^")) return std::nullopt;
    std::size_t end = line.find("]:", 2);
    if (end == std::string_view::npos || end == 2) return std::nullopt;
    std::string_view label = line.substr(2, end - 2);
    if (label.find('[') != std::string_view::npos || label.find(']') != std::string_view::npos) return std::nullopt;
    return label;
}

// The label and URL of a reference definition "[label]: URL" at the start
// of the line (not a footnote's "[^").
std::optional<std::pair<std::string_view, std::string_view>> reference_definition(std::string_view line) {
    if (!line.starts_with('[') || line.starts_with("[^")) return std::nullopt;
    const std::size_t end = line.find("]:", 1);
    if (end == std::string_view::npos || end == 1) return std::nullopt;
    const std::string_view label = line.substr(1, end - 1);
    if (label.find_first_of("[]") != std::string_view::npos) return std::nullopt;
    const std::string_view rest = line.substr(end + 2);
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return std::nullopt;
    return std::pair{label, trim_white_space(rest)};
}

// A definition's URL may go on over indented lines, which join it without
// their white space; the index after them.
std::size_t definition_end(const std::vector<std::string>& lines, std::size_t at, std::string* url) {
    std::size_t next = at + 1;
    for (; next < lines.size() && continues_footnote(lines[next]); ++next) {
        if (url) *url += trim_white_space(lines[next]);
    }
    return next;
}

// Every reference definition of the text, outside code blocks, with the
// block quotations' ">" taken off.
std::vector<std::pair<std::string, std::string>> reference_definitions(const std::vector<std::string>& lines) {
    std::vector<std::pair<std::string, std::string>> found;
    std::optional<std::size_t> fence;  // the backticks of the open code block
    for (std::size_t at = 0; at < lines.size(); ++at) {
        std::string_view line = trim_leading_white_space(lines[at]);
        const std::size_t ticks = std::min(line.find_first_not_of('`'), line.size());
        if (ticks >= 3 && (!fence || trim_trailing_white_space(line).size() == ticks)) {
            if (!fence) fence = ticks;
            else if (ticks >= *fence) fence.reset();
            continue;
        }
        if (fence) continue;
        while (line.starts_with('>')) line = trim_leading_white_space(line.substr(1));
        auto definition = reference_definition(line);
        if (!definition) continue;
        std::string url(definition->second);
        definition_end(lines, at, &url);
        std::string label = djot_reference_label(definition->first);
        if (std::ranges::none_of(found, [&](const auto& known) { return known.first == label; })) {
            found.emplace_back(std::move(label), std::move(url));
        }
    }
    return found;
}

// One import_djot call over its lines.
struct DjotImport {
    explicit DjotImport(std::string_view text) : lines(split_document_lines(text)) {}

    std::vector<std::string> lines;
    std::vector<ParaNode> blocks;
    std::vector<std::string> pending;
    std::size_t at = 0;

    std::string_view current() const { return trim_trailing_white_space(lines[at]); }

    Step heading(std::size_t level, std::string_view text) {
        auto content = parse_djot_inline(trim_white_space(text));
        if (!content) return std::unexpected(std::move(content.error()));
        blocks.push_back(paragraph_with_sim(std::string(level, '#'), std::move(*content), std::nullopt));
        ++at;
        return {};
    }

    Step fence(std::string_view line) {
        std::size_t ticks = std::min(line.find_first_not_of('`'), line.size());
        std::string info(trim_white_space(line.substr(ticks)));
        std::vector<std::string> content;
        for (std::size_t i = at + 1; i < lines.size(); ++i) {
            std::string_view end = trim_white_space(lines[i]);
            if (end.size() >= ticks && end.find_first_not_of('`') == std::string_view::npos) {
                at = i + 1;
                // A raw block ("=format") is passed to that format alone: no text.
                if (info.starts_with('=')) return {};
                para::Verbatim verbatim{join_lines(content), {}, std::nullopt};
                if (!info.empty()) verbatim.genoses.push_back(std::move(info));
                blocks.push_back(ParaNode{std::move(verbatim)});
                return {};
            }
            content.push_back(lines[i]);
        }
        return std::unexpected(import_error(Importer::Djot, "unterminated code fence"));
    }

    // A nested document's blocks as the children of a sim block.
    Step nested(std::string_view sim, const std::vector<std::string>& body, std::optional<std::string> onym) {
        auto inner = import_djot(join_lines(body));
        if (!inner) return std::unexpected(std::move(inner.error()));
        blocks.push_back(make_rst_para_sim(sim, {}, std::move(inner->blocks), std::move(onym)));
        return {};
    }

    Step quotation() {
        std::vector<std::string> body;
        for (; at < lines.size() && current().starts_with('>'); ++at) {
            std::string_view line = current();
            line.remove_prefix(line.starts_with("> ") ? 2 : 1);
            body.emplace_back(line);
        }
        return nested(">", body, std::nullopt);
    }

    Step footnote(std::string_view label, std::string_view line) {
        std::vector<std::string> body{std::string(trim_white_space(line.substr(label.size() + 4)))};
        for (++at; at < lines.size(); ++at) {
            if (continues_footnote(lines[at])) {
                body.emplace_back(trim_white_space(lines[at]));
            } else if (is_blank(lines[at]) && at + 1 < lines.size() && continues_footnote(lines[at + 1])) {
                body.emplace_back();
            } else {
                break;
            }
        }
        return nested("^", body, collapse_white_space(label));
    }

    Step item(std::string_view sim, std::string_view text, TaxisSlot taxis) {
        auto content = parse_djot_inline(trim_white_space(text));
        if (!content) return std::unexpected(std::move(content.error()));
        blocks.push_back(make_item_sim(sim, {}, std::move(*content), taxis, std::nullopt));
        ++at;
        return {};
    }

    // Every rule but a paragraph line first ends the pending paragraph.
    template <class Build>
    Step after_flush(Build build) {
        Step flushed = flush_djot_paragraph(pending, blocks);
        if (!flushed) return flushed;
        return build();
    }

    Step line() {
        std::string_view line = current();
        if (line.empty()) {
            return after_flush([&] {
                ++at;
                return Step{};
            });
        }
        std::size_t hashes = line.find_first_not_of('#');
        if (hashes >= 1 && hashes <= 6 && line[hashes] == ' ') {
            return after_flush([&] { return heading(hashes, line.substr(hashes + 1)); });
        }
        // A fence may stand indented; its content lines are kept as written.
        if (std::string_view fenced = trim_leading_white_space(line); fenced.size() > 2 && fenced.starts_with("```"))
            return after_flush([&] { return fence(fenced); });
        if (line.starts_with('>')) return after_flush([&] { return quotation(); });
        if (auto label = footnote_label(line)) return after_flush([&] { return footnote(*label, line); });
        // A reference definition holds no text of its own.
        if (reference_definition(line)) {
            return after_flush([&] {
                at = definition_end(lines, at, nullptr);
                return Step{};
            });
        }
        if (line.starts_with("- ")) return after_flush([&] { return item("-", line.substr(2), TaxisSlot::absent()); });
        if (auto marker = parse_ordered_marker(line)) {
            return after_flush([&] { return item(".", marker->rest, ordered_item_taxis(blocks, ".")); });
        }
        pending.emplace_back(trim_white_space(line));
        ++at;
        return {};
    }
};

}  // namespace

std::expected<VemraDocument, VemraError> import_djot(std::string_view text) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Djot));
    DjotImport walk(text);
    std::optional<DjotReferencesScope> references;
    if (!djot_references_known()) references.emplace(reference_definitions(walk.lines));
    while (walk.at < walk.lines.size()) {
        Step step = walk.line();
        if (!step) return std::unexpected(std::move(step.error()));
    }
    Step flushed = flush_djot_paragraph(walk.pending, walk.blocks);
    if (!flushed) return std::unexpected(std::move(flushed.error()));
    return VemraDocument{"ve-djot", std::move(walk.blocks), std::nullopt};
}

}  // namespace tolvo::vemra
