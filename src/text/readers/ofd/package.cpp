// The OFD package: OFD.xml's documents and metadata, each Document.xml's
// pages, templates, outline and bookmarks, then every page's text pieces.
#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "core/text/white_space.h"
#include "formats/xml/helpers.h"
#include "text/readers/ofd/parts.h"

namespace tolvo {

namespace {

using xml::EventKind;
using XmlReader = xml::TextRunReader;
using ofd::ofd_attribute;

OfdError message(std::string text) { return OfdError{OfdError::Kind::Message, std::move(text)}; }

bool inside(const std::vector<std::string>& stack, std::string_view name) {
    return std::find(stack.begin(), stack.end(), name) != stack.end();
}

struct PackageInfo {
    OfdMetadata meta;
    std::vector<std::string> doc_roots;
};

struct InfoKey {
    std::string_view element;
    std::string_view key;
};

constexpr std::array<InfoKey, 10> kInfoKeys{{
    {"Title", "title"},
    {"DocID", "doc-id"},
    {"Author", "author"},
    {"Subject", "subject"},
    {"Abstract", "abstract"},
    {"CreationDate", "created"},
    {"ModDate", "modified"},
    {"DocUsage", "usage"},
    {"Creator", "creator"},
    {"CreatorVersion", "creator-version"},
}};

void info_text(PackageInfo& info, std::vector<std::string>& keywords, const std::optional<std::string>& custom,
               std::string_view innermost, std::string_view text) {
    for (const InfoKey& k : kInfoKeys) {
        if (k.element == innermost) {
            info.meta.emplace_back(k.key, text);
            return;
        }
    }
    if (innermost == "CustomData" && custom) info.meta.emplace_back(*custom, text);
    else if (innermost == "Keyword") keywords.emplace_back(text);
}

std::expected<PackageInfo, OfdError> read_ofd_xml(std::string_view text) {
    XmlReader reader(text, xml::References::Lenient);
    PackageInfo info;
    std::vector<std::string> keywords;
    std::vector<std::string> stack;
    std::optional<std::string> custom;
    unsigned bodies = 0;
    xml::Event e;
    for (;;) {
        if (!reader.next(e)) return std::unexpected(message("OFD.xml: " + reader.error().text()));
        if (e.kind == EventKind::End) break;
        if (e.kind == EventKind::StartTag) {
            const std::string_view n = xml::local_name(e.name);
            if (n == "DocBody") bodies = std::min(bodies + 1, 2u);
            else if (n == "CustomData") custom = ofd_attribute(reader, "Name");
            stack.emplace_back(n);
        } else if (e.kind == EventKind::EndTag) {
            if (!stack.empty()) stack.pop_back();
        } else if (e.kind == EventKind::Text) {
            const std::string_view trimmed = trim_white_space(e.text);
            if (trimmed.empty() || stack.empty()) continue;
            if (stack.back() == "DocRoot") info.doc_roots.emplace_back(trimmed);
            else if (bodies == 1 && inside(stack, "DocInfo")) info_text(info, keywords, custom, stack.back(), trimmed);
        }
    }
    if (!keywords.empty()) {
        std::string joined;
        for (const std::string& k : keywords) joined += (joined.empty() ? "" : "; ") + k;
        info.meta.emplace_back("keywords", std::move(joined));
    }
    if (info.doc_roots.empty()) return std::unexpected(message("OFD.xml names no DocRoot"));
    return info;
}

struct OfdPageRef {
    std::string path;
    std::shared_ptr<const std::unordered_map<std::string, std::string>> templates;
    std::pair<double, double> default_size;
    std::uint32_t number = 0;
};

struct OutlineRecord {
    std::string title;
    std::uint8_t level = 0;
    std::optional<std::string> page_id;
    std::optional<double> top;
    std::optional<std::string> bookmark;
};

struct BookmarkDest {
    std::string page_id;
    std::optional<double> top;
};

std::optional<double> top_of(const XmlReader& reader) {
    const std::optional<std::string> top = ofd_attribute(reader, "Top");
    return top ? ofd::read_number(*top) : std::nullopt;
}

class OfdDocumentReader {
public:
    OfdDocumentReader(std::string directory, std::uint32_t base) : directory_(std::move(directory)), base_(base) {}

