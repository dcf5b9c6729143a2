#include "graph/memgraph/bolt/packstream.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>

namespace tolvo::bolt {

PackValue PackValue::of_bool(bool b) {
    PackValue v;
    v.kind = Kind::Bool;
    v.boolean = b;
    return v;
}

PackValue PackValue::of_int(std::int64_t n) {
    PackValue v;
    v.kind = Kind::Int;
    v.integer = n;
    return v;
}

PackValue PackValue::of_float(double d) {
    PackValue v;
    v.kind = Kind::Float;
    v.number = d;
    return v;
}

PackValue PackValue::of_text(std::string s) {
    PackValue v;
    v.kind = Kind::String;
    v.text = std::move(s);
    return v;
}

PackValue PackValue::list() {
    PackValue v;
    v.kind = Kind::List;
    return v;
}

PackValue PackValue::map() {
    PackValue v;
    v.kind = Kind::Map;
    return v;
}

PackValue PackValue::structure(std::uint8_t tag) {
    PackValue v;
    v.kind = Kind::Struct;
    v.tag = tag;
    return v;
}

const PackValue* map_entry(const PackValue& map, std::string_view key) {
    if (map.kind != PackValue::Kind::Map) return nullptr;
    for (const auto& [name, value] : map.entries)
        if (name == key) return &value;
    return nullptr;
}

namespace {

void put_big_endian(std::uint64_t bits, int bytes, std::string& out) {
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<char>((bits >> shift) & 0xFF));
}

// A size marker: the tiny form below 16 where the kind has one, else the
// 8-, 16- or 32-bit form after `wide`.
void put_size(std::size_t size, std::uint8_t tiny, std::uint8_t wide, std::string& out) {
    if (tiny != 0 && size < 16) {
        out.push_back(static_cast<char>(tiny | size));
    } else if (size <= 0xFF) {
        out.push_back(static_cast<char>(wide));
        put_big_endian(size, 1, out);
    } else if (size <= 0xFFFF) {
        out.push_back(static_cast<char>(wide + 1));
        put_big_endian(size, 2, out);
    } else {
        out.push_back(static_cast<char>(wide + 2));
        put_big_endian(size, 4, out);
    }
}

void put_int(std::int64_t n, std::string& out) {
    const auto bits = static_cast<std::uint64_t>(n);
    if (n >= -16 && n <= 127) {
        out.push_back(static_cast<char>(n));
    } else if (n >= std::numeric_limits<std::int8_t>::min() && n <= std::numeric_limits<std::int8_t>::max()) {
        out.push_back(static_cast<char>(0xC8));
        put_big_endian(bits, 1, out);
    } else if (n >= std::numeric_limits<std::int16_t>::min() && n <= std::numeric_limits<std::int16_t>::max()) {
        out.push_back(static_cast<char>(0xC9));
        put_big_endian(bits, 2, out);
    } else if (n >= std::numeric_limits<std::int32_t>::min() && n <= std::numeric_limits<std::int32_t>::max()) {
        out.push_back(static_cast<char>(0xCA));
        put_big_endian(bits, 4, out);
    } else {
        out.push_back(static_cast<char>(0xCB));
        put_big_endian(bits, 8, out);
    }
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    std::expected<PackValue, std::string> value(int depth) {
        const std::size_t at = pos_;
        std::expected<std::uint64_t, std::string> marker_byte = take(1);
        if (!marker_byte) return std::unexpected(std::move(marker_byte.error()));
        const auto marker = static_cast<std::uint8_t>(*marker_byte);
        const std::uint8_t high = marker & 0xF0;
        if (marker <= 0x7F || marker >= 0xF0) return PackValue::of_int(static_cast<std::int8_t>(marker));
        if (high == 0x80) return text(marker & 0x0F);
        if (high == 0x90) return list(marker & 0x0F, depth, at);
        if (high == 0xA0) return map(marker & 0x0F, depth, at);
        if (high == 0xB0) return structure(marker & 0x0F, depth, at);
        switch (marker) {
            case 0xC0: return PackValue();
            case 0xC1: {
                std::expected<std::uint64_t, std::string> bits = take(8);
                if (!bits) return std::unexpected(std::move(bits.error()));
                return PackValue::of_float(std::bit_cast<double>(*bits));
            }
            case 0xC2: return PackValue::of_bool(false);
            case 0xC3: return PackValue::of_bool(true);
            case 0xC8: return signed_int(1);
            case 0xC9: return signed_int(2);
            case 0xCA: return signed_int(4);
            case 0xCB: return signed_int(8);
            case 0xCC: case 0xCD: case 0xCE: case 0xD0: case 0xD1: case 0xD2: {
                const bool bytes = marker <= 0xCE;
                std::expected<std::uint64_t, std::string> size = take(1 << ((marker & 0x0F) - (bytes ? 0x0C : 0)));
                if (!size) return std::unexpected(std::move(size.error()));
                std::expected<PackValue, std::string> out = text(*size);
                if (out && bytes) out->kind = PackValue::Kind::Bytes;
                return out;
            }
            case 0xD4: case 0xD5: case 0xD6: case 0xD8: case 0xD9: case 0xDA: {
                std::expected<std::uint64_t, std::string> size = take(1 << (marker & 0x03));
                if (!size) return std::unexpected(std::move(size.error()));
                return marker <= 0xD6 ? list(*size, depth, at) : map(*size, depth, at);
            }
            default: return std::unexpected(failure("an unknown marker 0x" + hex(marker), at));
        }
    }

    bool at_end() const { return pos_ == bytes_.size(); }
    std::size_t pos() const { return pos_; }

    static std::string failure(std::string_view what, std::size_t at) {
        return std::string(what) + " at byte " + std::to_string(at);
    }

private:
    static std::string hex(std::uint8_t byte) {
        constexpr char kDigits[] = "0123456789ABCDEF";
        return {kDigits[byte >> 4], kDigits[byte & 0x0F]};
    }

    std::expected<std::uint64_t, std::string> take(std::size_t count) {
        if (bytes_.size() - pos_ < count) return std::unexpected(failure("the value ends early", bytes_.size()));
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < count; ++i) bits = bits << 8 | static_cast<std::uint8_t>(bytes_[pos_ + i]);
        pos_ += count;
        return bits;
    }

