// Ids, locators and the grafting of a leaf's document.
#include "core/interrupt/interrupt.h"
#include "files/archive/archive.h"
#include "open/compose/compose.h"
#include "open/compose/reading.h"
#include "text/model/model.h"

namespace tolvo {

namespace {

// The size in bytes a host declares for a leaf, when it declares one.
std::optional<std::uint64_t> declared_bytes(const Adapter& host, NodeId node) {
    const std::optional<Value> size = host.metadata(node, "size");
    if (!size) return std::nullopt;
    if (size->is_int() && size->as_int() >= 0) return static_cast<std::uint64_t>(size->as_int());
    if (size->is_quantity() && size->as_quantity().unit == "B" && size->as_quantity().magnitude >= 0)
        return static_cast<std::uint64_t>(std::min(size->as_quantity().magnitude, 1.8e19));
    return std::nullopt;
}

// A member past the bound shows as an empty document whose "error" says why.
GraftedDocument unread_member(const std::string& name, std::uint64_t bytes) {
    TextModel empty = TextModel::from_plain_text("");
    empty.meta.set("error", "graft: " + name + " not read: its " + std::to_string(bytes) +
                                " bytes would take the texts grafted from one container past " +
                                std::to_string(kGraftTextBound) + " bytes");
    return GraftedDocument::of(GraftKind::Text, std::move(empty));
}

}  // namespace

ComposeAdapter::ComposeAdapter(std::unique_ptr<Adapter> host, HostLocate locate)
    : host_(std::move(host)), host_locate_(locate) {}

ComposeAdapter::~ComposeAdapter() = default;

std::optional<std::pair<std::uint32_t, NodeId>> ComposeAdapter::graft_pair(NodeId id) const {
    if ((id & kGraftBit) == 0) return std::nullopt;
    const NodeId position = id & ~kGraftBit;
    if (position >= pairs_.size()) return std::nullopt;
    return pairs_[position];
}

NodeId ComposeAdapter::graft_node_id(std::uint32_t graft, NodeId inner) const {
    const GraftedDocument& document = *grafts_[graft];
    if (inner == document.root) return document.host_node;
    const std::pair<std::uint32_t, NodeId> key{graft, inner};
    if (auto found = pair_ids_.find(key); found != pair_ids_.end()) return found->second;
    const NodeId id = static_cast<NodeId>(pairs_.size()) | kGraftBit;
    pairs_.push_back(key);
    pair_ids_.emplace(key, id);
    return id;
}

std::vector<NodeId> ComposeAdapter::encoded(std::uint32_t graft, std::vector<NodeId> inner) const {
    for (NodeId& id : inner) id = graft_node_id(graft, id);
    return inner;
}

std::string ComposeAdapter::locator(NodeId node) const {
    if (auto pair = graft_pair(node)) {
        const GraftedDocument& document = *grafts_[pair->first];
        return host_locate_(*host_, document.host_node) + "!" + document.locator(pair->second);
    }
    return host_locate_(*host_, node);
}

std::optional<GraftedDocument> ComposeAdapter::read_leaf(NodeId node, const std::string& name,
                                                         std::optional<Encoding>& encoding) const {
    const std::optional<std::string> path = path_hook ? path_hook(node) : std::nullopt;
    if (path && is_archive_name(name)) {
        if (std::expected<ArchiveAdapter, ArchiveError> archive = open_archive(*path, decode_options)) {
            ComposeAdapter nested = ComposeAdapter::over(std::move(*archive));
            nested.decode_options = decode_options;
            nested.csv_options = csv_options;
            nested.code_models = code_models;
            nested.prose_readers = prose_readers;
            return GraftedDocument::of(GraftKind::Archive, std::move(nested));
        }
    }
    if (path && reader_hook) {
        if (std::optional<GraftedDocument> read = reader_hook(*path)) return read;
    }
    if (!is_graft_candidate(name)) return std::nullopt;
    std::string text;
    GraftFileRead file = path ? read_graft_file(*path) : GraftFileRead{};
    if (file.status == GraftFileRead::Status::Refused) return std::nullopt;
    if (file.status == GraftFileRead::Status::Read) {
        std::expected<DecodedSource, SourceDecodeError> decoded =
            decode_owned_source_text(decode_options, name, std::move(file.bytes));
        if (!decoded) return std::nullopt;
        encoding = Encoding{std::move(decoded->encoding), decoded->replaced};
        text = std::move(decoded->text);
    } else {
        // The declared size is checked before the member is read; the text, after.
        const std::uint64_t room = kGraftTextBound - std::min(grafted_text_bytes_, kGraftTextBound);
        const std::optional<std::uint64_t> declared = declared_bytes(*host_, node);
        if (declared && *declared > room) return unread_member(name, *declared);
        std::optional<Value> value = host_->default_value(node);
        if (!value || !value->is_text()) return std::nullopt;
        if (value->as_text().size() > room) return unread_member(name, value->as_text().size());
        grafted_text_bytes_ += value->as_text().size();
        text = std::string(value->as_text());
    }
    return read_grafted_document(name, text, code_models, prose_readers, csv_options);
}

std::optional<std::uint32_t> ComposeAdapter::graft_of(NodeId node) const {
    if (auto cached = graft_cache_.find(node); cached != graft_cache_.end()) return cached->second;
    std::optional<std::uint32_t> answer;
    if (host_->children(node).empty()) {
        if (std::optional<std::string> name = host_->name(node)) {
            std::optional<Encoding> encoding;
            std::optional<GraftedDocument> document = read_leaf(node, *name, encoding);
            // A reading the user stopped is no answer: the next query reads the leaf again.
            if (interrupt_requested()) return std::nullopt;
            if (document) {
                answer = static_cast<std::uint32_t>(grafts_.size());
                document->host_node = node;
                grafts_.push_back(std::make_unique<GraftedDocument>(std::move(*document)));
                if (encoding) graft_encodings_.emplace(*answer, std::move(*encoding));
            }
        }
    }
    // A reader may have asked about this node itself; the first answer stands.
    return graft_cache_.emplace(node, answer).first->second;
}

}  // namespace tolvo
