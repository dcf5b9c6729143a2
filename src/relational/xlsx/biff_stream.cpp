#include "relational/xlsx/biff_stream.h"

#include <bit>
#include <cstring>

#include "formats/cfb/little_endian.h"
#include "formats/cfb/utf16.h"

namespace tolvo::biff {

bool RecordReader::next(Record& out) {
    out.parts.clear();
    if (at_ >= stream_.size()) return false;
    auto body = [&](std::size_t header, std::string_view& data) {
        const std::size_t length = cfb::le_u16(stream_, header + 2);
        if (!cfb::fits(stream_, header, 4) || !cfb::fits(stream_, header + 4, length)) return false;
        data = stream_.substr(header + 4, length);
        return true;
    };
    std::string_view data;
    if (!body(at_, data)) {
        cut_ = true;
        at_ = stream_.size();
        return false;
    }
    out.type = static_cast<std::uint16_t>(cfb::le_u16(stream_, at_));
    out.offset = at_;
    out.parts.push_back(data);
    at_ += 4 + data.size();
    while (cfb::fits(stream_, at_, 4) && cfb::le_u16(stream_, at_) == kContinue) {
        if (!body(at_, data)) {
            cut_ = true;
            at_ = stream_.size();
            return false;
        }
        out.parts.push_back(data);
        at_ += 4 + data.size();
    }
    return true;
}

void Cursor::settle() {
    while (part_ < count_ && at_ >= parts_[part_].size()) ++part_, at_ = 0;
}

bool Cursor::bytes(std::size_t n, char* out) {
    while (n > 0) {
        settle();
        if (part_ >= count_) return false;
        const std::size_t take = std::min(n, parts_[part_].size() - at_);
        if (out != nullptr) {
            std::memcpy(out, parts_[part_].data() + at_, take);
            out += take;
        }
        at_ += take;
        n -= take;
    }
    return true;
}

bool Cursor::skip(std::uint64_t n) {
    while (n > 0) {
        settle();
        if (part_ >= count_) return false;
        const std::uint64_t take = std::min<std::uint64_t>(n, parts_[part_].size() - at_);
        at_ += static_cast<std::size_t>(take);
        n -= take;
    }
    return true;
}

std::optional<std::uint32_t> Cursor::u8() {
    unsigned char b[1];
    if (!bytes(1, reinterpret_cast<char*>(b))) return std::nullopt;
    return b[0];
}

std::optional<std::uint32_t> Cursor::u16() {
    char b[2];
    if (!bytes(2, b)) return std::nullopt;
    return cfb::le_u16(std::string_view(b, 2), 0);
}

std::optional<std::uint32_t> Cursor::u32() {
    char b[4];
    if (!bytes(4, b)) return std::nullopt;
    return cfb::le_u32(std::string_view(b, 4), 0);
}

std::optional<double> Cursor::f64() {
    char b[8];
    if (!bytes(8, b)) return std::nullopt;
    return std::bit_cast<double>(cfb::le_u64(std::string_view(b, 8), 0));
}

bool Cursor::characters(std::uint32_t count, bool wide, std::string& utf16le) {
    while (count > 0) {
        if (part_ < count_ && at_ >= parts_[part_].size()) {
            // The characters go on in the next part, behind their flag byte.
            ++part_, at_ = 0;
            if (part_ >= count_ || parts_[part_].empty()) return false;
            wide = (static_cast<unsigned char>(parts_[part_][0]) & 1) != 0;
            at_ = 1;
            continue;
        }
        if (part_ >= count_) return false;
        const std::string_view part = parts_[part_];
        const std::size_t width = wide ? 2 : 1;
        std::size_t room = (part.size() - at_) / width;
        if (room == 0) {
            // Half a wide character before the end of a part is damage:
            // the part's last byte is passed over.
            at_ = part.size();
            continue;
        }
        if (room > count) room = count;
        if (wide) {
            utf16le.append(part.data() + at_, 2 * room);
        } else {
            for (std::size_t i = 0; i < room; ++i) {
                utf16le.push_back(part[at_ + i]);
                utf16le.push_back('\0');
            }
        }
        at_ += width * room;
        count -= static_cast<std::uint32_t>(room);
    }
    return true;
}

std::optional<std::string> unicode_string(Cursor& cursor, CountWidth width, bool extended) {
    const std::optional<std::uint32_t> count = width == CountWidth::Byte ? cursor.u8() : cursor.u16();
    const std::optional<std::uint32_t> flags = cursor.u8();
    if (!count || !flags) return std::nullopt;
    std::uint32_t runs = 0, extra = 0;
    if (extended && (*flags & 0x08) != 0) {
        const std::optional<std::uint32_t> n = cursor.u16();
        if (!n) return std::nullopt;
        runs = *n;
    }
    if (extended && (*flags & 0x04) != 0) {
        const std::optional<std::uint32_t> n = cursor.u32();
        if (!n) return std::nullopt;
        extra = *n;
    }
    std::string units;
    if (!cursor.characters(*count, (*flags & 0x01) != 0, units)) return std::nullopt;
    if (!cursor.skip(std::uint64_t{runs} * 4 + extra)) return std::nullopt;
    return cfb::utf16le_text(units);
}

std::optional<std::string> byte_string(Cursor& cursor, CountWidth width) {
    const std::optional<std::uint32_t> count = width == CountWidth::Byte ? cursor.u8() : cursor.u16();
    if (!count) return std::nullopt;
    std::string out(*count, '\0');
    if (!cursor.bytes(*count, out.data())) return std::nullopt;
    return out;
}

double rk_number(std::uint32_t rk) {
    double x = 0;
    if ((rk & 0x02) != 0) {
        // the upper 30 bits, a signed integer
        x = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        x = std::bit_cast<double>(std::uint64_t{rk & 0xFFFFFFFCU} << 32);
    }
    return (rk & 0x01) != 0 ? x / 100 : x;
}

}  // namespace tolvo::biff
