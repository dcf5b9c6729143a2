#include "stores/redis/adapter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "core/target/display_target.h"
#include "core/interrupt/wait.h"
#include "net/http/agent.h"
#include "net/http/paging.h"
#include "net/resp/address.h"

namespace tolvo::redis {

namespace {

constexpr std::string_view kPlain = "redis://";
constexpr std::string_view kTls = "rediss://";

RedisError failure(std::string text) { return {RedisError::Kind::Redis, std::move(text)}; }

std::optional<std::uint64_t> read_cursor(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

// The hashes of the names a listing has seen, 32 bits each in one flat table (linear probing, at
// most three quarters full): millions of names cost a few allocations and under 11 bytes each.
// Two names of one hash only make a page look emptier.
class SeenHashes {
public:
    // Whether any of the names' hashes was not seen before; all are seen after. The slots are
    // fetched ahead for the whole page, which the table, far larger than a cache, would
    // otherwise make wait once a name.
    template <class Names>
    bool insert(const Names& names) {
        while ((count_ + names.size()) * 4 > slots_.size() * 3) grow();
        hashes_.clear();
        const std::size_t mask = slots_.size() - 1;
        for (const auto& name : names) {
            const std::uint64_t wide = std::hash<std::string_view>()(name.name);
            std::uint32_t hash = static_cast<std::uint32_t>(wide ^ (wide >> 32));
            if (hash == 0) hash = 1;  // 0 marks a free slot
            __builtin_prefetch(&slots_[hash & mask]);
            hashes_.push_back(hash);
        }
        bool fresh = false;
        for (const std::uint32_t hash : hashes_) fresh = place(hash) || fresh;
        return fresh;
    }

private:
    bool place(std::uint32_t hash) {
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
            if (slots_[at] == hash) return false;
            if (slots_[at] == 0) {
                slots_[at] = hash;
                ++count_;
                return true;
            }
        }
    }

    void grow() {
        std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
        count_ = 0;
        for (const std::uint32_t hash : old)
            if (hash != 0) place(hash);
    }

    std::vector<std::uint32_t> slots_;
    std::size_t count_ = 0;
    std::vector<std::uint32_t> hashes_;  // the page's, while it is placed
};

// The key names of a listing, copied into blocks of bytes that never move, so that each name is a
// view into them: millions of names cost a few allocations.
class KeyNames {
public:
    std::string_view add(std::string_view name) {
        return add(name.size(), [name](char* out) {
            if (!name.empty()) std::memcpy(out, name.data(), name.size());
        });
    }

    // A name of `size` bytes that `write` puts where it is given.
    template <class Write>
    std::string_view add(std::size_t size, const Write& write) {
        if (room_ < size) {
            room_ = std::max(kBlock, size);
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(room_));
            end_ = blocks_.back().get();
        }
        write(end_);
        names_.emplace_back(end_, size);
        end_ += size;
        room_ -= size;
        return names_.back();
    }

    void reserve(std::size_t count) { names_.reserve(count); }
    std::vector<std::string_view>& names() { return names_; }
    // The blocks the names stand in, which go on holding them wherever they are moved.
    std::vector<std::unique_ptr<char[]>> release_bytes() { return std::move(blocks_); }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* end_ = nullptr;
    std::size_t room_ = 0;
    std::vector<std::string_view> names_;
};

// Key names by their segments: a ':' sorts before every other byte, so that the keys below one
// segment stand together, and the segments of one parent in byte order. A name's byte at `depth`
// ranks as: the end of the name first, then ':', then every other byte in byte order.
int rank_at(std::string_view name, std::size_t depth) {
    if (depth >= name.size()) return 0;
    const auto b = static_cast<unsigned char>(name[depth]);
    return b == ':' ? 1 : b < ':' ? b + 2 : b + 1;
}

// Whether `a` goes before `b`, both alike in their first `depth` bytes.
bool segment_less(std::string_view a, std::string_view b, std::size_t depth) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = depth; i < common; ++i)
        if (a[i] != b[i]) return rank_at(a, i) < rank_at(b, i);
    return a.size() < b.size();
}

// A name with its first 16 bytes as two numbers that compare as the bytes do in the order of
// segments: ':' made 0, each byte below it one more, and 0 after the name's end, which only ties
// with a ':' there; ties go on to the name itself.
struct SortedName {
    std::uint64_t head = 0;
    std::uint64_t next = 0;
    std::string_view name;