    std::expected<PackValue, std::string> signed_int(int count) {
        std::expected<std::uint64_t, std::string> bits = take(static_cast<std::size_t>(count));
        if (!bits) return std::unexpected(std::move(bits.error()));
        // Sign-extend from the width that was sent.
        const int unused = 64 - count * 8;
        const auto value = static_cast<std::int64_t>(*bits << unused) >> unused;
        return PackValue::of_int(value);
    }

    std::expected<PackValue, std::string> text(std::uint64_t size) {
        if (bytes_.size() - pos_ < size) return std::unexpected(failure("the value ends early", bytes_.size()));
        PackValue out = PackValue::of_text(std::string(bytes_.substr(pos_, size)));
        pos_ += size;
        return out;
    }

    // Every element takes at least one byte, so no count can reserve more than what is left.
    std::size_t room(std::uint64_t count) const { return std::min<std::uint64_t>(count, bytes_.size() - pos_); }

    std::expected<PackValue, std::string> list(std::uint64_t count, int depth, std::size_t at) {
        if (depth >= kPackNesting) return std::unexpected(failure("values nest too deep", at));
        PackValue out = PackValue::list();
        out.items.reserve(room(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            std::expected<PackValue, std::string> item = value(depth + 1);
            if (!item) return item;
            out.items.push_back(std::move(*item));
        }
        return out;
    }

    std::expected<PackValue, std::string> map(std::uint64_t count, int depth, std::size_t at) {
        if (depth >= kPackNesting) return std::unexpected(failure("values nest too deep", at));
        PackValue out = PackValue::map();
        out.entries.reserve(room(count));
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t key_at = pos_;
            std::expected<PackValue, std::string> key = value(depth + 1);
            if (!key) return key;
            if (key->kind != PackValue::Kind::String) return std::unexpected(failure("a map key that is no text", key_at));
            std::expected<PackValue, std::string> item = value(depth + 1);
            if (!item) return item;
            out.entries.emplace_back(std::move(key->text), std::move(*item));
        }
        return out;
    }

