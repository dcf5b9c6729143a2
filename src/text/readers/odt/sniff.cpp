// Whether bytes are an OpenDocument text package, told by its mimetype member.
#include "core/encoding/encoding.h"
#include "core/text/white_space.h"
#include "formats/zip/reader.h"
#include "text/readers/odt/parts.h"

namespace tolvo {

namespace {

// A mimetype member longer than this is no media type.
constexpr std::uint64_t kMimetypeBound = 4096;

}  // namespace

bool sniff_odt(std::string_view bytes) {
    if (!bytes.starts_with("PK")) return false;
    std::expected<zip::ZipReader, zip::ZipError> archive = zip::ZipReader::open_bytes(std::string(bytes));
    if (!archive) return false;
    const std::vector<zip::ZipEntry>& entries = archive->entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].raw_name != "mimetype") continue;
        if (entries[i].encrypted() || entries[i].size > kMimetypeBound) return false;
        std::expected<std::string, zip::ZipError> text = archive->read(i, kMimetypeBound);
        return text && is_utf8(*text) && odt::is_text_type(trim_white_space(*text));
    }
    return false;
}

}  // namespace tolvo