    explicit SortedName(std::string_view of) : name(of) {
        unsigned char bytes[16] = {};
        for (std::size_t i = 0; i < std::min<std::size_t>(16, of.size()); ++i) {
            const auto b = static_cast<unsigned char>(of[i]);
            bytes[i] = static_cast<unsigned char>(b == ':' ? 0 : b < ':' ? b + 1 : b);
        }
        for (std::size_t i = 0; i < 8; ++i) {
            head = head << 8 | bytes[i];
            next = next << 8 | bytes[i + 8];
        }
    }

    // The same name: a name of up to 16 bytes is its numbers and its length.
    bool same(const SortedName& other) const {
        return head == other.head && next == other.next && name.size() == other.name.size() &&
               (name.size() <= 16 || name == other.name);
    }

    // The bytes of the name into `out`, from the numbers where they hold the whole name, so that
    // the names, scattered in the order they came, are read only when longer.
    void copy_to(char* out) const {
        if (name.size() > 16) {
            std::memcpy(out, name.data(), name.size());
            return;
        }
        for (std::size_t i = 0; i < name.size(); ++i) {
            const auto b = static_cast<unsigned char>((i < 8 ? head : next) >> (8 * (7 - i % 8)));
            out[i] = static_cast<char>(b == 0 ? ':' : b <= ':' ? b - 1 : b);
        }
    }

    friend bool operator<(const SortedName& a, const SortedName& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.next != b.next) return a.next < b.next;
        // Alike in 16 bytes: within them, one name went on with ':' where the other ended.
        if (a.name.size() <= 16 || b.name.size() <= 16) return a.name.size() < b.name.size();
        return segment_less(a.name, b.name, 16);
    }
};

// The byte `depth` (below 16) of the numbers of a name.
unsigned byte_at(const SortedName& name, unsigned depth) {
    const std::uint64_t half = depth < 8 ? name.head : name.next;
    return static_cast<unsigned>(half >> (8 * (7 - depth % 8))) & 0xff;
}

// Sorts names alike in their first `depth` bytes: dealt by the next byte into 256 bins through
// `spare`, as long as the range is large, and each bin then on by the byte after, so that each
// byte of the numbers is read a few times a name, not once a comparison; small ranges, and names
// alike in all 16 bytes, go to the comparison sort.
void radix_sort(SortedName* first, SortedName* last, unsigned depth, SortedName* spare) {
    const auto size = static_cast<std::size_t>(last - first);
    if (size < 64 || depth == 16) {
        std::sort(first, last);
        return;
    }
    std::array<std::size_t, 256> count{};
    for (const SortedName* at = first; at != last; ++at) ++count[byte_at(*at, depth)];
    if (count[byte_at(*first, depth)] == size) {
        radix_sort(first, last, depth + 1, spare);
        return;
    }
    std::array<std::size_t, 256> start{};
    for (std::size_t b = 1; b < 256; ++b) start[b] = start[b - 1] + count[b - 1];
    std::array<std::size_t, 256> fill = start;
    for (const SortedName* at = first; at != last; ++at) spare[fill[byte_at(*at, depth)]++] = *at;
    std::copy(spare, spare + size, first);
    for (std::size_t b = 0; b < 256; ++b)
        if (count[b] > 1) radix_sort(first + start[b], first + start[b] + count[b], depth + 1, spare + start[b]);
}

// The names of a listing sorted as they come: each page sorted while the server gathers the next,
// and merged with the runs before it as a binary counter merges, a run with the one before it as
// long as that one is no longer; so that what is left once the last page came is a few merges, and
// every name is moved a few times a doubling of the names, mostly while the listing waits.
class SortedRuns {
public:
    std::vector<SortedName>& names() { return names_; }

    // The names from `first` on, those of the page just taken in, as a run.
    void add_page(std::size_t first) {
        if (first == names_.size()) return;
        const std::size_t size = names_.size() - first;
        if (spare_.size() < size) spare_.resize(size, SortedName(std::string_view()));
        radix_sort(names_.data() + first, names_.data() + names_.size(), 0, spare_.data());
        starts_.push_back(first);
        while (starts_.size() >= 2 && run_size(starts_.size() - 2) <= run_size(starts_.size() - 1)) merge_last();
    }

