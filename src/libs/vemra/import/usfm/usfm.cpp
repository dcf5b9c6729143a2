// The records of a USFM text and the book, chapter, paragraph and poetry
// state they drive.
#include "libs/vemra/import/usfm/usfm.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/scripture/scripture.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/lines.h"
#include "libs/vemra/import/xml/converting.h"
#include "unicode/case.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

VemraError usfm_usfm_error(std::string detail) { return import_error(Importer::Usfm, std::move(detail)); }

// One record: its text and the number of the line it starts on.
struct UsfmRecord {
    std::size_t line = 0;
    std::string text;
};

// Lines, a line that continues a note opened on an earlier one joined to
// that line's record.
std::vector<UsfmRecord> usfm_records(std::string_view text) {
    std::vector<UsfmRecord> records;
    long depth = 0;
    std::size_t number = 0;
    for (const std::string& line : split_document_lines(text)) {
        ++number;
        long change = 0;
        for (std::size_t at = line.find('\\'); at != std::string::npos; at = line.find('\\', at + 1)) {
            std::string name = take_ascii_alnum(std::string_view(line).substr(at + 1));
            if (name != "f" && name != "x" && name != "fe") continue;
            std::size_t next = at + 1 + name.size();
            change += next < line.size() && line[next] == '*' ? -1 : 1;
        }
        if (depth == 0 || records.empty()) {
            records.push_back({number, line});
        } else {
            records.back().text += " ";
            records.back().text += trim_white_space(line);
        }
        depth = depth + change < 0 ? 0 : depth + change;
    }
    return records;
}

// The text up to its first white-space character, and what follows it.
std::pair<std::string_view, std::string_view> cut_at_white_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t start = i;
        if (is_white_space(next_code_point(text, i))) return {text.substr(0, start), text.substr(start)};
    }
    return {text, {}};
}

// The first white-space separated word of a text, and what follows it.
std::pair<std::string_view, std::string_view> first_word(std::string_view text) {
    return cut_at_white_space(trim_leading_white_space(text));
}

// Markers that carry nothing of the text: a page break, and the bounds of a
// sidebar, whose content reads as the text around it.
bool is_passed_marker(std::string_view marker) { return marker == "pb" || marker == "esb" || marker == "esbe"; }

bool is_childless_phrase(const Stichos& line) {
    if (line.size() != 1) return false;
    const auto* span = line.front().node.get_if<endo::SimSpan>();
    return span && span->sim == "," && span->grammata.empty();
}

// The level of a line that holds one phrase with one "q" genos.
std::optional<std::string> line_level(const Stichos* line) {
    if (!line || line->size() != 1) return std::nullopt;
    const auto* span = line->front().node.get_if<endo::SimSpan>();
    if (!span || span->sim != "," || span->genoses.size() != 1 || !span->genoses[0].starts_with('q')) {
        return std::nullopt;
    }
    return span->genoses[0];
}

class UsfmImport {
public:
    Result<void> record(std::size_t line, std::string_view record);
    Result<VemraDocument> finish();

private:
    Result<void> marker_record(std::string_view marker, std::string_view rest, std::string_view record);
    Result<void> text_record(std::string_view record);
    Result<void> verse(std::string_view rest);
    Result<void> book(std::string_view rest);
    Result<void> chapter(std::string_view rest);
    Result<void> paragraph(std::optional<std::string> marker, std::string_view rest);
    Result<void> heading(std::string marker, std::string_view rest);
    Result<void> poetry_line(std::string level, std::string_view rest);
    void stanza_break();
    void flush_all();
    void flush_paragraph() { flush_usfm_paragraph(content_, open_, marker_, blocks_); }
    void fill_last_line(std::vector<EndoNode> nodes);

    std::vector<ParaNode> books_;
    std::optional<std::string> code_;
    std::vector<ParaNode> blocks_;
    std::vector<EndoNode> content_;
    std::optional<std::string> marker_;
    bool open_ = false;
    PendingPoetry poetry_;
    std::size_t line_ = 0;
};

void UsfmImport::flush_all() {
    flush_stichoi(poetry_, blocks_);
    flush_paragraph();
}

Result<void> UsfmImport::record(std::size_t line, std::string_view raw) {
    line_ = line;
    std::string_view record = trim_trailing_white_space(raw);
    // An indented marker line is still a marker line.
    std::string_view start = trim_leading_white_space(record);
    if (start.empty()) return {};
    // A milestone that opens a line is read with the text after it.
    if (start[0] != '\\' || usfm_milestone_end(start, 0)) return text_record(record);
    auto [marker, rest] = cut_at_white_space(start.substr(1));
    return marker_record(marker, trim_white_space(rest), record);
}

Result<void> UsfmImport::marker_record(std::string_view marker, std::string_view rest, std::string_view record) {
    if (marker == "v") return verse(rest);
    if (marker == "p") return paragraph(std::nullopt, rest);
    if (marker == "c") return chapter(rest);
    if (marker == "id") return book(rest);
    if (marker == "im" || marker == "ie" || marker == "ib" || marker == "ide" || marker == "sts" ||
        marker == "rem" || marker == "iex" || marker == "usfm" || is_passed_marker(marker)) {
        return {};
    }
    std::string normalised = normalize_marker(marker);
    if (is_paragraph_marker(normalised)) return paragraph(std::move(normalised), rest);
    if (marker == "b") {
        stanza_break();
        return {};
    }
    if (auto level = poetry_level(marker)) return poetry_line(std::move(*level), rest);
    if (is_heading_marker(normalised)) return heading(std::move(normalised), rest);
    // A character marker that opens a line (aligned files write one word a
    // line) is known by its closing marker: the line is running text, its
    // end white space.
    if (record.find("\\" + std::string(marker) + "*") != std::string_view::npos) return text_record(record);
    return std::unexpected(
        usfm_usfm_error("unsupported marker \\" + std::string(marker) + " on line " + std::to_string(line_)));
}

