#include "text/readers/pdf/qpdf/outline.h"

#include <unordered_set>

#include "formats/pdf/qpdf/object_streams.h"
#include "text/readers/pdf/cmap/cmap.h"
#include "text/readers/pdf/glyphs/encodings.h"
#include "unicode/utf8_text.h"

namespace tolvo::pdftext {

namespace {

constexpr int kOutlineDepth = 64;
constexpr int kSiblingLimit = 4096;
constexpr int kDestinationSteps = 8;
constexpr int kNameTreeDepth = 32;

std::string title_text(QPDFObjectHandle title) {
    if (!title.isString()) return {};
    const std::string bytes = title.getStringValue();
    if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') return utf16be_text(std::string_view(bytes).substr(2));
    std::string out;
    for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

std::optional<QPDFObjectHandle> search_name_tree(QPDFObjectHandle node, const std::string& key, int depth) {
    if (depth > kNameTreeDepth) return std::nullopt;
    QPDFObjectHandle names = node.getKey("/Names");
    if (names.isArray()) {
        const int count = names.getArrayNItems();
        for (int k = 0; k + 1 < count; k += 2) {
            QPDFObjectHandle name = names.getArrayItem(k);
            if (name.isString() && name.getStringValue() == key) return names.getArrayItem(k + 1);
        }
    }
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (!kids.isArray()) return std::nullopt;
    for (QPDFObjectHandle kid : kids.getArrayAsVector()) {
        if (!kid.isDictionary()) continue;
        if (std::optional<QPDFObjectHandle> found = search_name_tree(kid, key, depth + 1)) return found;
    }
    return std::nullopt;
}

std::optional<QPDFObjectHandle> find_named_destination(QPDF& reader, const std::string& key) {
    QPDFObjectHandle catalog = reader.getRoot();
    std::optional<QPDFObjectHandle> value;
    if (QPDFObjectHandle dests = catalog.getKey("/Dests"); dests.isDictionary()) {
        // Dictionary keys are names; the string's bytes name the key.
        const std::string name = "/" + key;
        if (dests.hasKey(name)) value = dests.getKey(name);
    }
    if (!value) {
        QPDFObjectHandle names = catalog.getKey("/Names");
        if (!names.isDictionary()) return std::nullopt;
        QPDFObjectHandle tree = names.getKey("/Dests");
        if (!tree.isDictionary()) return std::nullopt;
        value = search_name_tree(tree, key, 0);
        if (!value) return std::nullopt;
    }
    if (value->isDictionary()) return value->getKey("/D");
    return value;
}

struct Destination {
    std::uint32_t page;
    std::optional<double> top;
    std::optional<double> left;
};

std::optional<Destination> resolve_destination(QPDF& reader, const PageMap& pages, QPDFObjectHandle dest, int depth) {
    if (depth > kDestinationSteps) return std::nullopt;
    if (dest.isName() || dest.isString()) {
        const std::string key = dest.isName() ? dest.getName().substr(1) : dest.getStringValue();
        std::optional<QPDFObjectHandle> found = find_named_destination(reader, key);
        if (!found) return std::nullopt;
        return resolve_destination(reader, pages, *found, depth + 1);
    }
    if (!dest.isArray() || dest.getArrayNItems() < 1) return std::nullopt;
    QPDFObjectHandle target = dest.getArrayItem(0);
    if (!target.isIndirect()) return std::nullopt;
    const auto page = pages.find(pdf::object_key(target.getObjGen()));
    if (page == pages.end()) return std::nullopt;
    Destination out{page->second, std::nullopt, std::nullopt};
    if (dest.getArrayNItems() > 3 && dest.getArrayItem(1).isNameAndEquals("/XYZ")) {
        QPDFObjectHandle top = dest.getArrayItem(3);
        if (top.isInteger() || top.isReal()) out.top = top.getNumericValue();
        QPDFObjectHandle left = dest.getArrayItem(2);
        if (left.isInteger() || left.isReal()) out.left = left.getNumericValue();
    }
    return out;
}

// Depth first in outline order without recursion: each pending chain
// remembers the item it goes on with.
class OutlineWalk {
public:
    OutlineWalk(QPDF& reader, const PageMap& pages) : reader_(reader), pages_(pages) {}

    std::vector<OutlineEntry> walk(QPDFObjectHandle first) {
        chains_.push_back(Chain{first, 1, 0, 0});
        while (!chains_.empty()) step();
        return std::move(entries_);
    }

private:
    struct Chain {
        QPDFObjectHandle next;
        int level;
        int depth;
        int taken;
    };

    void step() {
        Chain& chain = chains_.back();
        if (chain.depth > kOutlineDepth || chain.taken >= kSiblingLimit || chain.next.isNull()) {
            chains_.pop_back();
            return;
        }
        QPDFObjectHandle item = chain.next;
        ++chain.taken;
        if (item.isIndirect() && !visited_.insert(pdf::object_key(item.getObjGen())).second) {
            chains_.pop_back();
            return;
        }
        if (!item.isDictionary()) {
            chains_.pop_back();
            return;
        }
        chain.next = item.hasKey("/Next") ? item.getKey("/Next") : QPDFObjectHandle::newNull();
        const int level = chain.level;
        const int depth = chain.depth;
        add_entry(item, level);
        if (item.hasKey("/First")) chains_.push_back(Chain{item.getKey("/First"), level + 1, depth + 1, 0});
    }

    void add_entry(QPDFObjectHandle item, int level) {
        std::string title = title_text(item.getKey("/Title"));
        QPDFObjectHandle dest = item.getKey("/Dest");
        if (!item.hasKey("/Dest")) {
            QPDFObjectHandle action = item.getKey("/A");
            if (!action.isDictionary() || !action.getKey("/S").isNameAndEquals("/GoTo")) return;
            dest = action.getKey("/D");
        }
        const std::optional<Destination> target = resolve_destination(reader_, pages_, dest, 0);
        if (!target || title.empty()) return;
        entries_.push_back(OutlineEntry{target->page, target->top, target->left, std::move(title), static_cast<std::uint8_t>(level)});
    }

    QPDF& reader_;
    const PageMap& pages_;
    std::vector<Chain> chains_;
    std::unordered_set<std::uint64_t> visited_;
    std::vector<OutlineEntry> entries_;
};

}  // namespace

std::vector<OutlineEntry> outline_entries(QPDF& reader, const PageMap& pages) {
    QPDFObjectHandle outlines = reader.getRoot().getKey("/Outlines");
    if (!outlines.isDictionary() || !outlines.hasKey("/First")) return {};
    return OutlineWalk(reader, pages).walk(outlines.getKey("/First"));
}

std::string document_title(QPDF& reader) {
    QPDFObjectHandle info = reader.getTrailer().getKey("/Info");
    if (!info.isDictionary()) return {};
    QPDFObjectHandle title = info.getKey("/Title");
    return title.isString() ? pdf_text_string(title.getStringValue()) : std::string();
}

}  // namespace tolvo::pdftext