    // Every name in one run.
    std::vector<SortedName> finish() {
        while (starts_.size() >= 2) merge_last();
        spare_ = {};
        return std::move(names_);
    }

private:
    std::size_t run_size(std::size_t run) const {
        return (run + 1 < starts_.size() ? starts_[run + 1] : names_.size()) - starts_[run];
    }

    void merge_last() {
        const std::size_t middle = starts_.back();
        starts_.pop_back();
        const std::size_t first = starts_.back();
        // Only the left run is copied out: merged back in place, the output never overtakes the
        // right run's next unread name.
        const std::size_t left = middle - first;
        if (spare_.size() < left) spare_.resize(left, SortedName(std::string_view()));
        SortedName* const base = names_.data();
        std::copy(base + first, base + middle, spare_.data());
        std::merge(spare_.data(), spare_.data() + left, base + middle, base + names_.size(), base + first);
    }

    std::vector<SortedName> names_;
    std::vector<std::size_t> starts_;  // where each run begins, in order
    std::vector<SortedName> spare_;
};

// The COUNT a listing asks for: each page is a round trip, which on a busy machine waits for the
// server and then for this process to be scheduled, while a page of many keys holds the server up
// for the time it takes to gather them (some 10 ms for this many).
constexpr std::string_view kCount = "16000";

// Every key name the server lists, page by page from cursor 0 until it answers 0. A server
// that never answers 0 is stopped: by the bytes of the names it sent, by the whole listing's
// deadline, and (without a pattern, which makes pages without a match the rule) by a run of
// pages that bring no key not seen before. The next page is asked for as soon as a page's cursor
// is read, and the names of that page are taken in while the server looks for those of the next.
std::expected<void, std::string> scan_keys(resp::RespConnection& connection, const std::optional<std::string>& pattern,
                                           KeyNames& keys, SortedRuns& runs) {
    std::vector<SortedName>& order = runs.names();
    // The names seen, for the run of pages without a new one.
    SeenHashes seen;
    std::uint64_t received = 0;
    http::EmptyPageGuard guard;
    const std::uint64_t seconds = http::request_deadline_seconds(http::http_timeout_from_environment());
    const WaitClock::time_point deadline = wait_deadline(seconds);
    const auto ask = [&connection, &pattern](std::string_view cursor) {
        std::vector<std::string_view> arguments{"SCAN", cursor, "COUNT", kCount};
        if (pattern) {
            arguments.push_back("MATCH");
            arguments.push_back(*pattern);
        }
        connection.send(arguments);
    };
    ask("0");
    for (std::uint64_t pages = 1;; ++pages) {
        std::expected<resp::RespConnection::PageStart, resp::RespFailure> start = connection.receive_page_start();
        if (!start) return std::unexpected("SCAN: " + start.error().message);
        if (start->whole) {
            // No page: what the reply holds instead.
            const resp::RespValue& reply = *start->whole;
            if (reply.kind == resp::RespValue::Kind::Array && reply.items.size() == 2) {
                std::expected<std::string, std::string> next = resp::reply_text(reply.items[0]);
                if (!next || !read_cursor(*next)) return std::unexpected("SCAN: the reply's cursor is no number");
                if (reply.items[1].kind != resp::RespValue::Kind::Array)
                    return std::unexpected("SCAN: " + resp::reply_texts(reply.items[1]).error());
            }
            return std::unexpected("SCAN: the reply is not a cursor and a list of keys");
        }
        const std::optional<std::uint64_t> number = read_cursor(start->cursor);
        // A listing stopped below leaves this page's answer unread, with the connection, which
        // goes with the failed open.
        const bool next_asked = number && *number != 0;
        if (next_asked) ask(start->cursor);
        // What the names held that is no key name: the first error the server sent among them
        // wins, as it does in a reply read whole, and else the first name that does not read.
        std::optional<resp::RespFailure> refused;
        std::optional<std::string> unread;
        const std::size_t first = order.size();
        // A name, as a reply read whole takes it: a bulk string or a status string that reads as
        // UTF-8.
        const auto take = [&](const std::expected<std::string_view, std::string>& name) {
            if (unread || refused || !number) return;
            if (!name) {
                unread = name.error();
                return;
            }
            // As a bulk name comes: "$", its length, CR LF, the name, CR LF.
            received += name->size() + std::to_string(name->size()).size() + 5;
            order.emplace_back(keys.add(*name));
        };
        std::expected<void, resp::RespFailure> taken = connection.receive_page_texts(
            start->count, next_asked, [&](std::string_view name) { take(resp::utf8_text(name)); },
            [&](resp::RespValue other) {
                if (refused) return;
                if (const resp::RespValue* error = resp::first_error(other)) {
                    refused = resp::RespFailure{true, connection.server_message(error->text)};
                    return;
                }
                take(resp::reply_text_view(other));
            });
        if (!taken) return std::unexpected("SCAN: " + taken.error().message);
        if (refused) return std::unexpected("SCAN: " + refused->message);
        if (!number) return std::unexpected("SCAN: the reply's cursor is no number");
        if (unread) return std::unexpected("SCAN: " + *unread);
        const bool brought_new = !pattern && seen.insert(std::span(order).subspan(first));
        runs.add_page(first);
        if (*number == 0) return {};
        if (received > http::kResponseBodyLimit)
            return std::unexpected("SCAN: the key names received exceed " + std::to_string(http::kResponseBodyLimit) +
                                   " bytes after " + std::to_string(pages) + " pages, and the listing goes on");
        // With a pattern the server filters each page after reading it, so
        // pages without a match are the rule there, not a sign of a loop.
        if (!pattern && !guard.next(brought_new))
            return std::unexpected("SCAN: " + std::to_string(http::kEmptyPageLimit) +
                                   " pages in a row brought no new key, only another cursor");
        if (WaitClock::now() >= deadline)
            return std::unexpected("SCAN: no whole listing within " + std::to_string(seconds) + " s (" +
                                   std::to_string(pages) + " pages)");
    }
}

