// Building the tree from the object reader's document: the values come
// from the reader, the order of dictionary entries from the file's bytes.
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "formats/pdf/object_reader.h"
#include "formats/pdf/qpdf/guarded_read.h"
#include "formats/pdf/qpdf/load.h"
#include "formats/pdf/qpdf/object_streams.h"
#include "formats/pdf/qpdf/object_value.h"
#include "formats/pdf/qpdf/qpdf.h"
#include "formats/pdf/qpdf/shape.h"
#include "formats/pdf/qpdf/stream_sink.h"

namespace tolvo {

namespace {

using pdf::Shape;

// One dictionary or array whose entries are still being added.
struct Frame {
    NodeId node = 0;
    bool dictionary = false;
    std::vector<std::pair<std::string, const Shape*>> keys;  // a dictionary's, in the order shown
    QPDFObjectHandle container;
    std::vector<QPDFObjectHandle> items;  // an array's elements
    const Shape* shape = nullptr;         // an array's, when it matches the elements
    NodeId link_source = 0;               // an array's: who holds its references, and under which label
    std::string label;
    std::size_t next = 0;
};

// The file's key order when it names every key the reader kept, the keys it
// names beyond those being ones the reader drops (null values, references
// to nothing); otherwise the reader's own order.
std::vector<std::pair<std::string, const Shape*>> entry_order(QPDFObjectHandle& dictionary, const Shape* shape) {
    const std::set<std::string> kept = dictionary.getKeys();
    std::vector<std::pair<std::string, const Shape*>> out;
    if (shape && shape->kind == Shape::Kind::Dictionary && shape->keys.size() == shape->items.size()) {
        // A repeated key sits where it first appears, with its last value.
        std::unordered_map<std::string_view, std::size_t> last;
        for (std::size_t k = 0; k < shape->keys.size(); ++k) last[shape->keys[k]] = k;
        std::unordered_set<std::string_view> seen;
        std::size_t matched = 0;
        bool agrees = true;
        for (const std::string& key : shape->keys) {
            if (!seen.insert(key).second) continue;
            const Shape& value = shape->items[last[key]];
            if (kept.contains(key)) {
                ++matched;
            } else if (value.kind != Shape::Kind::Null && value.kind != Shape::Kind::Reference) {
                agrees = false;
                break;
            }
            out.emplace_back(key, &value);
        }
        if (agrees && matched == kept.size()) return out;
        out.clear();
    }
    for (const std::string& key : kept) out.emplace_back(key, nullptr);
    return out;
}

class TreeBuilder {
public:
    explicit TreeBuilder(std::vector<PdfNode>& nodes) : nodes_(nodes) {}

    NodeId add_node(std::optional<NodeId> parent, std::optional<std::string> name) {
        const NodeId id = nodes_.size();
        nodes_.push_back(PdfNode{parent, {}, {}, {}, {}, std::move(name), std::nullopt});
        if (parent) nodes_[*parent].children.push_back(id);
        return id;
    }

    void add_object_node(QPDFObjGen id) { objects_.emplace(pdf::object_key(id), add_node(2, "object")); }

    void fill_object(QPDFObjGen id, QPDFObjectHandle object, const Shape* shape) {
        const NodeId node = objects_.at(pdf::object_key(id));
        nodes_[node].properties.emplace_back(
            "id", Value::make_text(std::to_string(id.getObj()) + " " + std::to_string(id.getGen())));
        if (object.isStream()) {
            QPDFObjectHandle dictionary = object.getDict();
            name_by_type(node, dictionary);
            nodes_[node].metadata.emplace_back(
                "stream-length", Value::make_int(static_cast<std::int64_t>(pdf::raw_stream_length(object))));
            fill(dictionary_frame(node, dictionary, shape));
        } else if (object.isDictionary()) {
            name_by_type(node, object);
            fill(dictionary_frame(node, object, shape));
        } else if (object.isArray()) {
            fill(array_frame(node, object, shape, node, "item"));
        } else if (!shape || shape->kind != Shape::Kind::Reference) {
            // An object written as a bare reference has no value of its own.
            nodes_[node].value = pdf::object_value(object);
        }
    }

    void fill_trailer(QPDFObjectHandle trailer, const Shape* shape) {
        if (trailer.isDictionary()) fill(dictionary_frame(1, trailer, shape));
    }

private:
    void name_by_type(NodeId node, QPDFObjectHandle& dictionary) {
        QPDFObjectHandle type = dictionary.getKey("/Type");
        if (!type.isIndirect() && type.isName()) nodes_[node].name = pdf::name_text(type.getName());
    }

    static Frame dictionary_frame(NodeId node, QPDFObjectHandle& dictionary, const Shape* shape) {
        Frame frame;
        frame.node = node;
        frame.dictionary = true;
        frame.keys = entry_order(dictionary, shape);
        frame.container = dictionary;
        return frame;
    }

