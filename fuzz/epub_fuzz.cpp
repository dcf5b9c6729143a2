// EPUB books: the first byte picks a whole package (the rest of the input as its bytes) or the
// href helpers over random texts. Rebased paths never climb above the archive's top and never
// hold "." or ".." segments; a failed read is a message, never a fault.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/readers/epub/epub.h"
#include "text/readers/epub/href.h"

namespace {

bool clean_path(std::string_view path) {
    if (path.starts_with('/')) return false;
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string_view segment = path.substr(at, slash - at);
        if (segment.empty() && !path.empty()) return false;
        if (segment == "." || segment == "..") return false;
        at = slash + 1;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        const auto model = tolvo::read_epub_text(rest, std::nullopt);
        if (!model && model.error().message.empty()) __builtin_trap();
        return 0;
    }
    const std::size_t split = rest.find('\n');
    // A directory as a book gives one: already a clean member path.
    const std::string base = tolvo::epub::resolve_member_path("", rest.substr(0, split));
    const std::string_view href = split == std::string_view::npos ? std::string_view() : rest.substr(split + 1);
    if (!clean_path(tolvo::epub::resolve_member_path(base, href))) __builtin_trap();
    (void)tolvo::epub::is_relative_href(href);
    tolvo::DraftBlock block = tolvo::draft::Ref{0, std::nullopt, std::string(href)};
    tolvo::epub::rebase_block(block, base, "");
    const tolvo::draft::Ref& ref = std::get<tolvo::draft::Ref>(block);
    if (ref.internal == 1 && !tolvo::epub::is_relative_href(ref.target) && !ref.target.starts_with(base)) __builtin_trap();
    return 0;
}
