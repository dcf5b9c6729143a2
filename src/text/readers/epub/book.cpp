// The book's entry: container.xml names the package document, whose manifest and spine give
// the content documents in reading order; each is read as an HTML page and rebased.
#include <unordered_map>
#include <utility>

#include "formats/xml/helpers.h"
#include "text/readers/epub/epub.h"
#include "text/readers/epub/href.h"
#include "text/readers/html/html_text.h"
#include "text/readers/package/package.h"

namespace tolvo {

namespace {

// The element's name after its first ":", the whole name when it has none.
std::string_view epub_local_name(std::string_view name) {
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

bool is_tag(const xml::Event& e) { return e.kind == xml::EventKind::StartTag || e.kind == xml::EventKind::EmptyTag; }

std::expected<std::optional<std::string>, EpubError> read_epub_member(DocumentPackage& package, std::string_view name) {
    std::expected<std::optional<std::string>, PackageReadError> text = package.text(name);
    if (!text) return std::unexpected(EpubError{"member " + std::string(name) + ": " + text.error().message});
    return std::move(*text);
}

// The full-path of the first rootfile element that has one.
std::optional<std::string> package_path(std::string_view container) {
    xml::Reader reader(container);
    xml::Event e;
    while (reader.next(e) && e.kind != xml::EventKind::End) {
        if (!is_tag(e) || epub_local_name(e.name) != "rootfile") continue;
        if (std::optional<std::string> path = xml::attr(reader, "full-path")) return path;
    }
    return std::nullopt;
}

// The hrefs of the spine's linear documents, in reading order, duplicates kept. A fault in the
// package document ends its reading with what was gathered.
std::vector<std::string> spine_hrefs(std::string_view package) {
    std::unordered_map<std::string, std::string> manifest;
    std::vector<std::string> spine;
    xml::Reader reader(package);
    xml::Event e;
    while (reader.next(e) && e.kind != xml::EventKind::End) {
        if (!is_tag(e)) continue;
        const std::string_view name = epub_local_name(e.name);
        if (name == "item") {
            std::optional<std::string> id = xml::attr(reader, "id");
            std::optional<std::string> href = xml::attr(reader, "href");
            if (id && href) manifest[std::move(*id)] = std::move(*href);
        } else if (name == "itemref") {
            if (xml::attr(reader, "linear") == std::optional<std::string>("no")) continue;
            if (std::optional<std::string> idref = xml::attr(reader, "idref")) spine.push_back(std::move(*idref));
        }
    }
    std::vector<std::string> hrefs;
    for (const std::string& idref : spine)
        if (const auto found = manifest.find(idref); found != manifest.end()) hrefs.push_back(epub::decode_href(found->second));
    return hrefs;
}

// A content document is markup from its first character on (after white
// space); bytes that are not, a run of NULs say, are refused before parsing.
bool looks_like_markup(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string_view::npos || text[first] == '<';
}

// The reads the spine asks for must fit the budget every member read shares; a spine naming
// one chapter many times is refused before any of it is read, as the read that first overran
// the budget would be.
std::optional<EpubError> check_spine_budget(const DocumentPackage& package, const std::vector<std::string>& members) {
    std::uint64_t left = package.budget();
    for (const std::string& member : members) {
        const std::optional<std::uint64_t> size = package.declared_size(member);
        if (!size) continue;
        if (*size > left) return EpubError{"member " + member + ": " + package_bound_error(*size).message};
        left -= *size;
    }
    return std::nullopt;
}

}  // namespace

std::expected<std::vector<DraftBlock>, EpubError> read_epub_blocks(std::string_view bytes,
                                                                  const std::optional<std::string>& label) {
    std::expected<DocumentPackage, zip::ZipError> opened = DocumentPackage::open(bytes, label);
    if (!opened) return std::unexpected(EpubError{"not an epub (zip) container: " + opened.error().message});
    DocumentPackage& package = *opened;
    std::expected<std::optional<std::string>, EpubError> container = read_epub_member(package, "META-INF/container.xml");
    if (!container) return std::unexpected(std::move(container.error()));
    if (!*container) return std::unexpected(EpubError{"META-INF/container.xml is missing \xE2\x80\x94 not an EPUB"});
    const std::optional<std::string> path = package_path(**container);
    if (!path) return std::unexpected(EpubError{"container.xml names no package rootfile"});
    std::expected<std::optional<std::string>, EpubError> opf = read_epub_member(package, *path);
    if (!opf) return std::unexpected(std::move(opf.error()));
    if (!*opf) return std::unexpected(EpubError{"the package (" + *path + ") is missing from the archive"});
    const std::size_t slash = path->rfind('/');
    const std::string directory = slash == std::string::npos ? std::string() : path->substr(0, slash);

    const std::vector<std::string> hrefs = spine_hrefs(**opf);
    std::vector<std::string> members;
    members.reserve(hrefs.size());
    for (const std::string& href : hrefs) members.push_back(epub::resolve_member_path(directory, href));
    if (std::optional<EpubError> overrun = check_spine_budget(package, members)) return std::unexpected(std::move(*overrun));

    std::vector<DraftBlock> book;
    // A document the spine lists again is read once; its blocks repeat.
    std::unordered_map<std::string, std::pair<std::size_t, std::size_t>> read_before;
    for (std::size_t i = 0; i < hrefs.size(); ++i) {
        const std::string key = members[i] + '\n' + hrefs[i];
        if (const auto found = read_before.find(key); found != read_before.end()) {
            const auto [from, to] = found->second;
            for (std::size_t b = from; b < to; ++b) book.push_back(book[b]);
            continue;
        }
        std::expected<std::optional<std::string>, EpubError> text = read_epub_member(package, members[i]);
        if (!text) return std::unexpected(std::move(text.error()));
        if (!*text) continue;
        if (!looks_like_markup(**text))
            return std::unexpected(EpubError{"member " + members[i] + ": not an XHTML document"});
        const std::string& href = hrefs[i];
        const std::size_t last = href.rfind('/');
        const std::string_view document_directory = last == std::string::npos ? std::string_view() : std::string_view(href).substr(0, last + 1);
        std::vector<DraftBlock> blocks = read_html_drafts(**text, html::Markup::Xhtml);
        const std::size_t from = book.size();
        for (DraftBlock& block : blocks) {
            epub::rebase_block(block, href, document_directory);
            book.push_back(std::move(block));
        }
        read_before.emplace(key, std::pair{from, book.size()});
    }
    return book;
}

std::expected<TextModel, EpubError> read_epub_text(std::string_view bytes, const std::optional<std::string>& label) {
    std::expected<std::vector<DraftBlock>, EpubError> book = read_epub_blocks(bytes, label);
    if (!book) return std::unexpected(std::move(book.error()));
    return TextModel::build(std::move(*book));
}

}  // namespace tolvo
