#include "formats/xml/id_index.h"

namespace tolvo::xml {

void IdIndex::reserve(std::size_t count) {
    std::size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.assign(size, Slot{});
}

void IdIndex::add(std::string_view values, std::uint64_t begin, std::uint64_t end, std::uint32_t element) {
    const std::string_view value = values.substr(begin, end - begin);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash_(value) & mask;; at = (at + 1) & mask) {
        Slot& slot = slots_[at];
        if (!slot.taken) {
            slot = Slot{begin, end, element, true};
            return;
        }
        if (values.substr(slot.begin, slot.end - slot.begin) == value) return;
    }
}

std::optional<std::uint32_t> IdIndex::find(std::string_view values, std::string_view value) const {
    if (slots_.empty()) return std::nullopt;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash_(value) & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (!slot.taken) return std::nullopt;
        if (values.substr(slot.begin, slot.end - slot.begin) == value) return slot.element;
    }
}

}  // namespace tolvo::xml
