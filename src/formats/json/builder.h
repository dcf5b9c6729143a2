// Fills a `JsonDocument` from value events in document order. Used by the JSON
// reader (its hot path, so the bodies are inline here) and by the builder
// from YAML and TOML value trees.
//
// In the json2 mode scalars inside a container stay values of the container,
// and an array held by an object member becomes a node only once it meets an
// object or array item; until then it is pending and may end as a plain list.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "formats/json/document.h"

namespace tolvo::json {

class DocumentBuilder {
public:
    explicit DocumentBuilder(bool json2) { doc_.json2 = json2; }

    // Sizes the arena for a text of this many bytes, so that it seldom moves
    // while it fills: a typical document holds a value for every 16 bytes or
    // so, and in the json2 mode about one in four values is a node.
    void expect_text(std::size_t bytes) {
        std::size_t values = bytes / 16 + 16;
        std::size_t nodes = doc_.json2 ? values / 4 : values;
        doc_.arena.reserve_hint(nodes);
        doc_.text_pool.reserve_hint(bytes / 4 + 16);
        if (doc_.json2) {
            doc_.ranges.reserve_hint(nodes);
            doc_.members.reserve_hint(values / 2);
        }
    }

    // The root of a JSON Lines text: an array whose items are the lines. It
    // keeps its null value in both modes.
    void begin_lines_root() {
        std::uint32_t id = add_node(kNoNode, NameTag::None, 0, JsonKind::Array);
        push_frame(JsonKind::Array, id, false, true, kNoNode, NameTag::None, 0);
    }

    // Sets the key of the next member of the open object, and gives its id.
    // Records of one document mostly repeat their keys in the same order, so
    // the key that stood at this place last time is tried before the key map.
    std::uint32_t key(std::string_view text) {
        Frame& f = frames_.back();
        std::uint32_t place = f.next_index++;
        if (place < f.guess_count) {
            std::uint32_t guess = f.guesses[place].key;
            if (doc_.keys[guess] == text) {
                f.key = guess;
                return guess;
            }
        }
        f.key = doc_.key_index.intern(text, doc_.keys);
        std::vector<KeyGuess>& guesses = key_guesses_[frames_.size() - 1];
        if (place < guesses.size())
            guesses[place] = KeyGuess::of(f.key, doc_.keys[f.key]);
        else if (place == guesses.size() && place < kKeyGuesses)
            guesses.push_back(KeyGuess::of(f.key, doc_.keys[f.key]));
        f.guesses = guesses.data();
        f.guess_count = static_cast<std::uint32_t>(guesses.size());
        return f.key;
    }

    // The key that stood at the next member's place last time, as the raw
    // text of a quoted key would hold it: its bytes and the closing quote,
    // masked, in 16 bytes. None for a key that does not fit, or whose raw
    // text could differ from it (one with a quote, backslash or control byte).
    struct RawKey {
        std::uint64_t bytes[2];
        std::uint64_t mask[2];
        std::size_t length;  // the key's bytes and the quote
        // The same with the bytes that followed the quote last time up to the value (a colon,
        // perhaps white space), where they fit; 0 where none were learned.
        std::uint64_t full_mask[2];
        std::size_t full_length;
    };
    const RawKey* guessed_raw_key() const {
        const Frame& f = frames_.back();
        if (f.next_index >= f.guess_count || !f.guesses[f.next_index].raw) return nullptr;
        return &f.guesses[f.next_index].raw_key;
    }
    // The bytes between the closing quote of the key just read and its value, kept with the
    // guess at its place so that the next object's same key and separator match at once.
    void learn_separator(const char* separator, std::size_t n) {
        const Frame& f = frames_.back();
        const std::uint32_t place = f.next_index - 1;
        std::vector<KeyGuess>& guesses = key_guesses_[frames_.size() - 1];
        if (place >= guesses.size() || guesses[place].key != f.key || !guesses[place].raw) return;
        RawKey& raw = guesses[place].raw_key;
        if (raw.length + n > sizeof raw.bytes) return;
        std::memcpy(reinterpret_cast<char*>(raw.bytes) + raw.length, separator, n);
        std::memset(raw.full_mask, 0, sizeof raw.full_mask);
        std::memset(raw.full_mask, 0xFF, raw.length + n);
        raw.full_length = raw.length + n;
    }

