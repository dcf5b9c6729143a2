// Legacy binary workbooks (BIFF5 and BIFF8): the compound file's workbook
// stream, its globals (the shared strings, the cell styles and their number
// formats, the date system, the sheets and where each begins), then each
// worksheet's cells.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <unordered_map>

#include "core/encoding/encoding.h"
#include "core/text/ascii_case.h"
#include "formats/cfb/compound_file.h"
#include "formats/cfb/little_endian.h"
#include "relational/xlsx/number_format.h"
#include "relational/xlsx/xls_parts.h"

namespace tolvo {

namespace {

using namespace xls;

// No file is read past this size; the compound files of the format stay far below it.
constexpr std::uint64_t kMaxFileBytes = 2ULL << 30;

enum : std::uint16_t {
    kFilePass = 0x002F,
    kDateMode = 0x0022,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kSst = 0x00FC,
    kXf = 0x00E0,
    kFormat = 0x041E,
};

std::string unreadable_xls(std::string_view why) { return "not a readable xls workbook: " + std::string(why); }

struct SheetEntry {
    std::string name;  // UTF-8 for BIFF8, the code page's bytes for BIFF5 until the globals end
    std::uint64_t offset = 0;
};

struct GlobalsRead {
    Globals globals;
    std::vector<SheetEntry> sheets;
    std::size_t end = 0;  // after the globals' EOF
};

// The label of the code page a CODEPAGE record names.
std::string code_page_encoding(std::uint32_t page) {
    switch (page) {
    case 367: return "windows-1252";  // ASCII
    case 32768: return "macintosh";
    case 32769: return "windows-1252";
    default: return code_page_label(page);
    }
}

// The shared strings, as many as the SST record and its continuations
// hold, whatever count the record gives.
std::expected<std::vector<std::string>, std::string> shared_strings(const biff::Record& record) {
    biff::Cursor cursor(record);
    if (!cursor.u32() || !cursor.u32()) return std::unexpected(unreadable_xls("the SST record is cut short"));
    std::vector<std::string> out;
    while (true) {
        biff::Cursor probe = cursor;
        if (!probe.u8()) break;  // no more bytes: the last string is read
        std::optional<std::string> text = biff::unicode_string(cursor, biff::CountWidth::Word, true);
        if (!text) return std::unexpected(unreadable_xls(
            "shared string " + std::to_string(out.size()) + " is cut short"));
        out.push_back(std::move(*text));
    }
    return out;
}

std::expected<GlobalsRead, std::string> read_globals(std::string_view stream) {
    GlobalsRead out;
    Globals& g = out.globals;
    biff::RecordReader records(stream, 0);
    biff::Record record;
    if (!records.next(record) || record.type != kBof)
        return std::unexpected(unreadable_xls("the workbook stream does not start with a BOF record"));
    const std::uint32_t version = cfb::le_u16(record.parts.front(), 0);
    if (cfb::le_u16(record.parts.front(), 2) != 0x0005)
        return std::unexpected(unreadable_xls("the workbook stream does not start with the workbook globals"));
    if (version != 0x0600 && version != 0x0500) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%04X", version);
        return std::unexpected(unreadable_xls("BIFF version 0x" + std::string(hex) +
                                          " is not read; only BIFF5 and BIFF8 workbooks are"));
    }
    g.biff8 = version == 0x0600;
    std::unordered_map<std::uint32_t, std::string> formats;
    std::vector<std::uint32_t> xf_formats;
    bool shared_read = false;
    while (true) {
        if (!records.next(record)) {
            if (records.cut_short()) return std::unexpected(unreadable_xls(
                "a record runs past the end of the workbook stream"));
            return std::unexpected(unreadable_xls("the workbook globals end without their EOF record"));
        }
        biff::Cursor cursor(record);
        const std::string_view data = record.parts.front();
        switch (record.type) {
        case kFilePass: return std::unexpected(std::string("the workbook is protected by a password"));
        case kCodePage: g.encoding = code_page_encoding(cfb::le_u16(data, 0)); break;
        case kDateMode: g.date1904 = cfb::le_u16(data, 0) == 1; break;
        case kFormat: {
            const std::optional<std::uint32_t> id = cursor.u16();
            std::optional<std::string> code = g.biff8 ? biff::unicode_string(cursor, biff::CountWidth::Word, false)
                                                      : biff::byte_string(cursor, biff::CountWidth::Byte);
            if (!id || !code) return std::unexpected(unreadable_xls("a FORMAT record is cut short"));
            formats[*id] = std::move(*code);
            break;
        }
        case kXf:
            if (data.size() < 4) return std::unexpected(unreadable_xls("an XF record is cut short"));
            xf_formats.push_back(cfb::le_u16(data, 2));
            break;
        case kBoundSheet: {
            const std::optional<std::uint32_t> offset = cursor.u32();
            const std::optional<std::uint32_t> state = cursor.u8(), type = cursor.u8();
            std::optional<std::string> name = g.biff8 ? biff::unicode_string(cursor, biff::CountWidth::Byte, false)
                                                      : biff::byte_string(cursor, biff::CountWidth::Byte);
            if (!offset || !state || !type || !name) return std::unexpected(unreadable_xls(
                "a BOUNDSHEET record is cut short"));
            // Only worksheets hold cells; chart, macro and module sheets are not tables.
            if (*type == 0) out.sheets.push_back(SheetEntry{std::move(*name), *offset});
            break;
        }
        case kSst: {
            if (shared_read) break;
            auto strings = shared_strings(record);
            if (!strings) return std::unexpected(std::move(strings.error()));
            g.shared = std::move(*strings);
            shared_read = true;
            break;
        }
        case kEof: {
            out.end = records.position();
            // The code page is known only now: the 8-bit names and formats are decoded last.
            std::unordered_map<std::uint32_t, NumberShow> custom;
            for (auto& [id, code] : formats) custom[id] = custom_format_show(decoded(code, g));
            g.xf_shows.reserve(xf_formats.size());
            for (std::uint32_t id : xf_formats) {
                auto found = custom.find(id);
                g.xf_shows.push_back(found != custom.end() ? found->second : builtin_format_show(id));
            }
            for (SheetEntry& sheet : out.sheets) sheet.name = decoded(sheet.name, g);
            return out;
        }
        default: break;
        }
    }
}

std::expected<std::vector<WorkbookSheet>, std::string> read_stream(std::string_view stream) {
    std::expected<GlobalsRead, std::string> read = read_globals(stream);
    if (!read) return std::unexpected(std::move(read.error()));
    std::vector<WorkbookSheet> out;
    out.reserve(read->sheets.size());
    // The stretches of the stream already read, start to end. Sheets do not
    // overlap: one that begins inside a stretch is unreadable, and one that
    // runs into a stretch ends there, so that no record is read twice and a
    // damaged stream's work cannot grow with the square of its size.
    std::map<std::size_t, std::size_t> taken{{0, read->end}};
    std::uint64_t text_bytes = 0, cells = 0;
    for (SheetEntry& entry : read->sheets) {
        WorkbookSheet& sheet = out.emplace_back();
        sheet.name = std::move(entry.name);
        auto after = taken.upper_bound(static_cast<std::size_t>(std::min<std::uint64_t>(entry.offset, SIZE_MAX)));
        if (after != taken.begin() && entry.offset < std::prev(after)->second) {
            sheet.readable = false;
            continue;
        }
        const std::size_t limit = after == taken.end() ? stream.size() : after->first;
        std::size_t end = 0;
        if (std::optional<std::string> failed =
                read_worksheet(stream.substr(0, limit), entry.offset, read->globals, sheet, text_bytes, end))
            return std::unexpected(std::move(*failed));
        if (!sheet.readable) continue;
        taken[static_cast<std::size_t>(entry.offset)] = end;
        // Each sheet's range becomes a table of that many cells, so the
        // bound holds for the ranges of all sheets together.
        cells += used_range_cells(sheet.cells);
        if (cells > kMaxWorkbookCells) return std::unexpected(workbook_cells_error(sheet.name));
    }
    return out;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::expected<std::vector<WorkbookSheet>, std::string> read_xls_bytes(std::string bytes) {
    std::expected<cfb::CompoundFile, cfb::CfbError> file = cfb::CompoundFile::open(bytes);
    if (!file) return std::unexpected(unreadable_xls(file.error().message));
    // BIFF8 keeps its stream under the name Workbook, BIFF5 under Book.
    std::optional<std::expected<std::string, cfb::CfbError>> stream;
    for (std::string_view name : {"/Workbook", "/Book"}) {
        for (const cfb::CfbEntry& entry : file->entries())
            if (entry.kind == cfb::EntryKind::Stream && ascii_equal_ignoring_case(entry.path, name)) {
                stream = file->read(name);
                break;
            }
        if (stream) break;
    }
    if (!stream) return std::unexpected(unreadable_xls("it has no Workbook stream"));
    if (!*stream) return std::unexpected(unreadable_xls(stream->error().message));
    bytes.clear();
    bytes.shrink_to_fit();
    return read_stream(**stream);
}

std::expected<std::vector<WorkbookSheet>, std::string> read_xls_file(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) return std::unexpected(std::string("the file cannot be opened"));
    std::string bytes;
    // The size a regular file reports saves the copies of a growing buffer;
    // the reads below still decide how much there is.
    if (std::fseek(f.get(), 0, SEEK_END) == 0) {
        const long size = std::ftell(f.get());
        if (size > 0 && static_cast<std::uint64_t>(size) <= kMaxFileBytes) bytes.reserve(static_cast<std::size_t>(size));
    }
    std::rewind(f.get());
    char buffer[1 << 16];
    while (true) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, f.get());
        if (n == 0) break;
        if (bytes.size() + n > kMaxFileBytes)
            return std::unexpected(unreadable_xls(
                "the file is larger than " + std::to_string(kMaxFileBytes) + " bytes"));
        bytes.append(buffer, n);
    }
    if (std::ferror(f.get())) return std::unexpected(std::string("the file cannot be read"));
    return read_xls_bytes(std::move(bytes));
}

}  // namespace tolvo