    std::expected<void, OfdError> read(std::string_view text);
    // Appends the document's pages and resolved outline entries.
    void finish(std::vector<OfdPageRef>& pages, std::vector<OfdOutlineEntry>& outline);

private:
    void tag(const XmlReader& reader, std::string_view n, std::string_view parent);

    std::string directory_;
    std::uint32_t base_;
    std::vector<std::string> stack_;
    std::vector<std::pair<std::string, std::string>> pages_;
    std::unordered_map<std::string, std::string> templates_;
    std::unordered_map<std::string, BookmarkDest> bookmarks_;
    std::vector<OutlineRecord> records_;
    std::optional<std::string> bookmark_;
    std::uint8_t depth_ = 0;
    std::pair<double, double> default_size_{0, 0};
};

std::expected<void, OfdError> OfdDocumentReader::read(std::string_view text) {
    XmlReader reader(text, xml::References::Lenient);
    xml::Event e;
    for (;;) {
        if (!reader.next(e)) return std::unexpected(message("Document.xml: " + reader.error().text()));
        if (e.kind == EventKind::End) return {};
        if (e.kind == EventKind::StartTag || e.kind == EventKind::EmptyTag) {
            const std::string_view n = xml::local_name(e.name);
            tag(reader, n, stack_.empty() ? std::string_view() : std::string_view(stack_.back()));
            if (e.kind == EventKind::StartTag) stack_.emplace_back(n);
        } else if (e.kind == EventKind::EndTag) {
            const std::string_view n = xml::local_name(e.name);
            if (n == "OutlineElem" && depth_ > 0) --depth_;
            else if (n == "Bookmark") bookmark_.reset();
            if (!stack_.empty()) stack_.pop_back();
        } else if (e.kind == EventKind::Text && !stack_.empty() && stack_.back() == "PhysicalBox" &&
                   inside(stack_, "PageArea") && !inside(stack_, "Page")) {
            if (std::optional<std::array<double, 4>> box = ofd::ofd_parse_box(e.text))
                default_size_ = {(*box)[2], (*box)[3]};
        }
    }
}

void OfdDocumentReader::tag(const XmlReader& reader, std::string_view n, std::string_view parent) {
    if (n == "Page" && parent == "Pages") {
        std::optional<std::string> id = ofd_attribute(reader, "ID");
        std::optional<std::string> at = ofd_attribute(reader, "BaseLoc");
        if (id && at) pages_.emplace_back(std::move(*id), ofd::ofd_resolve_path(directory_, *at));
    } else if (n == "TemplatePage") {
        std::optional<std::string> id = ofd_attribute(reader, "ID");
        std::optional<std::string> at = ofd_attribute(reader, "BaseLoc");
        if (id && at) templates_[*id] = ofd::ofd_resolve_path(directory_, *at);
    } else if (n == "OutlineElem") {
        if (depth_ < 255) ++depth_;
        records_.push_back(OutlineRecord{ofd_attribute(reader, "Title").value_or(""), depth_, {}, {}, {}});
    } else if (n == "Bookmark") {
        if (parent == "Bookmarks") bookmark_ = ofd_attribute(reader, "Name");
        else if (inside(stack_, "OutlineElem") && !records_.empty()) records_.back().bookmark = ofd_attribute(reader, "Name");
    } else if (n == "Dest") {
        if (inside(stack_, "OutlineElem")) {
            if (!records_.empty() && !records_.back().page_id) {
                records_.back().page_id = ofd_attribute(reader, "PageID");
                records_.back().top = top_of(reader);
            }
        } else if (bookmark_) {
            if (std::optional<std::string> page = ofd_attribute(reader, "PageID"))
                bookmarks_[*bookmark_] = BookmarkDest{std::move(*page), top_of(reader)};
        }
    }
}

void OfdDocumentReader::finish(std::vector<OfdPageRef>& pages, std::vector<OfdOutlineEntry>& outline) {
    std::unordered_map<std::string, std::uint32_t> numbers;
    const auto templates = std::make_shared<const std::unordered_map<std::string, std::string>>(std::move(templates_));
    std::uint32_t number = base_;
    for (auto& [id, path] : pages_) {
        numbers[id] = ++number;
        pages.push_back(OfdPageRef{std::move(path), templates, default_size_, number});
    }
    std::vector<const OutlineRecord*> pending;
    for (OutlineRecord& record : records_) {
        std::optional<std::pair<std::uint32_t, std::optional<double>>> dest;
        if (record.page_id) {
            const auto found = numbers.find(*record.page_id);
            if (found != numbers.end()) dest = std::pair{found->second, record.top};
        } else if (record.bookmark) {
            const auto mark = bookmarks_.find(*record.bookmark);
            if (mark != bookmarks_.end()) {
                const auto found = numbers.find(mark->second.page_id);
                if (found != numbers.end()) dest = std::pair{found->second, mark->second.top};
            }
        }
        if (!dest) {
            pending.push_back(&record);
            continue;
        }
        for (const OutlineRecord* p : pending) outline.push_back(OfdOutlineEntry{dest->first, dest->second, p->title, p->level});
        pending.clear();
        outline.push_back(OfdOutlineEntry{dest->first, dest->second, std::move(record.title), record.level});
    }
}

std::expected<OfdText, OfdError> read_package(std::string_view bytes) {
    std::expected<DocumentPackage, zip::ZipError> opened = DocumentPackage::open(bytes, std::nullopt);
    if (!opened) return std::unexpected(OfdError{OfdError::Kind::Archive, std::move(opened.error().message)});
    DocumentPackage& package = *opened;
    std::expected<std::optional<std::string>, OfdError> root = ofd::ofd_read_entry(package, "OFD.xml");
    if (!root) return std::unexpected(std::move(root.error()));
    if (!*root) return std::unexpected(message("no OFD.xml entry"));
    std::expected<PackageInfo, OfdError> info = read_ofd_xml(**root);
    if (!info) return std::unexpected(std::move(info.error()));

    std::vector<OfdPageRef> pages;
    std::vector<OfdOutlineEntry> outline;
    for (const std::string& doc_root : info->doc_roots) {
        const std::string name = ofd::ofd_resolve_path("", doc_root);
        std::expected<std::optional<std::string>, OfdError> text = ofd::ofd_read_entry(package, name);
        if (!text) return std::unexpected(std::move(text.error()));
        if (!*text) return std::unexpected(message("DocRoot " + name + " is not in the package"));
        const std::size_t slash = name.rfind('/');
        OfdDocumentReader document(slash == std::string::npos ? "" : name.substr(0, slash),
                                   static_cast<std::uint32_t>(pages.size()));
        if (std::expected<void, OfdError> read = document.read(**text); !read) return std::unexpected(std::move(read.error()));
        document.finish(pages, outline);
    }

    std::vector<OfdTextPiece> pieces;
    OfdPageSizes sizes;
    for (const OfdPageRef& ref : pages) {
        std::expected<std::optional<std::string>, OfdError> text = ofd::ofd_read_entry(package, ref.path);
        if (!text) return std::unexpected(std::move(text.error()));
        if (!*text) return std::unexpected(message("page " + ref.path + " is not in the package"));
        std::expected<ofd::OfdPageContent, OfdError> page = ofd::ofd_read_page(**text, ref.number);
        if (!page) return std::unexpected(std::move(page.error()));
        // Every template named is read again, and each read counts against
        // the package's bound.
        for (const std::string& id : page->template_ids) {
            const auto found = ref.templates->find(id);
            if (found == ref.templates->end()) continue;
            std::expected<std::optional<std::string>, OfdError> drawn = ofd::ofd_read_entry(package, found->second);
            if (!drawn) return std::unexpected(std::move(drawn.error()));
            if (!*drawn) continue;
            std::expected<ofd::OfdPageContent, OfdError> content = ofd::ofd_read_page(**drawn, ref.number);
            if (!content) return std::unexpected(std::move(content.error()));
            std::move(content->pieces.begin(), content->pieces.end(), std::back_inserter(pieces));
        }
        sizes.push_back(page->size.value_or(ref.default_size));
        std::move(page->pieces.begin(), page->pieces.end(), std::back_inserter(pieces));
    }
    return ofd_build_nodes(ofd_group_lines(std::move(pieces)), std::move(outline), sizes, std::move(info->meta));
}

}  // namespace

std::expected<OfdText, OfdError> OfdText::open(std::string_view bytes) { return read_package(bytes); }

}  // namespace tolvo
