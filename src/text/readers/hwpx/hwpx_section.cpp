// HWPX sections: paragraphs with their text, tabs and line breaks, deleted
// text left out, fields, notes and tables; drawing objects, headers,
// footers and the like skipped with all they hold.
#include <algorithm>
#include <array>
#include <unordered_map>

#include "core/text/white_space.h"
#include "text/readers/hwpx/hwpx_section.h"

namespace tolvo::hwp {

namespace {

using HwpxSectionKind = HwpxCursor::Kind;

// Skipped inside a paragraph, and in a run of paragraphs.
constexpr std::array<std::string_view, 28> kParagraphSkips = {
    "arc", "btn", "ole", "pic", "edit", "line", "memo", "rect", "curve", "secPr", "video", "dutmal",
    "footer", "header", "compose", "ellipse", "listBox", "polygon", "textart", "checkBtn", "comboBox",
    "equation", "radioBtn", "container", "scrollBar", "connectLine", "linesegarray", "hiddenComment"};
constexpr std::array<std::string_view, 27> kRunSkips = {
    "arc", "btn", "ole", "pic", "ctrl", "edit", "line", "rect", "curve", "secPr", "video", "dutmal",
    "footer", "header", "compose", "ellipse", "listBox", "polygon", "textart", "checkBtn", "comboBox",
    "equation", "radioBtn", "container", "scrollBar", "connectLine", "linesegarray"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

struct PendingLink {
    std::string target;
    std::size_t start = 0;
};

struct HwpxSectionParagraphState {
    std::string text;
    std::vector<HwpPiece> pieces;
    std::vector<HwpBlock> tables;
    std::size_t deletion_depth = 0;
    std::optional<PendingLink> pending_link;
};

std::string hyperlink_target(std::string_view command) {
    return std::string(trim_white_space(command.substr(0, command.find(';'))));
}

std::expected<std::unordered_map<std::string, std::string>, HwpxError> read_field_parameters(HwpxCursor& cursor) {
    std::unordered_map<std::string, std::string> parameters;
    std::optional<std::string> name;
    HwpxCursor::Node node;
    while (true) {
        if (!cursor.next(node)) return std::unexpected(section_error(cursor.error_text()));
        if (node.kind == HwpxSectionKind::End || (node.kind == HwpxSectionKind::EndTag && node.name == "fieldBegin")) return parameters;
        const bool parameter = node.name == "stringParam" || node.name == "integerParam";
        if (node.kind == HwpxSectionKind::Start && parameter) name = cursor.attribute("name");
        else if (node.kind == HwpxSectionKind::EndTag && parameter) name.reset();
        else if (node.kind == HwpxSectionKind::Text && name) parameters[*name] = node.text;
    }
}

std::expected<void, HwpxError> read_field(HwpxCursor& cursor, HwpxSectionParagraphState& state) {
    const std::string type = cursor.attribute("type").value_or("");
    std::optional<std::string> name = cursor.attribute("name");
    std::expected<std::unordered_map<std::string, std::string>, HwpxError> parameters = read_field_parameters(cursor);
    if (!parameters) return std::unexpected(std::move(parameters.error()));
    if (type == "BOOKMARK") {
        if (!name || name->empty()) {
            name.reset();
            if (const auto found = parameters->find("Name"); found != parameters->end()) name = found->second;
        }
        if (name) state.pieces.emplace_back(piece::Bookmark{std::move(*name)});
    } else if (type == "HYPERLINK") {
        if (const auto found = parameters->find("Command"); found != parameters->end()) {
            std::string target = hyperlink_target(found->second);
            if (!target.empty()) state.pending_link = PendingLink{std::move(target), state.text.size()};
        }
    }
    return {};
}

void end_field(HwpxSectionParagraphState& state) {
    if (!state.pending_link) return;
    PendingLink link = std::move(*state.pending_link);
    state.pending_link.reset();
    const std::string_view text = trim_white_space(std::string_view(state.text).substr(std::min(link.start, state.text.size())));
    const bool internal = link.target.starts_with('#');
    state.pieces.emplace_back(piece::Link{std::move(link.target), std::string(text), internal});
}

std::expected<void, HwpxError> read_hwpx_note(SectionReading& reading, HwpxCursor& cursor, std::string_view name,
                                              HwpxSectionParagraphState& state) {
    const bool endnote = name == "endNote";
    BlockEmitter& emitter = reading.emitter;
    ++emitter.note_counter;
    std::string label = "n" + std::to_string(emitter.note_counter);
    if (auto entered = enter_nesting(reading); !entered) return entered;
    std::expected<std::vector<HwpBlock>, HwpxError> body = read_hwpx_paragraphs(reading, cursor, std::string(name));
    --reading.depth;
    if (!body) return std::unexpected(std::move(body.error()));
    const auto offset = static_cast<std::uint32_t>(trim_trailing_white_space(state.text).size());
    state.pieces.emplace_back(piece::NoteRef{label, offset, endnote});
    HwpNote note{std::move(label), endnote, {}, {}};
    for (const HwpBlock& block : *body) {
        const std::string_view text = trim_white_space(block.text);
        if (!text.empty()) note.drafts.emplace_back(draft::Paragraph{std::string(text)});
    }
    emitter.notes.push_back(std::move(note));
    return {};
}

std::expected<void, HwpxError> read_table_into(SectionReading& reading, HwpxCursor& cursor, HwpxSectionParagraphState& state) {
    if (auto entered = enter_nesting(reading); !entered) return entered;
    std::expected<piece::Table, HwpxError> table = read_hwpx_table(reading, cursor);
    --reading.depth;
    if (!table) return std::unexpected(std::move(table.error()));
    if (table->rows.empty() && !table->header) {
        // No table to carry them: the callouts of its cells' notes stay in the paragraph.
        for (piece::NoteRef& ref : table->cell_notes) state.pieces.emplace_back(std::move(ref));
        return {};
    }
    HwpBlock block;
    block.pieces.emplace_back(std::move(*table));
    block.style.head_kind = kNoStyle;
    state.tables.push_back(std::move(block));
    return {};
}

}  // namespace

HwpxError section_error(std::string message) { return HwpxError{HwpxError::Kind::Xml, "section", std::move(message)}; }

std::expected<void, HwpxError> enter_nesting(SectionReading& reading) {
    if (++reading.depth > kMaxNesting) return std::unexpected(section_error("notes and tables nested deeper than 64 levels"));
    return {};
}

std::expected<HwpParagraphRead, HwpxError> read_hwpx_paragraph(SectionReading& reading, HwpxCursor& cursor,
                                                               const ParaStyle& style) {
    HwpxSectionParagraphState state;
    HwpxCursor::Node node;
    while (true) {
        if (!cursor.next(node)) return std::unexpected(section_error(cursor.error_text()));
        if (node.kind == HwpxSectionKind::End || (node.kind == HwpxSectionKind::EndTag && node.name == "p")) break;
        if (node.kind == HwpxSectionKind::Text) {
            if (state.deletion_depth == 0) state.text += node.text;
            continue;
        }
        if (node.kind == HwpxSectionKind::EndTag) continue;
        const bool start = node.kind == HwpxSectionKind::Start;
        const std::string name(node.name);
        std::expected<void, HwpxError> done;
        if (name == "tab") state.text += '\t';
        else if (name == "lineBreak") state.text += ' ';
        else if (name == "fieldEnd") end_field(state);
        else if (name == "deleteBegin") ++state.deletion_depth;
        else if (name == "deleteEnd") state.deletion_depth -= state.deletion_depth > 0 ? 1 : 0;
        else if (!start) continue;
        else if (name == "tbl") done = read_table_into(reading, cursor, state);
        else if (name == "footNote" || name == "endNote") done = read_hwpx_note(reading, cursor, name, state);
        else if (name == "fieldBegin") done = read_field(cursor, state);
        else if (listed(kParagraphSkips, name) && !skip_element(cursor, name)) done = std::unexpected(section_error(cursor.error_text()));
        if (!done) return std::unexpected(std::move(done.error()));
    }
    HwpParagraphRead read;
    read.paragraph = HwpBlock{std::move(state.text), std::move(state.pieces), style};
    read.tables = std::move(state.tables);
    return read;
}

std::expected<std::vector<HwpBlock>, HwpxError> read_hwpx_paragraphs(SectionReading& reading, HwpxCursor& cursor,
                                                                     const std::optional<std::string>& end_name) {
    std::vector<HwpBlock> blocks;
    HwpxCursor::Node node;
    while (true) {
        if (!cursor.next(node)) return std::unexpected(section_error(cursor.error_text()));
        if (node.kind == HwpxSectionKind::End) return blocks;
        if (node.kind == HwpxSectionKind::EndTag && end_name && node.name == *end_name) return blocks;
        if (node.kind != HwpxSectionKind::Start) continue;
        if (node.name == "p") {
            const ParaStyle style = para_style_of(reading.header, cursor.attribute("paraPrIDRef"));
            std::expected<HwpParagraphRead, HwpxError> read = read_hwpx_paragraph(reading, cursor, style);
            if (!read) return std::unexpected(std::move(read.error()));
            blocks.push_back(std::move(read->paragraph));
            for (HwpBlock& table : read->tables) blocks.push_back(std::move(table));
        } else if (listed(kRunSkips, node.name)) {
            const std::string name(node.name);
            if (!skip_element(cursor, name)) return std::unexpected(section_error(cursor.error_text()));
        }
    }
}

std::expected<std::vector<DraftBlock>, HwpxError> read_hwpx_body(const HwpxPackage& package) {
    std::expected<HeaderMaps, HwpxError> header = read_hwpx_header(package.header);
    if (!header) return std::unexpected(std::move(header.error()));
    BlockEmitter emitter;
    emitter.header = &*header;
    SectionReading reading{emitter, *header};
    for (const std::string& section : package.sections) {
        HwpxCursor cursor(section);
        std::expected<std::vector<HwpBlock>, HwpxError> blocks = read_hwpx_paragraphs(reading, cursor, std::nullopt);
        if (!blocks) return std::unexpected(std::move(blocks.error()));
        for (HwpBlock& block : *blocks) emit_block(emitter, std::move(block));
    }
    while (!emitter.list_stack.empty()) close_list_level(emitter);
    for (HwpNote& note : emitter.notes) emit_note(emitter, note, std::move(note.drafts));
    return std::move(emitter.blocks);
}

}  // namespace tolvo::hwp
