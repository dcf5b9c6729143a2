#include "formats/cfb/property_set.h"

#include "formats/cfb/little_endian.h"

namespace tolvo::cfb {

std::vector<PropertyEntry> property_entries(std::string_view stream, OutsideEntry rule) {
    std::vector<PropertyEntry> entries;
    if (stream.size() < 48) return entries;
    const std::uint64_t section = le_u32(stream, 44);
    if (!fits(stream, section, 8)) return entries;
    const std::uint32_t count = std::min(le_u32(stream, section + 4), kMaxProperties);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t at = section + 8 + 8 * std::uint64_t{i};
        if (!fits(stream, at, 8)) {
            if (rule == OutsideEntry::Stop) break;
            continue;
        }
        entries.push_back(PropertyEntry{le_u32(stream, at), section + le_u32(stream, at + 4)});
    }
    return entries;
}

PropertyValue property_value(std::string_view stream, std::uint64_t position) {
    return PropertyValue{le_u32(stream, position), le_u32(stream, position + 4),
                         cut(stream, position + 8, stream.size())};
}

}  // namespace tolvo::cfb