    std::expected<PackValue, std::string> structure(std::uint64_t count, int depth, std::size_t at) {
        if (depth >= kPackNesting) return std::unexpected(failure("values nest too deep", at));
        std::expected<std::uint64_t, std::string> tag = take(1);
        if (!tag) return std::unexpected(std::move(tag.error()));
        PackValue out = PackValue::structure(static_cast<std::uint8_t>(*tag));
        out.items.reserve(count);
        for (std::uint64_t i = 0; i < count; ++i) {
            std::expected<PackValue, std::string> item = value(depth + 1);
            if (!item) return item;
            out.items.push_back(std::move(*item));
        }
        return out;
    }

    std::string_view bytes_;
    std::size_t pos_ = 0;
};

void quote(std::string_view text, std::string& out) {
    constexpr char kDigits[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    out += '"';
}

void append_debug(const PackValue& value, std::string& out) {
    using Kind = PackValue::Kind;
    switch (value.kind) {
        case Kind::Null: out += "null"; return;
        case Kind::Bool: out += value.boolean ? "true" : "false"; return;
        case Kind::Int: out += std::to_string(value.integer); return;
        case Kind::Float: {
            char buffer[32];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, value.number).ptr;
            out.append(buffer, end);
            return;
        }
        case Kind::Bytes: out += "bytes(" + std::to_string(value.text.size()) + ")"; return;
        case Kind::String: quote(value.text, out); return;
        case Kind::List:
        case Kind::Struct: {
            if (value.kind == Kind::Struct) {
                char tag[8];
                const auto end = std::to_chars(tag, tag + sizeof tag, value.tag, 16).ptr;
                out += "Struct(0x" + std::string(tag, end) + ") ";
            }
            out += '[';
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) out += ", ";
                append_debug(value.items[i], out);
            }
            out += ']';
            return;
        }
        case Kind::Map:
            out += '{';
            for (std::size_t i = 0; i < value.entries.size(); ++i) {
                if (i > 0) out += ", ";
                quote(value.entries[i].first, out);
                out += ": ";
                append_debug(value.entries[i].second, out);
            }
            out += '}';
            return;
    }
}

}  // namespace

void pack(const PackValue& value, std::string& out) {
    using Kind = PackValue::Kind;
    switch (value.kind) {
        case Kind::Null: out.push_back(static_cast<char>(0xC0)); return;
        case Kind::Bool: out.push_back(static_cast<char>(value.boolean ? 0xC3 : 0xC2)); return;
        case Kind::Int: put_int(value.integer, out); return;
        case Kind::Float:
            out.push_back(static_cast<char>(0xC1));
            put_big_endian(std::bit_cast<std::uint64_t>(value.number), 8, out);
            return;
        case Kind::Bytes:
            put_size(value.text.size(), 0, 0xCC, out);
            out += value.text;
            return;
        case Kind::String:
            put_size(value.text.size(), 0x80, 0xD0, out);
            out += value.text;
            return;
        case Kind::List:
            put_size(value.items.size(), 0x90, 0xD4, out);
            for (const PackValue& item : value.items) pack(item, out);
            return;
        case Kind::Map:
            put_size(value.entries.size(), 0xA0, 0xD8, out);
            for (const auto& [key, item] : value.entries) {
                put_size(key.size(), 0x80, 0xD0, out);
                out += key;
                pack(item, out);
            }
            return;
        case Kind::Struct:
            // A structure holds at most 15 fields; the size lives in the marker.
            out.push_back(static_cast<char>(0xB0 | (value.items.size() & 0x0F)));
            out.push_back(static_cast<char>(value.tag));
            for (const PackValue& item : value.items) pack(item, out);
            return;
    }
}

std::expected<PackValue, std::string> unpack(std::string_view bytes) {
    Reader reader(bytes);
    std::expected<PackValue, std::string> value = reader.value(0);
    if (value && !reader.at_end()) return std::unexpected(Reader::failure("bytes after the value", reader.pos()));
    return value;
}

std::string debug_text(const PackValue& value) {
    std::string out;
    append_debug(value, out);
    return out;
}

}  // namespace tolvo::bolt
