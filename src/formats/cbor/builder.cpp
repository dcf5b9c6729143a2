#include "formats/cbor/builder.h"

#include <new>
#include <utility>

#include "formats/cbor/scalar.h"

namespace tolvo::cbor {

namespace {

struct NodeName {
    NameKind kind = NameKind::None;
    std::string_view key;
    std::uint64_t position = 0;
};

NodeName key_name(std::string_view key) { return NodeName{NameKind::Key, key, 0}; }
NodeName position_name(std::uint64_t position) { return NodeName{NameKind::Position, {}, position}; }

CborNodeKind container_kind(const Header& h) { return h.major == Major::Map ? CborNodeKind::Map : CborNodeKind::Array; }

// Whether an array, whose header was just read, holds a map or an array
// (tags looked through). It reads ahead on a copy of the reader and stops at
// the first container; a malformed element ends the search, and the reading
// proper then reports it.
bool holds_container(Reader reader, const Header& array) {
    for (std::uint64_t i = 0; array.indefinite || i < array.argument; ++i) {
        Decoded<Header> element = reader.header();
        while (element && element->major == Major::Tag) element = reader.header();
        if (!element || element->is_break()) return false;
        if (element->is_container()) return true;
        if (!reader.skip(*element, 0)) return false;
    }
    return false;
}

class Builder {
public:
    Builder(std::string_view bytes, bool json2) : reader_(bytes) {
        tree_.json2 = json2;
        // Sized for a typical document, an item for every 6 bytes or so, so
        // that the arena seldom moves while it fills; a refused request is
        // only a missed hint.
        try {
            const std::size_t items = bytes.size() / 6 + 16;
            tree_.nodes.reserve(json2 ? items / 4 : items);
            tree_.child_ids.reserve(json2 ? items / 4 : items);
            tree_.names.reserve(bytes.size() / 4);
        } catch (const std::bad_alloc&) {
        }
    }

    Decoded<CborTree> build() {
        Decoded<Header> first = reader_.header();
        if (!first) return std::unexpected(std::move(first.error()));
        Decoded<std::uint32_t> built = tree_.json2 ? json2_root(*first) : plain({}, kNoNode, *first, 0);
        if (!built) return std::unexpected(std::move(built.error()));
        if (reader_.left() > 0)
            return std::unexpected(semantic_fault(reader_.offset(), "trailing bytes after the first item"));
        return std::move(tree_);
    }

private:
    // Calls `each`(index, header) for every element of an array, or every key
    // of a map (which then reads its value), in order.
    template <class Each>
    Decoded<void> entries(const Header& h, Each each) {
        if (!h.indefinite) {
            if (Decoded<void> room = reader_.check_room(h.argument, h.major == Major::Map ? 2 : 1); !room) return room;
        }
        for (std::uint64_t i = 0; h.indefinite || i < h.argument; ++i) {
            Decoded<Header> next = reader_.header();
            if (!next) return std::unexpected(std::move(next.error()));
            if (next->is_break()) {
                if (h.indefinite) return {};
                return std::unexpected(syntax_fault(next->offset));
            }
            if (Decoded<void> done = each(i, *next); !done) return done;
        }
        return {};
    }

    Decoded<std::uint32_t> add_node(CborNodeKind kind, Value value, std::optional<std::uint64_t> tag,
                                    const NodeName& name, std::uint32_t parent) {
        if (tree_.nodes.size() >= kNoNode) return std::unexpected(too_large());
        CborNode& node = tree_.nodes.emplace_back();
        node.kind = kind;
        node.value = std::move(value);
        node.has_tag = tag.has_value();
        node.tag = tag.value_or(0);
        node.parent = parent;
        node.name_kind = name.kind;
        if (name.kind == NameKind::Key) {
            node.name = tree_.names.size();
            node.name_length = static_cast<std::uint32_t>(name.key.size());
            tree_.names.append(name.key);
        } else {
            node.name = name.position;
        }
        return static_cast<std::uint32_t>(tree_.nodes.size() - 1);
    }

    struct Marks {
        std::size_t children, fields, items;
    };
    Marks marks() const { return Marks{pending_children_.size(), pending_fields_.size(), pending_items_.size()}; }

