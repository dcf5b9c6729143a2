// The RESP reply reader over arbitrary bytes, handed over in pieces whose
// size the first byte picks: every reply that reads must write back to bytes
// that read to the same reply, and the readers of its contents (texts,
// pairs, stream entries, graph entities) must take whatever it holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "graph/falkordb/entity.h"
#include "net/resp/reply.h"
#include "stores/redis/tree.h"

namespace {

using tolvo::resp::RespValue;

void write(const RespValue& v, std::string& out) {
    switch (v.kind) {
        case RespValue::Kind::Status: out += "+" + v.text + "\r\n"; return;
        case RespValue::Kind::Error: out += "-" + v.text + "\r\n"; return;
        case RespValue::Kind::Integer: out += ":" + std::to_string(v.integer) + "\r\n"; return;
        case RespValue::Kind::Bulk: out += "$" + std::to_string(v.text.size()) + "\r\n" + v.text + "\r\n"; return;
        case RespValue::Kind::Nil: out += "$-1\r\n"; return;
        case RespValue::Kind::Array:
            out += "*" + std::to_string(v.items.size()) + "\r\n";
            for (const RespValue& item : v.items) write(item, out);
            return;
    }
}

bool same(const RespValue& a, const RespValue& b) {
    if (a.kind != b.kind || a.integer != b.integer || a.text != b.text || a.items.size() != b.items.size()) return false;
    for (std::size_t i = 0; i < a.items.size(); ++i)
        if (!same(a.items[i], b.items[i])) return false;
    return true;
}

void read_contents(const RespValue& v) {
    (void)tolvo::resp::reply_text(v);
    (void)tolvo::resp::reply_text_pairs(v);
    (void)tolvo::resp::first_error(v);
    (void)tolvo::redis::parse_stream_entry(v);
    (void)tolvo::falkordb::falkor_entity(v);
    (void)tolvo::falkordb::falkor_reply_value(v);
    for (const RespValue& item : v.items) read_contents(item);
}

tolvo::resp::ReplyReader::Fill pieces(std::string_view bytes, std::size_t step) {
    return [bytes, step](std::string& buffer) mutable -> std::expected<void, std::string> {
        if (bytes.empty()) return std::unexpected("ended");
        const std::size_t n = std::min(step, bytes.size());
        buffer.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        return {};
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t step = 1 + data[0] % 16;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    tolvo::resp::ReplyReader reader(pieces(bytes, step));
    for (;;) {
        const auto reply = reader.read();
        if (!reply) return 0;
        read_contents(*reply);
        std::string again;
        write(*reply, again);
        tolvo::resp::ReplyReader check(pieces(again, again.size()));
        const auto reread = check.read();
        if (!reread || !same(*reply, *reread) || check.pending() != 0) std::abort();
    }
}
