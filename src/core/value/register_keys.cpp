#include "core/value/register_keys.h"

#include <memory>

#include "core/value/siphash.h"
#include "core/value/text.h"

namespace tolvo {

namespace {

struct DigestCacheEntry {
    std::weak_ptr<const ValueList> list;
    const ValueList* storage = nullptr;
    std::uint64_t digest = 0;
};

std::uint64_t list_digest(const ValueList& items) {
    SipHasher13 hasher(0, 0);
    for (const Value& item : items) {
        hasher.write(value_display(item));
        hasher.write_u8(0xFF);
    }
    return hasher.finish();
}

}  // namespace

std::uint64_t list_digest_cached(const Value& list) {
    if (!list.is_list()) return list_digest({});
    thread_local DigestCacheEntry cache;
    const SharedList& handle = list.list_handle();
    if (!handle) return list_digest({});
    // The storage address alone could be reused by a later list; the weak handle proves the
    // cached storage is still the one alive.
    if (cache.storage == handle.get()) {
        if (auto alive = cache.list.lock(); alive && alive.get() == handle.get()) return cache.digest;
    }
    const std::uint64_t digest = list_digest(*handle);
    cache = DigestCacheEntry{handle, handle.get(), digest};
    return digest;
}

std::string value_key_text(const Value& value) {
    const ValueList* items = value.if_list();
    if (!items || items->size() < kListKeyDigestFrom) return value_display(value);
    static constexpr char kHex[] = "0123456789abcdef";
    const std::uint64_t digest = list_digest_cached(value);
    std::string text = "@list:" + std::to_string(items->size()) + ":";
    for (int shift = 60; shift >= 0; shift -= 4) text.push_back(kHex[(digest >> shift) & 0xF]);
    return text;
}

}  // namespace tolvo
