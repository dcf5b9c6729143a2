// Compiled help files through libchm: every ordinary object read while
// opening, its text decoded with the file's locale as the last fallback.
#include <chm_lib.h>

#include <memory>
#include <vector>

#include "files/archive/readers.h"

namespace tolvo {

namespace {

using ChmPtr = std::unique_ptr<chmFile, decltype(&chm_close)>;

std::optional<std::string> retrieve(chmFile* file, chmUnitInfo& unit) {
    std::string bytes(static_cast<std::size_t>(unit.length), '\0');
    if (unit.length == 0) return bytes;
    const LONGINT64 got = chm_retrieve_object(file, &unit, reinterpret_cast<unsigned char*>(bytes.data()), 0,
                                              static_cast<LONGINT64>(unit.length));
    if (got != static_cast<LONGINT64>(unit.length)) return std::nullopt;
    return bytes;
}

// The LCID of record 4 of /#SYSTEM, walked from offset 4 as code, length, data.
std::optional<std::string> system_code_page_label(chmFile* file, std::optional<chmUnitInfo> unit, std::uint64_t bound) {
    if (!unit || unit->length > bound) return std::nullopt;
    std::optional<std::string> system = retrieve(file, *unit);
    if (!system || system->size() <= 7) return std::nullopt;
    std::size_t at = 4;
    while (at + 4 <= system->size()) {
        const std::uint64_t code = little_endian(*system, at, 2);
        const std::uint64_t length = little_endian(*system, at + 2, 2);
        if (at + 4 + length > system->size()) return std::nullopt;
        if (code == 4 && length >= 4)
            return chm_code_page_label(static_cast<std::uint32_t>(little_endian(*system, at + 4, 4)));
        at += 4 + length;
    }
    return std::nullopt;
}

// The ordinary entries, and /#SYSTEM found on the same walk (looking it up
// by name would walk the index, which the fault check does not cover).
struct ChmListing {
    std::vector<chmUnitInfo> units;
    std::optional<chmUnitInfo> system;
};

int collect(chmFile*, chmUnitInfo* unit, void* context) {
    auto* listing = static_cast<ChmListing*>(context);
    const std::string_view path(unit->path);
    if (path == "/#SYSTEM") listing->system = *unit;
    if (!path.starts_with('/') || path.starts_with("/#") || path.starts_with("/$")) return CHM_ENUMERATOR_CONTINUE;
    listing->units.push_back(*unit);
    return CHM_ENUMERATOR_CONTINUE;
}

ArchiveError chm_error(std::string text) { return ArchiveError{ArchiveError::Kind::Chm, std::move(text)}; }

}  // namespace

std::string chm_code_page_label(std::uint32_t lcid) {
    switch (lcid & 0x3FF) {
        case 1: case 32: case 41: return "windows-1256";
        case 2: case 25: case 26: case 34: case 35: case 40: case 47: case 63: case 64: case 67: case 68: case 70:
        case 80: return "windows-1251";
        case 4: return lcid == 0x0804 || lcid == 0x1004 ? "gbk" : "big5";
        case 5: case 14: case 21: case 24: case 27: case 28: case 36: return "windows-1250";
        case 8: return "windows-1253";
        case 13: return "windows-1255";
        case 17: return "shift_jis";
        case 18: return "euc-kr";
        case 30: return "windows-874";
        case 31: return "windows-1254";
        case 37: case 38: case 39: return "windows-1257";
        case 42: return "windows-1258";
        default: return "windows-1252";
    }
}

std::expected<ArchiveAdapter, ArchiveError> read_chm_members(const std::string& path, const DecodeOptions& options,
                                                             std::uint64_t bound) {
    if (std::optional<std::string> fault = chm_directory_fault(path)) return std::unexpected(chm_error(*fault));
    ChmPtr file(chm_open(path.c_str()), chm_close);
    if (!file) return std::unexpected(chm_error("cannot open " + lossy_utf8(path) + " as a compiled help file"));
    ChmListing listing;
    if (chm_enumerate(file.get(), CHM_ENUMERATE_ALL, collect, &listing) == 0)
        return std::unexpected(chm_error("cannot enumerate the directory"));
    const std::optional<std::string> label = system_code_page_label(file.get(), listing.system, bound);
    MemoryMembers members(options);
    std::uint64_t total = 0;
    for (chmUnitInfo& unit : listing.units) {
        std::string_view object(unit.path);
        const std::string name = lossy_utf8(object.substr(std::min(object.find_first_not_of('/'), object.size())));
        if (object.ends_with('/')) {
            members.tree().ensure_dir(name);
            continue;
        }
        // Declared lengths are summed before anything is decompressed.
        total = add_declared(total, unit.length);
        if (total > bound) return std::unexpected(ArchiveError{ArchiveError::Kind::TooLarge, name, bound});
        std::optional<std::string> bytes = retrieve(file.get(), unit);
        if (!bytes) return std::unexpected(chm_error("cannot retrieve " + name));
        std::expected<DecodedSource, SourceDecodeError> decoded = decode_member(options, name, *bytes, std::nullopt, label);
        members.add_decoded(name, decoded ? std::optional<DecodedSource>(std::move(*decoded)) : std::nullopt,
                            bytes->size());
    }
    return ArchiveAdapter(std::move(members).finish(), options);
}

}  // namespace tolvo
