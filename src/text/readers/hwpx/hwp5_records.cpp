// The record layer of HWP 5 streams: raw deflate undone in chunks under a
// bound, then the stream cut into tagged, levelled records.
#include <zlib.h>

#include "formats/cfb/little_endian.h"
#include "text/readers/hwpx/hwp5.h"

namespace tolvo::hwp {

std::expected<std::string, HwpxError> inflate_hwp5_stream(std::string_view bytes, bool compressed, std::uint64_t bound) {
    if (!compressed) return std::string(bytes);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::string(bytes);
    std::string out;
    char chunk[1 << 16];
    std::size_t offset = 0;
    bool failed = false;
    while (true) {
        if (z.avail_in == 0 && offset < bytes.size()) {
            const std::size_t take = std::min<std::size_t>(bytes.size() - offset, 1U << 30);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + offset));
            z.avail_in = static_cast<uInt>(take);
            offset += take;
        }
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int status = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = sizeof chunk - z.avail_out;
        if (produced > bound - out.size()) {
            inflateEnd(&z);
            return std::unexpected(HwpxError{HwpxError::Kind::Hwp5, {},
                                             "a stream inflates past " + std::to_string(bound) + " bytes"});
        }
        out.append(chunk, produced);
        if (status == Z_STREAM_END) break;
        // A data error, or input that ends before the last block.
        if (status != Z_OK || (produced == 0 && z.avail_in == 0 && offset == bytes.size())) {
            failed = true;
            break;
        }
    }
    inflateEnd(&z);
    if (failed && out.empty()) return std::string(bytes);
    return out;
}

std::vector<Hwp5Record> read_hwp5_records(std::string_view content) {
    std::vector<Hwp5Record> records;
    std::uint64_t p = 0;
    while (content.size() - p >= 4) {
        const std::uint32_t header = cfb::le_u32(content, p);
        std::uint64_t size = header >> 20;
        std::uint64_t data = p + 4;
        if (size == 0xFFF) {
            if (content.size() - data < 4) break;
            size = cfb::le_u32(content, data);
            data += 4;
        }
        const std::string_view body = cfb::cut(content, data, size);
        records.push_back(Hwp5Record{static_cast<std::uint16_t>(header & 0x3FF),
                                     static_cast<std::uint16_t>((header >> 10) & 0x3FF), body});
        p = data + body.size();
        if (header == 0) break;
    }
    return records;
}

}  // namespace tolvo::hwp