// The names sorted by their segments, once each, their bytes laid out anew in that order, so
// that what reads them in order next reads memory in order.
KeyNames sort_by_segments(SortedRuns& runs) {
    const std::vector<SortedName> order = runs.finish();
    KeyNames sorted;
    sorted.reserve(order.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        if (i == 0 || !order[i].same(order[i - 1]))
            sorted.add(order[i].name.size(), [&order, i](char* out) { order[i].copy_to(out); });
    return sorted;
}

}  // namespace

std::string RedisError::display() const {
    if (kind == Kind::Target) return "redis target: " + text + " (expected redis://[USER:PASS@]HOST[:PORT][/DB])";
    return "redis: " + text;
}

RedisAdapter::RedisAdapter(resp::RespConnection connection) : connection_(std::move(connection)) {}

std::expected<RedisAdapter, RedisError> RedisAdapter::open(std::string_view target) {
    if (!target.starts_with(kPlain) && !target.starts_with(kTls))
        return std::unexpected(RedisError{RedisError::Kind::Target, display_target(target)});
    std::string_view url = target;
    std::optional<std::string> pattern;
    if (const std::size_t q = target.find('?'); q != std::string_view::npos) {
        url = target.substr(0, q);
        std::string_view options = target.substr(q + 1);
        for (;;) {
            const std::size_t amp = options.find('&');
            const std::string_view piece = options.substr(0, amp);
            if (piece.starts_with("scan=")) {
                pattern = std::string(piece.substr(5));
                break;
            }
            if (amp == std::string_view::npos) break;
            options.remove_prefix(amp + 1);
        }
    }
    std::expected<resp::RespAddress, std::string> address = resp::read_resp_address(url, kTls);
    if (!address) return std::unexpected(failure(std::move(address.error())));
    std::expected<resp::RespConnection, std::string> connection = resp::RespConnection::open(std::move(*address));
    if (!connection) return std::unexpected(failure(std::move(connection.error())));
    KeyNames sorted;
    {
        KeyNames keys;
        SortedRuns runs;
        if (std::expected<void, std::string> listed = scan_keys(*connection, pattern, keys, runs); !listed)
            return std::unexpected(failure(std::move(listed.error())));
        sorted = sort_by_segments(runs);
    }
    RedisAdapter adapter(std::move(*connection));
    adapter.build_tree(sorted.names(), sorted.release_bytes());
    return adapter;
}

namespace {

// How many segment nodes the keys, sorted by their segments, make: a key's segments that end
// within the bytes it shares with the key before, where that key has a segment end too, are
// that key's; every other one is new.
std::size_t count_segments(const std::vector<std::string_view>& keys) {
    std::size_t count = 0;
    std::string_view previous;
    bool first = true;
    for (const std::string_view key : keys) {
        const std::size_t shared =
            static_cast<std::size_t>(std::mismatch(key.begin(), key.end(), previous.begin(), previous.end()).first - key.begin());
        const bool ends_there = !first && (shared == previous.size() || previous[shared] == ':');
        first = false;
        for (std::size_t at = shared;; ++at) {
            if (at == key.size() || key[at] == ':') {
                if (at > shared || !ends_there) ++count;
                if (at == key.size()) break;
            }
        }
        previous = key;
    }
    return count;
}

}  // namespace