    static Frame array_frame(NodeId node, QPDFObjectHandle& array, const Shape* shape, NodeId link_source,
                             std::string label) {
        Frame frame;
        frame.node = node;
        frame.items = array.getArrayAsVector();
        if (shape && shape->kind == Shape::Kind::Array && shape->items.size() == frame.items.size())
            frame.shape = shape;
        frame.link_source = link_source;
        frame.label = std::move(label);
        return frame;
    }

    void link(NodeId source, const std::string& label, QPDFObjGen target) {
        const auto found = objects_.find(pdf::object_key(target));
        if (found != objects_.end()) nodes_[source].links.push_back(Link{label, found->second});
    }

    // Depth first in entry order, with an explicit stack: the node of a
    // nested container is made when its entry is reached and filled before
    // the next entry.
    void fill(Frame first) {
        std::vector<Frame> stack;
        stack.push_back(std::move(first));
        while (!stack.empty()) {
            Frame& frame = stack.back();
            const std::size_t size = frame.dictionary ? frame.keys.size() : frame.items.size();
            if (frame.next == size) {
                stack.pop_back();
                continue;
            }
            const std::size_t k = frame.next++;
            std::optional<Frame> nested =
                frame.dictionary ? entry(frame.node, frame.keys[k].first, frame.container.getKey(frame.keys[k].first),
                                         frame.keys[k].second)
                                 : element(frame, frame.items[k], frame.shape ? &frame.shape->items[k] : nullptr);
            if (nested) stack.push_back(std::move(*nested));
        }
    }

    std::optional<Frame> entry(NodeId dictionary, const std::string& key, QPDFObjectHandle value,
                               const Shape* shape) {
        const std::string label = pdf::name_text(key);
        if (value.isIndirect()) {
            link(dictionary, label, value.getObjGen());
        } else if (value.isArray()) {
            return array_frame(add_node(dictionary, label), value, shape, dictionary, label);
        } else if (value.isDictionary()) {
            return dictionary_frame(add_node(dictionary, label), value, shape);
        } else if (!value.isStream()) {
            if (std::optional<Value> converted = pdf::object_value(value))
                nodes_[dictionary].properties.emplace_back(label, std::move(*converted));
        }
        return std::nullopt;
    }

    std::optional<Frame> element(const Frame& array, QPDFObjectHandle value, const Shape* shape) {
        if (value.isIndirect()) {
            link(array.link_source, array.label, value.getObjGen());
        } else if (value.isArray()) {
            return array_frame(add_node(array.node, "item"), value, shape, array.link_source, array.label);
        } else if (value.isDictionary()) {
            return dictionary_frame(add_node(array.node, "item"), value, shape);
        } else if (!value.isStream()) {
            if (std::optional<Value> converted = pdf::object_value(value))
                nodes_[add_node(array.node, "item")].value = std::move(*converted);
        }
        return std::nullopt;
    }

    std::vector<PdfNode>& nodes_;
    std::unordered_map<std::uint64_t, NodeId> objects_;
};

std::expected<void, std::string> read_document(std::string_view bytes, std::vector<PdfNode>& nodes) {
    QPDF reader;
    if (std::expected<void, std::string> loaded = pdf::load_document(reader, bytes); !loaded)
        return std::unexpected(std::move(loaded.error()));

    const std::map<QPDFObjGen, QPDFXRefEntry> table = reader.getXRefTable();
    std::expected<std::unordered_map<std::uint64_t, Shape>, std::string> compressed =
        pdf::compressed_shapes(reader, table);
    if (!compressed) return std::unexpected("not a PDF: " + compressed.error());

    Buffer file(reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())), bytes.size());
    const auto input = std::make_shared<BufferInputSource>("", &file);

    TreeBuilder builder(nodes);
    builder.add_node(std::nullopt, std::nullopt);
    builder.add_node(0, "trailer");
    builder.add_node(0, "objects");
    for (const auto& [id, entry] : table) builder.add_object_node(id);
    for (const auto& [id, entry] : table) {
        std::optional<Shape> shape;
        if (entry.getType() == 1) {
            shape = pdf::read_shape(input, entry.getOffset(), true);
        } else if (auto found = compressed->find(pdf::object_key(id)); found != compressed->end()) {
            shape = std::move(found->second);
            compressed->erase(found);
        }
        builder.fill_object(id, reader.getObject(id), shape ? &*shape : nullptr);
    }
    const std::optional<Shape> trailer = pdf::read_trailer_shape(input, bytes);
    builder.fill_trailer(reader.getTrailer(), trailer ? &*trailer : nullptr);
    return {};
}

}  // namespace

}  // namespace tolvo

// No exception of the object reader leaves here.
extern "C" __attribute__((visibility("default"))) bool tolvo_pdf_read_objects(const char* bytes, std::size_t size,
                                                                              std::vector<tolvo::PdfNode>* nodes,
                                                                              std::string* error) {
    return tolvo::pdf::guarded_read([&] { return tolvo::read_document(std::string_view(bytes, size), *nodes); }, error);
}
