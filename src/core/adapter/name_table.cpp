#include "core/adapter/name_table.h"

#include <stdexcept>

namespace tolvo {

std::optional<std::uint32_t> NameTable::get(std::string_view name) const {
    if (names_.empty()) return std::nullopt;
    const auto found = index_.find(name);
    if (found == index_.end()) return std::nullopt;
    return found->second;
}

std::uint32_t NameTable::intern(std::string_view name) {
    if (const auto found = index_.find(name); found != index_.end()) return found->second;
    if (names_.size() > UINT32_MAX) throw std::length_error("name table full");
    const auto id = static_cast<std::uint32_t>(names_.size());
    names_.emplace_back(name);
    index_.emplace(std::string(name), id);
    return id;
}

const std::string& NameTable::text(std::uint32_t id) const {
    if (id >= names_.size()) throw std::out_of_range("name id " + std::to_string(id) + " was not issued by this table");
    return names_[id];
}

}  // namespace tolvo