    // Takes the guessed key as the next member's, once its raw text matched.
    void take_guessed_key() {
        Frame& f = frames_.back();
        f.key = f.guesses[f.next_index++].key;
    }

    void begin_container(JsonKind kind) {
        if (frames_.empty()) {
            std::uint32_t id = add_node(kNoNode, NameTag::None, 0, kind);
            push_frame(kind, id, false, false, kNoNode, NameTag::None, 0);
            return;
        }
        Frame& top = frames_.back();
        NameTag tag;
        std::uint32_t name = next_name(top, tag);
        if (doc_.json2 && kind == JsonKind::Array && top.kind == JsonKind::Object) {
            push_frame(kind, kNoNode, true, false, top.node, tag, name);
            return;
        }
        ensure_created();
        std::uint32_t parent = frames_.back().node;
        std::uint32_t id = add_node(parent, tag, name, kind);
        ++frames_.back().children;
        push_frame(kind, id, false, false, parent, tag, name);
    }

    void end_container() {
        // In the plain mode a container keeps nothing but its nodes.
        if (!doc_.json2) {
            doc_.arena[frames_.back().node].payload = checked32(doc_.arena.size());
            frames_.pop_back();
            return;
        }
        std::size_t d = frames_.size() - 1;
        const Frame f = frames_.back();
        auto& mems = scratch_members_[d];
        auto& its = scratch_items_[d];
        if (f.pending) {
            JsonScalar list = make_list(its);
            its.clear();
            frames_.pop_back();
            scratch_members_[d - 1].push_back(JsonMember{f.name, list});
            return;
        }
        doc_.arena[f.node].payload = checked32(doc_.arena.size());
        if (doc_.json2) {
            Json2Ranges& r = doc_.ranges[f.node];
            if (!mems.empty()) {
                r.members_begin = checked32(doc_.members.size());
                r.members_count = checked32(mems.size());
                doc_.members.append(mems.data(), mems.size());
            }
            if (f.kind == JsonKind::Array) {
                if (f.parent == kNoNode && !f.lines_root && f.children == 0) {
                    doc_.root_list = make_list(its);
                    doc_.arena[f.node].form = NodeForm::make(JsonKind::Array, Held::List, NameTag::None);
                } else if (!its.empty()) {
                    r.items_begin = checked32(doc_.items.size());
                    r.items_count = checked32(its.size());
                    doc_.items.append(its.data(), its.size());
                }
            }
        }
        mems.clear();
        its.clear();
        frames_.pop_back();
    }

    // A scalar value at the current place. Texts are written between
    // `begin_text` and `end_text` first.
    void scalar(JsonKind kind, JsonScalar value) {
        if (frames_.empty()) {
            store(add_node(kNoNode, NameTag::None, 0, kind), kind, NameTag::None, value);
            return;
        }
        Frame& top = frames_.back();
        NameTag tag;
        std::uint32_t name = next_name(top, tag);
        if (doc_.json2) {
            std::size_t d = frames_.size() - 1;
            if (top.kind == JsonKind::Object)
                scratch_members_[d].push_back(JsonMember{name, value});
            else
                scratch_items_[d].push_back(JsonItem{name, value});
            return;
        }
        store(add_node(top.node, tag, name, kind), kind, tag, value);
        ++top.children;
    }

