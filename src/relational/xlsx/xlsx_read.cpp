// Office Open XML workbooks: the workbook part names the sheets and the date
// system, its relationships locate each sheet's part, and the shared strings
// and cell styles give the texts and which numbers are dates.
#include <charconv>
#include <unordered_map>
#include <utility>

#include "formats/zip/reader.h"
#include "relational/xlsx/number_format.h"
#include "relational/xlsx/workbook.h"
#include "relational/xlsx/xml_walk.h"

namespace tolvo {

namespace {

using workbook_xml::append_text;
using workbook_xml::attribute;
using workbook_xml::failure;
using workbook_xml::local_name;

// No part of a workbook is read past this size, however it is compressed.
constexpr std::uint64_t kPartLimit = 256ULL << 20;
constexpr std::uint32_t kSheetMaxRows = 1'048'576;
constexpr std::uint32_t kSheetMaxColumns = 16'384;

struct Package {
    zip::ZipReader zip;

    // The part's text; none when the package has no such part.
    std::expected<std::optional<std::string>, std::string> part(const std::string& name) const {
        std::optional<std::size_t> index = zip.find(name);
        if (!index) return std::optional<std::string>();
        std::expected<std::string, zip::ZipError> bytes = zip.read(*index, kPartLimit);
        if (!bytes) return std::unexpected(name + ": " + bytes.error().message);
        return std::optional<std::string>(std::move(*bytes));
    }
};

struct XlsxReadSheetEntry {
    std::string name;
    std::string relationship;
};

struct WorkbookPart {
    bool date1904 = false;
    std::vector<XlsxReadSheetEntry> sheets;
};

bool truthy(const std::optional<std::string>& v) { return v && (*v == "1" || *v == "true"); }

std::expected<WorkbookPart, std::string> read_workbook_part(std::string_view text) {
    WorkbookPart out;
    xml::Reader reader(text);
    xml::Event event;
    while (workbook_xml::next_event(reader, event)) {
        if (event.kind == xml::EventKind::End) return out;
        if (event.kind != xml::EventKind::StartTag && event.kind != xml::EventKind::EmptyTag) continue;
        const std::string_view name = local_name(event.name);
        if (name == "workbookPr") {
            out.date1904 = truthy(attribute(reader, "date1904"));
        } else if (name == "sheet") {
            std::optional<std::string> sheet = attribute(reader, "name");
            std::optional<std::string> rid = attribute(reader, "id");
            if (sheet && rid) out.sheets.push_back({std::move(*sheet), std::move(*rid)});
        }
    }
    return std::unexpected(failure("xl/workbook.xml", reader));
}

// Relationship id to the part it names, resolved from the folder xl/; the
// failure, if any.
std::optional<std::string> read_relationships(std::string_view text, std::unordered_map<std::string, std::string>& out) {
    xml::Reader reader(text);
    xml::Event event;
    while (workbook_xml::next_event(reader, event)) {
        if (event.kind == xml::EventKind::End) return std::nullopt;
        if (event.kind != xml::EventKind::StartTag && event.kind != xml::EventKind::EmptyTag) continue;
        if (local_name(event.name) != "Relationship") continue;
        std::optional<std::string> id = attribute(reader, "Id"), target = attribute(reader, "Target");
        if (!id || !target) continue;
        out[*id] = target->starts_with('/') ? target->substr(1) : "xl/" + *target;
    }
    return failure("xl/_rels/workbook.xml.rels", reader);
}

// The text of each string item, its phonetic runs left out.
std::expected<std::vector<std::string>, std::string> read_shared_strings(std::string_view text) {
    std::vector<std::string> out;
    xml::Reader reader(text);
    xml::Event event;
    bool in_item = false, in_text = false;
    std::size_t phonetic_depth = 0;
    while (workbook_xml::next_event(reader, event)) {
        switch (event.kind) {
        case xml::EventKind::End: return out;
        case xml::EventKind::StartTag: {
            const std::string_view name = local_name(event.name);
            if (name == "si") in_item = true, out.emplace_back();
            else if (name == "rPh" && phonetic_depth == 0) phonetic_depth = reader.depth();
            else if (name == "t") in_text = in_item && phonetic_depth == 0;
            break;
        }
        case xml::EventKind::EmptyTag:
            if (local_name(event.name) == "si") out.emplace_back();
            break;
        case xml::EventKind::EndTag: {
            const std::string_view name = local_name(event.name);
            if (name == "si") in_item = false;
            else if (name == "t") in_text = false;
            else if (name == "rPh" && reader.depth() + 1 == phonetic_depth) phonetic_depth = 0;
            break;
        }
        default:
            if (in_text && !append_text(out.back(), event)) {
                reader.fail("undeclared entity '" + std::string(event.name) + "'", event.at);
                return std::unexpected(failure("xl/sharedStrings.xml", reader));
            }
        }
    }
    return std::unexpected(failure("xl/sharedStrings.xml", reader));
}

// For each cell style, how it shows its number.
std::expected<std::vector<NumberShow>, std::string> read_number_styles(std::string_view text) {
    std::unordered_map<std::uint32_t, NumberShow> custom;
    std::vector<NumberShow> out;
    xml::Reader reader(text);
    xml::Event event;
    bool in_cell_xfs = false;
    auto number = [](const std::optional<std::string>& v) {
        std::uint32_t n = 0;
        if (v) std::from_chars(v->data(), v->data() + v->size(), n);
        return n;
    };
    while (workbook_xml::next_event(reader, event)) {
        if (event.kind == xml::EventKind::End) return out;
        const std::string_view name = local_name(event.name);
        if (event.kind == xml::EventKind::EndTag && name == "cellXfs") in_cell_xfs = false;
        if (event.kind != xml::EventKind::StartTag && event.kind != xml::EventKind::EmptyTag) continue;
        if (name == "numFmt") {
            std::optional<std::string> code = attribute(reader, "formatCode");
            custom[number(attribute(reader, "numFmtId"))] = code ? custom_format_show(*code) : NumberShow::Number;
        } else if (name == "cellXfs") {
            in_cell_xfs = event.kind == xml::EventKind::StartTag;
        } else if (name == "xf" && in_cell_xfs) {
            const std::uint32_t id = number(attribute(reader, "numFmtId"));
            auto found = custom.find(id);
            out.push_back(found != custom.end() ? found->second : builtin_format_show(id));
        }
    }
    return std::unexpected(failure("xl/styles.xml", reader));
}

// "B12" as 0-based (row, column); none for a reference outside the sheet grid.
std::optional<std::pair<std::uint32_t, std::uint32_t>> cell_reference(std::string_view ref) {
    std::size_t i = 0;
    std::uint64_t column = 0, row = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && column <= kSheetMaxColumns; ++i)
        column = column * 26 + static_cast<std::uint64_t>(ref[i] - 'A' + 1);
    if (i == 0 || column > kSheetMaxColumns) return std::nullopt;
    const std::size_t digits = i;
    for (; i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && row <= kSheetMaxRows; ++i)
        row = row * 10 + static_cast<std::uint64_t>(ref[i] - '0');
    if (i == digits || i != ref.size() || row == 0 || row > kSheetMaxRows) return std::nullopt;
    return std::pair{static_cast<std::uint32_t>(row - 1), static_cast<std::uint32_t>(column - 1)};
}

std::optional<double> parse_number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    double x = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return x;
}