    // Moves what the container's entries left pending into the pools.
    Decoded<void> finish(std::uint32_t id, const Marks& from) {
        if (tree_.child_ids.size() + pending_children_.size() - from.children >= kNoNode ||
            tree_.fields.size() + pending_fields_.size() - from.fields >= kNoNode ||
            tree_.items.size() + pending_items_.size() - from.items >= kNoNode)
            return std::unexpected(too_large());
        CborNode& node = tree_.nodes[id];
        node.children_begin = static_cast<std::uint32_t>(tree_.child_ids.size());
        node.children_count = static_cast<std::uint32_t>(pending_children_.size() - from.children);
        tree_.child_ids.insert(tree_.child_ids.end(), pending_children_.begin() + from.children, pending_children_.end());
        pending_children_.resize(from.children);
        node.fields_begin = static_cast<std::uint32_t>(tree_.fields.size());
        node.fields_count = static_cast<std::uint32_t>(pending_fields_.size() - from.fields);
        for (std::size_t i = from.fields; i < pending_fields_.size(); ++i) tree_.fields.push_back(std::move(pending_fields_[i]));
        pending_fields_.resize(from.fields);
        node.items_begin = static_cast<std::uint32_t>(tree_.items.size());
        node.items_count = static_cast<std::uint32_t>(pending_items_.size() - from.items);
        for (std::size_t i = from.items; i < pending_items_.size(); ++i) tree_.items.push_back(std::move(pending_items_[i]));
        pending_items_.resize(from.items);
        return {};
    }

    CborFault too_large() const { return semantic_fault(reader_.offset(), "document too large"); }

    // The plain form: the item at `first` and all it holds, each a node.
    Decoded<std::uint32_t> plain(const NodeName& name, std::uint32_t parent, const Header& first, std::uint32_t depth) {
        TagChain tags;
        Decoded<Header> h = through_tags(reader_, first, tags, depth);
        if (!h) return std::unexpected(std::move(h.error()));
        depth += tags.count;
        if (!h->is_container()) {
            Decoded<Scalar> s = read_scalar(reader_, tags, *h);
            if (!s) return std::unexpected(std::move(s.error()));
            Decoded<std::uint32_t> id = add_node(s->kind, std::move(s->value), innermost(s->tags), name, parent);
            if (id) tree_.nodes[*id].has_byte_length = s->kind == CborNodeKind::Bytes;
            return id;
        }
        if (depth + 1 > kMaxDepth) return std::unexpected(depth_fault());
        Decoded<std::uint32_t> id = add_node(container_kind(*h), Value::null(), innermost(tags), name, parent);
        if (!id) return id;
        const Marks from = marks();
        const bool map = h->major == Major::Map;
        Decoded<void> done = entries(*h, [&](std::uint64_t i, const Header& next) -> Decoded<void> {
            std::string key;
            Header item = next;
            if (map) {
                Decoded<std::string> text = key_text(reader_, next, depth + 1);
                if (!text) return std::unexpected(std::move(text.error()));
                key = std::move(*text);
                Decoded<Header> value = reader_.header();
                if (!value) return std::unexpected(std::move(value.error()));
                item = *value;
            }
            Decoded<std::uint32_t> child = plain(map ? key_name(key) : position_name(i), *id, item, depth + 1);
            if (!child) return std::unexpected(std::move(child.error()));
            pending_children_.push_back(*child);
            return {};
        });
        if (!done) return std::unexpected(std::move(done.error()));
        if (Decoded<void> finished = finish(*id, from); !finished) return std::unexpected(std::move(finished.error()));
        return id;
    }

    static std::optional<std::uint64_t> innermost(const TagChain& tags) {
        return tags.count > 0 ? std::optional(tags.inner) : std::nullopt;
    }
    static std::optional<std::uint64_t> outermost(const TagChain& tags) {
        return tags.count > 0 ? std::optional(tags.outer) : std::nullopt;
    }

    // The member-key root: a single node for a scalar or an array of
    // scalars, else a container node.
    Decoded<std::uint32_t> json2_root(const Header& first) {
        TagChain tags;
        Decoded<Header> h = through_tags(reader_, first, tags, 0);
        if (!h) return std::unexpected(std::move(h.error()));
        if (!h->is_container()) {
            Decoded<Scalar> s = read_scalar(reader_, tags, *h);
            if (!s) return std::unexpected(std::move(s.error()));
            return add_node(s->kind, std::move(s->value), outermost(s->tags), {}, kNoNode);
        }
        if (h->major == Major::Array && !holds_container(reader_, *h)) {
            Decoded<Value> list = list_value(*h, tags.count);
            if (!list) return std::unexpected(std::move(list.error()));
            return add_node(CborNodeKind::Array, std::move(*list), outermost(tags), {}, kNoNode);
        }
        return json2_container(tags, *h, {}, kNoNode, tags.count);
    }