    // The reader's scalars, with the way each is held already known: in the
    // plain mode straight into a node of the open container, else through
    // `scalar`.
    [[gnu::always_inline]] void inline_scalar(JsonKind kind, Held held, std::uint32_t payload) {
        if (!plain_child()) {
            scalar(kind, JsonScalar{held == Held::SmallInt ? static_cast<std::uint64_t>(static_cast<std::int32_t>(payload))
                                                           : payload,
                                    0, tag_of(held)});
            return;
        }
        child_node(kind, held, payload);
    }
    [[gnu::always_inline]] void number_scalar(Held held, std::uint64_t bits) {
        if (!plain_child()) {
            scalar(JsonKind::Number, JsonScalar{bits, 0, tag_of(held)});
            return;
        }
        const std::size_t at = doc_.numbers.size();
        if (at >= kNoNode) too_large_ = true;
        doc_.numbers.push_back(bits);
        child_node(JsonKind::Number, held, static_cast<std::uint32_t>(at));
    }
    // A float whose node holds it as a short decimal (`node_decimal(payload)` is `v`).
    [[gnu::always_inline]] void decimal_scalar(double v, std::uint32_t payload) {
        if (!plain_child()) {
            scalar(JsonKind::Number, JsonScalar{std::bit_cast<std::uint64_t>(v), 0, ScalarTag::Float});
            return;
        }
        child_node(JsonKind::Number, Held::Decimal, payload);
    }
    // The text written since `begin_text(head)`, as a scalar.
    [[gnu::always_inline]] void text_scalar(std::size_t head) {
        const std::size_t length = doc_.text_pool.size() - head - 1;
        if (length >= kLongText || !plain_child()) {
            scalar(JsonKind::String, end_text(head));
            return;
        }
        doc_.text_pool[head] = static_cast<char>(length);
        if (head >= kNoNode) too_large_ = true;
        child_node(JsonKind::String, Held::Text, static_cast<std::uint32_t>(head));
    }

    // A text is its bytes appended to `text_pool()` after `begin_text`, which
    // gives the place that `end_text` takes.
    std::size_t begin_text() {
        const std::size_t head = doc_.text_pool.size();
        doc_.text_pool.push_back(0);
        return head;
    }
    JsonScalar end_text(std::size_t head) {
        PodArray<char>& pool = doc_.text_pool;
        const std::size_t length = pool.size() - head - 1;
        if (length < kLongText) {
            pool[head] = static_cast<char>(length);
            return JsonScalar{head + 1, static_cast<std::uint32_t>(length), ScalarTag::Text};
        }
        if (length > 0xFFFFFFFFu) too_large_ = true;
        const char room[kLongTextHead - 1] = {};
        pool.append(room, sizeof room);
        std::memmove(pool.data() + head + kLongTextHead, pool.data() + head + 1, length);
        const auto len32 = static_cast<std::uint32_t>(length);
        pool[head] = static_cast<char>(kLongText);
        std::memcpy(pool.data() + head + 1, &len32, sizeof len32);
        return JsonScalar{head + kLongTextHead, len32, ScalarTag::Text};
    }
    PodArray<char>& text_pool() { return doc_.text_pool; }

    // A text below the long form's length written in place: `text_room(n)` gives room for its
    // head byte and `n` bytes, and `short_text_scalar` takes the `length` written after the head.
    char* text_room(std::size_t n) { return doc_.text_pool.room(n + 1); }
    [[gnu::always_inline]] void short_text_scalar(std::size_t length) {
        const std::size_t head = doc_.text_pool.size();
        doc_.text_pool.extend(1 + length);
        text_scalar(head);
    }

    // Texts of up to eight bytes, which in records mostly repeat (a category, a tag, a code):
    // one already in the pool, met again, is held by a node pointing at that first copy
    // rather than by another. `bytes` holds the text in its low bytes, zeros above.
    static constexpr std::size_t kSharedText = 8;
    [[gnu::always_inline]] bool repeated_text(std::uint64_t bytes, std::size_t length) {
        if (shared_.empty()) [[unlikely]] shared_.resize(kSharedSlots);
        const std::uint64_t key = bytes ^ (std::uint64_t{length} << 59);
        SharedText& slot = shared_[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSharedBits)];
        if (slot.bytes == bytes && slot.length == length) {
            if (!plain_child()) {
                scalar(JsonKind::String, JsonScalar{std::uint64_t{slot.head} + 1, static_cast<std::uint32_t>(length),
                                                    ScalarTag::Text});
                return true;
            }
            child_node(JsonKind::String, Held::Text, slot.head);
            return true;
        }
        // Where the caller writes it next.
        const std::size_t head = doc_.text_pool.size();
        if (head < kNoNode) slot = SharedText{bytes, static_cast<std::uint32_t>(head), static_cast<std::uint32_t>(length)};
        return false;
    }