struct SheetContext {
    const std::vector<std::string>& shared;
    const std::vector<NumberShow>& number_styles;
    bool date1904 = false;
};

struct XlsxReadPendingCell {
    std::string type, value, inline_text;
    std::uint32_t style = 0;
};

// The cell's kind and value from its type, its value text and its style.
std::expected<SheetCell, std::string> xlsx_read_finish_cell(const XlsxReadPendingCell& p, const SheetContext& context) {
    SheetCell cell;
    if (p.type == "inlineStr") {
        cell.kind = SheetCellKind::Text;
        cell.text = p.inline_text;
        return cell;
    }
    if (p.value.empty() && p.type != "str") return cell;
    if (p.type == "s") {
        std::optional<double> index = parse_number(p.value);
        if (!index || *index < 0 || *index >= static_cast<double>(context.shared.size()))
            return std::unexpected("shared string " + p.value + " does not exist");
        cell.kind = SheetCellKind::Text;
        cell.text = context.shared[static_cast<std::size_t>(*index)];
    } else if (p.type == "str") {
        cell.kind = SheetCellKind::Text;
        cell.text = p.value;
    } else if (p.type == "b") {
        cell.kind = SheetCellKind::Bool;
        cell.number = p.value == "1" || p.value == "true" ? 1 : 0;
    } else if (p.type == "e") {
        cell.kind = SheetCellKind::Error;
        cell.text = p.value;
    } else if (p.type == "d") {
        cell.kind = SheetCellKind::IsoText;
        cell.text = p.value;
    } else {
        std::optional<double> x = parse_number(p.value);
        if (!x) return std::unexpected("'" + p.value + "' is not a number");
        const NumberShow show =
            p.style < context.number_styles.size() ? context.number_styles[p.style] : NumberShow::Number;
        cell = shown_number(*x, show, context.date1904);
    }
    return cell;
}