void RedisAdapter::build_tree(const std::vector<std::string_view>& keys, std::vector<std::unique_ptr<char[]>> bytes) {
    key_bytes_ = std::move(bytes);
    nodes_.clear();
    nodes_.reserve(1 + count_segments(keys));
    nodes_.emplace_back();
    // The keys come in the order of their segments, so the keys below one segment follow each
    // other: each key shares a run of leading segments with the key before it, whose nodes
    // stand on this path, and every segment after those is new.
    struct Open {
        std::size_t end;  // where the segment ends in the key before
        NodeId node;
    };
    std::vector<Open> path;
    std::string_view previous;
    for (const std::string_view key : keys) {
        std::size_t depth = 0;
        NodeId current = 0;
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = key.find(':', start);
            const std::size_t end = colon == std::string_view::npos ? key.size() : colon;
            if (depth < path.size() && path[depth].end == end &&
                key.substr(start, end - start) == previous.substr(start, end - start)) {
                current = path[depth].node;
            } else {
                path.resize(depth);
                const NodeId made = nodes_.size();
                // Made in place: a node is large, and millions of them are made here.
                RedisNode& segment = nodes_.emplace_back();
                segment.parent = current;
                segment.kind = RedisNodeKind::Segment;
                segment.name.emplace(key.substr(start, end - start));
                std::optional<std::vector<NodeId>>& siblings = nodes_[current].children;
                if (!siblings) siblings.emplace();
                segment.place = siblings->size();
                siblings->push_back(made);
                current = made;
                path.push_back(Open{end, current});
            }
            ++depth;
            if (colon == std::string_view::npos) break;
            start = colon + 1;
        }
        path.resize(depth);
        nodes_[current].key.emplace(key);
        previous = key;
    }
}

const RedisNode& RedisAdapter::node_at(NodeId node) const { return node < nodes_.size() ? nodes_[node] : nodes_[0]; }

NodeId RedisAdapter::push_node(RedisNode node) const {
    nodes_.push_back(std::move(node));
    return nodes_.size() - 1;
}

void RedisAdapter::push_tree(NodeId parent, const std::shared_ptr<const RedisTree>& tree, std::vector<NodeId>& out) const {
    for (const auto& [member, value] : tree->members) {
        RedisNode field;
        field.parent = parent;
        field.kind = RedisNodeKind::Field;
        field.name = member;
        field.tree = std::shared_ptr<const RedisTree>(tree, &value);
        out.push_back(push_node(std::move(field)));
    }
    for (const RedisTree& item : tree->items) {
        RedisNode element;
        element.parent = parent;
        element.kind = RedisNodeKind::Element;
        element.tree = std::shared_ptr<const RedisTree>(tree, &item);
        out.push_back(push_node(std::move(element)));
    }
}

void RedisAdapter::push_content(NodeId parent, RedisContent content, std::vector<NodeId>& out) const {
    const auto held = std::make_shared<const RedisContent>(std::move(content));
    const auto field = [&](const std::string& name, const RedisTree& tree) {
        RedisNode node;
        node.parent = parent;
        node.kind = RedisNodeKind::Field;
        node.name = name;
        node.tree = std::shared_ptr<const RedisTree>(held, &tree);
        out.push_back(push_node(std::move(node)));
    };
    switch (held->kind) {
        case RedisContent::Kind::StringValue:
            push_tree(parent, std::shared_ptr<const RedisTree>(held, &held->string), out);
            return;
        case RedisContent::Kind::HashFields:
            for (const auto& [name, tree] : held->fields) field(name, tree);
            return;
        case RedisContent::Kind::ListItems:
        case RedisContent::Kind::SetMembers:
            for (const RedisTree& item : held->items) {
                RedisNode node;
                node.parent = parent;
                node.kind = RedisNodeKind::Element;
                node.tree = std::shared_ptr<const RedisTree>(held, &item);
                out.push_back(push_node(std::move(node)));
            }
            return;
        case RedisContent::Kind::ZsetMembers:
            for (const auto& [member, score] : held->scored) {
                RedisNode node;
                node.parent = parent;
                node.kind = RedisNodeKind::ScoredMember;
                node.name = member;
                node.score = score;
                out.push_back(push_node(std::move(node)));
            }
            return;
        case RedisContent::Kind::StreamEntries:
            for (const StreamEntry& entry : held->entries) {
                RedisNode node;
                node.parent = parent;
                node.kind = RedisNodeKind::Entry;
                node.name = entry.id;
                node.entry = std::shared_ptr<const StreamEntry>(held, &entry);
                out.push_back(push_node(std::move(node)));
            }
            return;
        case RedisContent::Kind::NoContent: return;
    }
}