Result<void> UsfmImport::book(std::string_view rest) {
    auto [code, ignored] = first_word(rest);
    if (code.empty()) return std::unexpected(usfm_usfm_error("\\id without a book code"));
    if (code_) {
        flush_all();
        books_.push_back(book_para_sim(*code_, std::move(blocks_)));
        blocks_.clear();
    }
    code_ = lower_text(code);
    return {};
}

Result<void> UsfmImport::chapter(std::string_view rest) {
    flush_all();
    auto [number, ignored] = first_word(rest);
    if (number.empty()) return std::unexpected(usfm_usfm_error("\\c without a chapter number"));
    blocks_.push_back(chapter_paragraph(std::string(number)));
    return {};
}

Result<void> UsfmImport::paragraph(std::optional<std::string> marker, std::string_view rest) {
    flush_all();
    open_ = true;
    marker_ = std::move(marker);
    auto nodes = convert_usfm_inline(rest);
    if (!nodes) return std::unexpected(nodes.error());
    append_endo_nodes(content_, std::move(*nodes));
    return {};
}

Result<void> UsfmImport::heading(std::string marker, std::string_view rest) {
    flush_all();
    auto nodes = convert_usfm_inline(rest);
    if (!nodes) return std::unexpected(nodes.error());
    drop_trailing_blank_texts(*nodes);
    blocks_.push_back(typed_block(std::move(marker), std::move(*nodes)));
    return {};
}

void UsfmImport::stanza_break() {
    if (!poetry_.lines.empty()) {
        poetry_.break_stanza();
    } else if (poetry_.strophes.empty()) {
        flush_paragraph();
    }
}

Result<void> UsfmImport::poetry_line(std::string level, std::string_view rest) {
    flush_paragraph();
    auto nodes = convert_usfm_inline(rest);
    if (!nodes) return std::unexpected(nodes.error());
    drop_trailing_blank_texts(*nodes);
    poetry_.lines.push_back({phrase(std::move(level), std::move(*nodes))});
    return {};
}

// Nodes for the last pending line: the children of a marker alone on its
// line, else after its phrase.
void UsfmImport::fill_last_line(std::vector<EndoNode> nodes) {
    Stichos& line = poetry_.lines.back();
    if (is_childless_phrase(line)) {
        line.front().node.get<endo::SimSpan>().grammata = std::move(nodes);
        return;
    }
    line.push_back(EndoNode{endo::Text{" "}});
    append_endo_nodes(line, std::move(nodes));
}

Result<void> UsfmImport::verse(std::string_view rest) {
    std::string number = take_non_whitespace(rest);
    std::string_view verse_text = trim_white_space(rest.substr(number.size()));
    // A verse mark without a number marks no verse: the text goes on citing
    // what it cited before (the chapter, right after one).
    std::vector<EndoNode> nodes;
    if (!number.empty()) nodes.push_back(EndoNode{endo::Monosim{"|", std::move(number), {}, std::nullopt}});
    if (!verse_text.empty()) {
        auto converted = convert_usfm_inline(verse_text);
        if (!converted) return std::unexpected(converted.error());
        if (!nodes.empty()) nodes.push_back(EndoNode{endo::Text{" "}});
        append_endo_nodes(nodes, std::move(*converted));
    }
    if (nodes.empty()) {
        // Still a verse line: it opens a paragraph where none is open.
        if (!poetry_.open() && !open_) {
            open_ = true;
            marker_.reset();
        }
        return {};
    }
    if (poetry_.open()) {
        if (!poetry_.lines.empty() && is_childless_phrase(poetry_.lines.back())) {
            fill_last_line(std::move(nodes));
            return {};
        }
        const Stichos* reference = !poetry_.lines.empty() ? &poetry_.lines.back()
                                   : poetry_.strophes.back().empty() ? nullptr
                                                                     : &poetry_.strophes.back().back();
        poetry_.lines.push_back({phrase(line_level(reference).value_or("q1"), std::move(nodes))});
        return {};
    }
    if (!open_) {
        open_ = true;
        marker_.reset();
    }
    if (!content_.empty()) content_.push_back(EndoNode{endo::Text{" "}});
    append_endo_nodes(content_, std::move(nodes));
    return {};
}

Result<void> UsfmImport::text_record(std::string_view record) {
    auto nodes = convert_usfm_inline(trim_white_space(record));
    if (!nodes) return std::unexpected(nodes.error());
    if (nodes->empty()) return {};
    if (!poetry_.lines.empty()) {
        fill_last_line(std::move(*nodes));
        return {};
    }
    if (!open_) return std::unexpected(usfm_usfm_error("stray text outside a paragraph: " + std::string(record)));
    if (!content_.empty()) content_.push_back(EndoNode{endo::Text{" "}});
    append_endo_nodes(content_, std::move(*nodes));
    return {};
}

Result<VemraDocument> UsfmImport::finish() {
    flush_all();
    if (!code_) return std::unexpected(usfm_usfm_error("missing \\id"));
    books_.push_back(book_para_sim(*code_, std::move(blocks_)));
    return VemraDocument{"ve-usfm", std::move(books_), std::nullopt};
}

}  // namespace

std::expected<VemraDocument, VemraError> import_usfm(std::string_view text) {
    UsfmImport import;
    for (const UsfmRecord& record : usfm_records(text)) {
        auto done = import.record(record.line, record.text);
        if (!done) return std::unexpected(done.error());
    }
    return import.finish();
}

}  // namespace tolvo::vemra