// A worksheet's cells, with formulas passed over for their cached results;
// the failure, if any. A chart or dialog sheet has no cells to give, and
// the sheet is marked unreadable.
std::optional<std::string> read_sheet_part(std::string_view text, const std::string& part,
                                                 const SheetContext& context, WorkbookSheet& sheet) {
    xml::Reader reader(text);
    xml::Event event;
    UsedRange range;
    bool at_root = true;
    std::int64_t row = -1, column = -1;
    std::optional<XlsxReadPendingCell> pending;
    std::string* into = nullptr;  // the text being collected: a value or an inline string
    std::size_t phonetic_depth = 0;
    auto fail = [&](const std::string& message, std::size_t at) {
        reader.fail(message, at);
        return std::optional<std::string>(failure(part, reader));
    };
    while (workbook_xml::next_event(reader, event)) {
        switch (event.kind) {
        case xml::EventKind::End: return std::nullopt;
        case xml::EventKind::StartTag:
        case xml::EventKind::EmptyTag: {
            const std::string_view name = local_name(event.name);
            if (std::exchange(at_root, false) && (name == "chartsheet" || name == "dialogsheet")) {
                sheet.readable = false;
                return std::nullopt;
            }
            if (name == "row") {
                std::optional<std::string> r = attribute(reader, "r");
                std::uint64_t n = 0;
                if (r) {
                    const auto [end, error] = std::from_chars(r->data(), r->data() + r->size(), n);
                    if (error != std::errc() || end != r->data() + r->size() || n == 0 || n > kSheetMaxRows)
                        return fail("row number '" + *r + "' is outside the sheet", event.at);
                    row = static_cast<std::int64_t>(n) - 1;
                } else {
                    ++row;
                }
                if (row >= kSheetMaxRows) return fail("the sheet has more than 1048576 rows", event.at);
                column = -1;
            } else if (name == "c") {
                if (std::optional<std::string> r = attribute(reader, "r")) {
                    auto at = cell_reference(*r);
                    if (!at) return fail("cell reference '" + *r + "' is outside the sheet", event.at);
                    row = at->first;
                    column = at->second;
                } else {
                    ++column;
                    if (row < 0) row = 0;
                }
                if (column >= kSheetMaxColumns) return fail("the sheet has more than 16384 columns", event.at);
                pending.emplace();
                pending->type = attribute(reader, "t").value_or("n");
                std::optional<std::string> s = attribute(reader, "s");
                if (s) std::from_chars(s->data(), s->data() + s->size(), pending->style);
                if (event.kind == xml::EventKind::EmptyTag) pending.reset();
            } else if (pending && name == "v" && event.kind == xml::EventKind::StartTag) {
                into = &pending->value;
            } else if (pending && name == "rPh" && phonetic_depth == 0) {
                phonetic_depth = reader.depth();
            } else if (pending && name == "t" && phonetic_depth == 0 && event.kind == xml::EventKind::StartTag) {
                into = &pending->inline_text;
            }
            break;
        }
        case xml::EventKind::EndTag: {
            const std::string_view name = local_name(event.name);
            if (name == "v" || name == "t") into = nullptr;
            else if (name == "rPh" && reader.depth() + 1 == phonetic_depth) phonetic_depth = 0;
            else if (name == "c" && pending) {
                std::expected<SheetCell, std::string> cell = xlsx_read_finish_cell(*pending, context);
                pending.reset();
                if (!cell) return fail(cell.error(), event.at);
                if (cell->kind == SheetCellKind::Empty) break;
                if (std::optional<std::string> big = range.admit(sheet.name, static_cast<std::uint32_t>(row),
                                                                 static_cast<std::uint32_t>(column)))
                    return big;
                cell->row = static_cast<std::uint32_t>(row);
                cell->column = static_cast<std::uint32_t>(column);
                sheet.cells.push_back(std::move(*cell));
            }
            break;
        }
        default:
            if (into != nullptr && !append_text(*into, event))
                return fail("undeclared entity '" + std::string(event.name) + "'", event.at);
        }
    }
    return failure(part, reader);
}