    // The elements of an array of scalars, converted, as a list.
    Decoded<Value> list_value(const Header& h, std::uint32_t depth) {
        if (depth + 1 > kMaxDepth) return std::unexpected(depth_fault());
        ValueList values;
        if (!h.indefinite && h.argument <= reader_.left()) values.reserve(h.argument);
        Decoded<void> done = entries(h, [&](std::uint64_t, const Header& next) -> Decoded<void> {
            TagChain tags;
            Decoded<Header> h = through_tags(reader_, next, tags, depth + 1);
            if (!h) return std::unexpected(std::move(h.error()));
            Decoded<Value> value = scalar_value(tags, *h);
            if (!value) return std::unexpected(std::move(value.error()));
            values.push_back(std::move(*value));
            return {};
        });
        if (!done) return std::unexpected(std::move(done.error()));
        return make_list_value(std::move(values));
    }

    // The value of a scalar item, its tags not kept.
    Decoded<Value> scalar_value(const TagChain& tags, const Header& h) {
        Decoded<Scalar> s = read_scalar(reader_, tags, h);
        if (!s) return std::unexpected(std::move(s.error()));
        return std::move(s->value);
    }

    // A map or array node of the member-key form, whose tags were read.
    Decoded<std::uint32_t> json2_container(const TagChain& tags, const Header& h, const NodeName& name,
                                           std::uint32_t parent, std::uint32_t depth) {
        if (depth + 1 > kMaxDepth) return std::unexpected(depth_fault());
        Decoded<std::uint32_t> id = add_node(container_kind(h), Value::null(), outermost(tags), name, parent);
        if (!id) return id;
        const Marks from = marks();
        const bool map = h.major == Major::Map;
        Decoded<void> done = entries(h, [&](std::uint64_t i, const Header& next) -> Decoded<void> {
            std::string key;
            Header item = next;
            if (map) {
                Decoded<std::string> text = key_text(reader_, next, depth + 1);
                if (!text) return std::unexpected(std::move(text.error()));
                key = std::move(*text);
                Decoded<Header> value = reader_.header();
                if (!value) return std::unexpected(std::move(value.error()));
                item = *value;
            }
            TagChain item_tags;
            Decoded<Header> inner = through_tags(reader_, item, item_tags, depth + 1);
            if (!inner) return std::unexpected(std::move(inner.error()));
            const std::uint32_t inner_depth = depth + 1 + item_tags.count;
            // Array elements that are arrays are nodes; map members only
            // when they hold a container.
            const bool node = inner->major == Major::Map ||
                              (inner->major == Major::Array && (!map || holds_container(reader_, *inner)));
            if (node) {
                Decoded<std::uint32_t> child =
                    json2_container(item_tags, *inner, map ? key_name(key) : position_name(i), *id, inner_depth);
                if (!child) return std::unexpected(std::move(child.error()));
                pending_children_.push_back(*child);
                return {};
            }
            Decoded<Value> value = inner->is_container() ? list_value(*inner, inner_depth)
                                                         : scalar_value(item_tags, *inner);
            if (!value) return std::unexpected(std::move(value.error()));
            if (map) pending_fields_.push_back(CborField{std::move(key), std::move(*value)});
            else pending_items_.push_back(CborItem{i, std::move(*value)});
            return {};
        });
        if (!done) return std::unexpected(std::move(done.error()));
        if (Decoded<void> finished = finish(*id, from); !finished) return std::unexpected(std::move(finished.error()));
        return id;
    }

    Reader reader_;
    CborTree tree_;
    std::vector<std::uint32_t> pending_children_;
    std::vector<CborField> pending_fields_;
    std::vector<CborItem> pending_items_;
};

}  // namespace

Decoded<CborTree> build_tree(std::string_view bytes, bool json2) { return Builder(bytes, json2).build(); }

}  // namespace tolvo::cbor
