#include "formats/json/document.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <random>

namespace tolvo::json {

std::string_view kind_name(JsonKind kind) {
    switch (kind) {
        case JsonKind::Object: return "object";
        case JsonKind::Array: return "array";
        case JsonKind::String: return "string";
        case JsonKind::Number: return "number";
        case JsonKind::Boolean: return "boolean";
        case JsonKind::Null: return "null";
    }
    return "null";
}

std::string JsonDocument::name_text(std::uint32_t id) const {
    const NameTag tag = name_tag(id);
    if (tag == NameTag::Key) return keys.at(arena[id].name);
    if (tag == NameTag::Index) return std::to_string(arena[id].name);
    return {};
}

bool JsonDocument::name_equals(std::uint32_t id, std::string_view text) const {
    const NameTag tag = name_tag(id);
    if (tag == NameTag::Key) return keys.at(arena[id].name) == text;
    if (tag == NameTag::Index) {
        char buf[16];
        auto r = std::to_chars(buf, buf + sizeof buf, arena[id].name);
        return std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)) == text;
    }
    return false;
}

std::uint32_t JsonDocument::child_count(std::uint32_t id) const {
    std::uint32_t n = 0;
    for (std::uint32_t child : children(id)) {
        (void)child;
        ++n;
    }
    return n;
}

std::uint32_t JsonDocument::far_parent(std::uint32_t id) const {
    if (id == 0) return kNoNode;
    const auto after = std::upper_bound(far_parents.begin(), far_parents.end(), id,
                                        [](std::uint32_t at, const FarParentRun& run) { return at < run.first; });
    return after == far_parents.begin() ? kNoNode : (after - 1)->parent;
}

JsonScalar JsonDocument::value_apart(std::uint32_t id) const {
    const std::uint32_t payload = arena[id].payload;
    switch (NodeForm::held(arena[id].form)) {
        case Held::Null: return {};
        case Held::Bool: return JsonScalar{payload, 0, ScalarTag::Bool};
        case Held::SmallInt:
        case Held::Float:
        case Held::Decimal: return value(id);  // read inline there
        case Held::Int: return JsonScalar{numbers[payload], 0, ScalarTag::Int};
        case Held::Text: {
            const auto* head = reinterpret_cast<const std::uint8_t*>(text_pool.data() + payload);
            if (*head != kLongText) return JsonScalar{payload + 1u, *head, ScalarTag::Text};
            std::uint32_t len;
            std::memcpy(&len, head + 1, sizeof len);
            return JsonScalar{std::uint64_t{payload} + kLongTextHead, len, ScalarTag::Text};
        }
        case Held::List: return root_list;
    }
    return {};
}

namespace {

// A seed of its own for every key map, drawn from a per-thread generator that
// is seeded once from the system's entropy.
std::uint64_t fresh_seed() {
    thread_local std::mt19937_64 gen{std::random_device{}()};
    return gen() | 1;
}

inline std::uint64_t load_le(const char* p, std::size_t n) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, n);
    return v;
}

inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    __uint128_t r = static_cast<__uint128_t>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

}  // namespace

KeyIndex::KeyIndex() : slots_(64, 0), hashes_(64, 0), seed_(fresh_seed()) {}

std::uint64_t KeyIndex::hash(std::string_view text) const {
    const char* p = text.data();
    std::size_t n = text.size();
    std::uint64_t h = seed_ ^ (n * 0x9E3779B97F4A7C15ull);
    while (n >= 8) {
        h = mix(h ^ load_le(p, 8), 0xBF58476D1CE4E5B9ull);
        p += 8;
        n -= 8;
    }
    if (n > 0) h = mix(h ^ load_le(p, n), 0x94D049BB133111EBull);
    return mix(h, 0x2545F4914F6CDD1Dull);
}

std::uint32_t KeyIndex::find(std::string_view text, const std::vector<std::string>& keys) const {
    std::uint64_t h = hash(text);
    std::uint32_t h32 = static_cast<std::uint32_t>(h >> 32);
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        std::uint32_t s = slots_[i];
        if (s == 0) return kNoNode;
        if (hashes_[i] == h32 && keys[s - 1] == text) return s - 1;
    }
}

std::uint32_t KeyIndex::intern(std::string_view text, std::vector<std::string>& keys) {
    std::uint64_t h = hash(text);
    std::uint32_t h32 = static_cast<std::uint32_t>(h >> 32);
    std::size_t mask = slots_.size() - 1;
    std::size_t i = h & mask;
    for (;; i = (i + 1) & mask) {
        std::uint32_t s = slots_[i];
        if (s == 0) break;
        if (hashes_[i] == h32 && keys[s - 1] == text) return s - 1;
    }
    std::uint32_t id = static_cast<std::uint32_t>(keys.size());
    keys.emplace_back(text);
    slots_[i] = id + 1;
    hashes_[i] = h32;
    if (++used_ * 2 > slots_.size()) grow(keys);
    return id;
}

void KeyIndex::grow(const std::vector<std::string>& keys) {
    std::vector<std::uint32_t> old = std::move(slots_);
    slots_.assign(old.size() * 2, 0);
    hashes_.assign(old.size() * 2, 0);
    std::size_t mask = slots_.size() - 1;
    for (std::uint32_t s : old) {
        if (s == 0) continue;
        std::uint64_t h = hash(keys[s - 1]);
        std::size_t i = h & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        slots_[i] = s;
        hashes_[i] = static_cast<std::uint32_t>(h >> 32);
    }
}

}  // namespace tolvo::json