    // True when the document outgrew the 32-bit indexes of the arena.
    bool too_large() const { return too_large_; }
    std::size_t open_containers() const { return frames_.size(); }
    JsonDocument take() { return std::move(doc_); }

private:
    // Member places per depth whose last key is remembered.
    static constexpr std::uint32_t kKeyGuesses = 256;

    struct KeyGuess {
        std::uint32_t key = 0;
        bool raw = false;
        RawKey raw_key{};

        static KeyGuess of(std::uint32_t key, std::string_view text) {
            KeyGuess g;
            g.key = key;
            if (text.size() >= sizeof g.raw_key.bytes) return g;
            for (char c : text)
                if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return g;
            char bytes[sizeof g.raw_key.bytes] = {};
            unsigned char mask[sizeof g.raw_key.mask] = {};
            std::memcpy(bytes, text.data(), text.size());
            bytes[text.size()] = '"';
            std::memset(mask, 0xFF, text.size() + 1);
            std::memcpy(g.raw_key.bytes, bytes, sizeof bytes);
            std::memcpy(g.raw_key.mask, mask, sizeof mask);
            g.raw_key.length = text.size() + 1;
            g.raw = true;
            return g;
        }
    };

    struct Frame {
        std::uint32_t node;
        std::uint32_t parent;
        std::uint32_t name;  // the frame's own name
        std::uint32_t key = 0;
        std::uint32_t next_index = 0;  // arrays: the next item's index; objects: the next member's place
        std::uint32_t children = 0;
        NameTag name_tag;
        JsonKind kind;
        bool pending;
        bool lines_root;
        // The key guesses of the frame's depth; their storage moves only when
        // this frame, the one open at that depth, adds a guess.
        const KeyGuess* guesses = nullptr;
        std::uint32_t guess_count = 0;
    };

    static ScalarTag tag_of(Held held) {
        switch (held) {
            case Held::Bool: return ScalarTag::Bool;
            case Held::SmallInt:
            case Held::Int: return ScalarTag::Int;
            case Held::Float:
            case Held::Decimal: return ScalarTag::Float;
            case Held::Text: return ScalarTag::Text;
            case Held::List: return ScalarTag::List;
            case Held::Null: break;
        }
        return ScalarTag::Null;
    }

    // Whether the next scalar becomes a node of the open container.
    bool plain_child() const { return !doc_.json2 && !frames_.empty(); }

    // A scalar node of the open container in the plain mode: `add_node` and
    // `store` in one, for the reader's hot path.
    [[gnu::always_inline]] void child_node(JsonKind kind, Held held, std::uint32_t payload) {
        Frame& top = frames_.back();
        NameTag tag;
        const std::uint32_t name = next_name(top, tag);
        const std::uint32_t id = checked32(doc_.arena.size());
        const std::uint32_t parent = top.node;
        const std::uint32_t up = id - parent;
        if (up > 0xFF && (doc_.far_parents.empty() || doc_.far_parents.back().parent != parent))
            doc_.far_parents.push_back(FarParentRun{id, parent});
        doc_.arena.push_back(
            JsonNode{name, payload, NodeForm::make(kind, held, tag), static_cast<std::uint8_t>(up <= 0xFF ? up : 0)});
        ++top.children;
    }

    std::uint32_t checked32(std::size_t n) {
        if (n >= kNoNode) too_large_ = true;
        return static_cast<std::uint32_t>(n);
    }

    [[gnu::always_inline]] std::uint32_t next_name(Frame& top, NameTag& tag) {
        if (top.kind == JsonKind::Object) {
            tag = NameTag::Key;
            return top.key;
        }
        tag = NameTag::Index;
        if (top.next_index == kNoNode) too_large_ = true;
        return top.next_index++;
    }