std::expected<std::vector<WorkbookSheet>, std::string> read_package(Package& package) {
    std::expected<std::optional<std::string>, std::string> workbook_text = package.part("xl/workbook.xml");
    if (!workbook_text) return std::unexpected(std::move(workbook_text.error()));
    if (!*workbook_text) return std::unexpected(std::string("not an xlsx workbook: xl/workbook.xml is missing"));
    std::expected<WorkbookPart, std::string> workbook = read_workbook_part(**workbook_text);
    if (!workbook) return std::unexpected(std::move(workbook.error()));
    workbook_text->reset();

    std::unordered_map<std::string, std::string> targets;
    std::expected<std::optional<std::string>, std::string> rels = package.part("xl/_rels/workbook.xml.rels");
    if (!rels) return std::unexpected(std::move(rels.error()));
    if (*rels)
        if (std::optional<std::string> failed = read_relationships(**rels, targets))
            return std::unexpected(std::move(*failed));
    std::vector<std::string> shared;
    std::expected<std::optional<std::string>, std::string> strings = package.part("xl/sharedStrings.xml");
    if (!strings) return std::unexpected(std::move(strings.error()));
    if (*strings) {
        auto read = read_shared_strings(**strings);
        if (!read) return std::unexpected(std::move(read.error()));
        shared = std::move(*read);
    }
    std::vector<NumberShow> number_styles;
    std::expected<std::optional<std::string>, std::string> styles = package.part("xl/styles.xml");
    if (!styles) return std::unexpected(std::move(styles.error()));
    if (*styles) {
        auto read = read_number_styles(**styles);
        if (!read) return std::unexpected(std::move(read.error()));
        number_styles = std::move(*read);
    }

    const SheetContext context{shared, number_styles, workbook->date1904};
    std::vector<WorkbookSheet> out;
    std::uint64_t cells = 0;
    for (XlsxReadSheetEntry& entry : workbook->sheets) {
        WorkbookSheet& sheet = out.emplace_back();
        sheet.name = std::move(entry.name);
        auto target = targets.find(entry.relationship);
        if (target == targets.end()) {
            sheet.readable = false;
            continue;
        }
        std::expected<std::optional<std::string>, std::string> text = package.part(target->second);
        if (!text) return std::unexpected(std::move(text.error()));
        if (!*text) {
            sheet.readable = false;  // a missing part: no cells to give
            continue;
        }
        if (std::optional<std::string> failed = read_sheet_part(**text, target->second, context, sheet))
            return std::unexpected(std::move(*failed));
        cells += sheet.cells.size();
        if (cells > kMaxWorkbookCells)
            return std::unexpected("sheet '" + sheet.name + "': its used range exceeds " +
                                   std::to_string(kMaxWorkbookCells) + " cells");
    }
    return out;
}

}  // namespace

std::expected<std::vector<WorkbookSheet>, std::string> read_xlsx_bytes(std::string bytes) {
    std::expected<zip::ZipReader, zip::ZipError> zip = zip::ZipReader::open_bytes(std::move(bytes));
    if (!zip) return std::unexpected(std::move(zip.error().message));
    Package package{std::move(*zip)};
    return read_package(package);
}

std::expected<std::vector<WorkbookSheet>, std::string> read_xlsx_file(const std::string& path) {
    std::expected<zip::ZipReader, zip::ZipError> zip = zip::ZipReader::open_file(path);
    if (!zip) return std::unexpected(std::move(zip.error().message));
    Package package{std::move(*zip)};
    return read_package(package);
}

}  // namespace tolvo