std::vector<NodeId> RedisAdapter::children(NodeId node) const {
    if (node >= nodes_.size()) return {};
    const RedisNode& n = nodes_[node];
    if (n.children && !(n.kind == RedisNodeKind::Segment && n.key && !n.loaded)) return *n.children;
    switch (n.kind) {
        case RedisNodeKind::Root:
        case RedisNodeKind::ScoredMember: return {};
        case RedisNodeKind::Segment: {
            if (!n.key || n.loaded) return {};
            // The table is not held while the content is read: the read may record, and nodes get appended.
            RedisContent content = read_value(node);
            std::vector<NodeId> out = nodes_[node].children.value_or(std::vector<NodeId>{});
            if (content.failed) return out;
            push_content(node, std::move(content), out);
            nodes_[node].children = out;
            nodes_[node].loaded = true;
            return out;
        }
        case RedisNodeKind::Field:
        case RedisNodeKind::Element: {
            const std::shared_ptr<const RedisTree> tree = n.tree;
            std::vector<NodeId> out;
            push_tree(node, tree, out);
            nodes_[node].children = out;
            return out;
        }
        case RedisNodeKind::Entry: {
            const std::shared_ptr<const StreamEntry> entry = n.entry;
            std::vector<NodeId> out;
            for (const auto& [name, tree] : entry->fields) {
                RedisNode field;
                field.parent = node;
                field.kind = RedisNodeKind::Field;
                field.name = name;
                field.tree = std::shared_ptr<const RedisTree>(entry, &tree);
                out.push_back(push_node(std::move(field)));
            }
            nodes_[node].children = out;
            return out;
        }
    }
    return {};
}

std::optional<std::string> RedisAdapter::name(NodeId node) const { return node_at(node).name; }

std::optional<NodeId> RedisAdapter::parent(NodeId node) const { return node_at(node).parent; }

std::vector<std::string> RedisAdapter::traits(NodeId node) const {
    const RedisNode& n = node_at(node);
    if (n.kind == RedisNodeKind::Entry) return {"entry"};
    if (n.kind != RedisNodeKind::Segment || !n.key) return {};
    return {key_type(node).value_or("none")};
}

std::optional<std::string> RedisAdapter::reference_label(NodeId node) const {
    const std::optional<NodeId> up = node_at(node).parent;
    if (!up) return std::nullopt;
    return node_at(*up).name;
}

bool RedisAdapter::declares_references() const { return true; }

std::optional<Value> RedisAdapter::default_value(NodeId node) const {
    const RedisNode& n = node_at(node);
    switch (n.kind) {
        case RedisNodeKind::Segment: {
            if (!n.key) return std::nullopt;
            RedisContent content = read_value(node);
            if (content.kind != RedisContent::Kind::StringValue || content.string.kind != RedisTree::Kind::Plain)
                return std::nullopt;
            return std::move(content.string.value);
        }
        case RedisNodeKind::Field:
        case RedisNodeKind::Element:
            if (n.tree->kind != RedisTree::Kind::Plain) return std::nullopt;
            return n.tree->value;
        case RedisNodeKind::ScoredMember: return Value::make_text(*n.name);
        case RedisNodeKind::Root:
        case RedisNodeKind::Entry: return std::nullopt;
    }
    return std::nullopt;
}

std::string RedisAdapter::locator(NodeId node) const {
    std::vector<const std::string*> names;
    for (std::optional<NodeId> at = node; at; at = node_at(*at).parent) {
        if (const std::optional<std::string>& name = node_at(*at).name) names.push_back(&*name);
    }
    std::string out;
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
        out += '/';
        out += **it;
    }
    return out.empty() ? "/" : out;
}

}  // namespace tolvo::redis