    // Nodes are added in document order, so a container's descendants follow
    // it; its payload, the id past them, is set when it ends.
    [[gnu::always_inline]] std::uint32_t add_node(std::uint32_t parent, NameTag tag, std::uint32_t name, JsonKind kind) {
        std::uint32_t id = checked32(doc_.arena.size());
        const std::uint32_t up = id - parent;
        const bool near = parent != kNoNode && up <= 0xFF;
        doc_.arena.push_back(
            JsonNode{name, 0, NodeForm::make(kind, Held::Null, tag), static_cast<std::uint8_t>(near ? up : 0)});
        if (!near && parent != kNoNode && (doc_.far_parents.empty() || doc_.far_parents.back().parent != parent))
            doc_.far_parents.push_back(FarParentRun{id, parent});
        if (doc_.json2) doc_.ranges.emplace_back();
        return id;
    }

    // A scalar node's value, in the node where it fits.
    void store(std::uint32_t id, JsonKind kind, NameTag tag, const JsonScalar& value) {
        Held held = Held::Null;
        std::uint64_t payload = 0;
        switch (value.tag) {
            case ScalarTag::Null:
            case ScalarTag::List: break;
            case ScalarTag::Bool:
                held = Held::Bool;
                payload = value.bits;
                break;
            case ScalarTag::Int: {
                const auto v = static_cast<std::int64_t>(value.bits);
                if (v >= INT32_MIN && v <= INT32_MAX) {
                    held = Held::SmallInt;
                    payload = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
                } else {
                    held = Held::Int;
                    payload = doc_.numbers.size();
                    doc_.numbers.push_back(value.bits);
                }
                break;
            }
            case ScalarTag::Float:
                held = Held::Float;
                payload = doc_.numbers.size();
                doc_.numbers.push_back(value.bits);
                break;
            case ScalarTag::Text:
                held = Held::Text;
                payload = value.bits - (value.len < kLongText ? 1 : kLongTextHead);
                break;
        }
        if (held != Held::SmallInt && payload >= kNoNode) too_large_ = true;
        JsonNode& node = doc_.arena[id];
        node.payload = static_cast<std::uint32_t>(payload);
        node.form = NodeForm::make(kind, held, tag);
    }

    // A pending array gets its node at its first object or array item, so
    // nodes stay numbered in document pre-order.
    [[gnu::always_inline]] void ensure_created() {
        Frame& f = frames_.back();
        if (!f.pending) [[likely]] return;
        f.node = add_node(f.parent, f.name_tag, f.name, JsonKind::Array);
        f.pending = false;
        ++frames_[frames_.size() - 2].children;
    }

    void push_frame(JsonKind kind, std::uint32_t node, bool pending, bool lines_root,
                    std::uint32_t parent, NameTag tag, std::uint32_t name) {
        if (scratch_members_.size() <= frames_.size()) {
            scratch_members_.emplace_back();
            scratch_items_.emplace_back();
            key_guesses_.emplace_back();
        }
        const std::vector<KeyGuess>& guesses = key_guesses_[frames_.size()];
        frames_.push_back(Frame{node, parent, name, 0, 0, 0, tag, kind, pending, lines_root, guesses.data(),
                                static_cast<std::uint32_t>(guesses.size())});
    }

    JsonScalar make_list(const std::vector<JsonItem>& its) {
        JsonScalar s{doc_.list_items.size(), checked32(its.size()), ScalarTag::List};
        for (const JsonItem& it : its) doc_.list_items.push_back(it.value);
        return s;
    }

    static constexpr unsigned kSharedBits = 10;
    static constexpr std::size_t kSharedSlots = std::size_t{1} << kSharedBits;
    struct SharedText {
        std::uint64_t bytes = 0;
        std::uint32_t head = 0;
        std::uint32_t length = kNoNode;  // none yet
    };

    JsonDocument doc_;
    std::vector<Frame> frames_;
    // The last short text seen in each slot, by its bytes; filled at the first.
    std::vector<SharedText> shared_;
    // One scratch list per open depth, reused across containers.
    std::vector<std::vector<JsonMember>> scratch_members_;
    std::vector<std::vector<JsonItem>> scratch_items_;
    std::vector<std::vector<KeyGuess>> key_guesses_;
    bool too_large_ = false;
};

}  // namespace tolvo::json
