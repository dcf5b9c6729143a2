#include <unordered_map>

#include "core/syntax/parse/parser.h"
#include "core/value/hash_keys.h"

namespace tolvo {

struct DefinitionTable::Store {
  std::vector<Definition> list;
  // The position of the first definition of each name.
  std::unordered_map<std::string, std::size_t, KeyedTextHash, std::equal_to<>> first;

  void append(Definition definition) {
    first.try_emplace(definition.name, list.size());
    list.push_back(std::move(definition));
  }
};

DefinitionTable::DefinitionTable(std::vector<Definition> definitions) {
  for (Definition& definition : definitions) add(std::move(definition));
}

const Definition* DefinitionTable::find(std::string_view name) const {
  if (!store_) return nullptr;
  auto at = store_->first.find(name);
  if (at == store_->first.end() || at->second >= size_) return nullptr;
  return &store_->list[at->second];
}

DefinitionTable DefinitionTable::before(std::string_view name) const {
  DefinitionTable out = *this;
  if (const Definition* found = find(name))
    out.size_ = static_cast<std::size_t>(found - store_->list.data());
  return out;
}

void DefinitionTable::add(Definition definition) {
  if (!store_) {
    store_ = std::make_shared<Store>();
  } else if (store_.use_count() > 1 || size_ < store_->list.size()) {
    auto own = std::make_shared<Store>();
    own->list.reserve(size_ + 1);
    for (std::size_t i = 0; i < size_; ++i) own->append(store_->list[i]);
    store_ = std::move(own);
  }
  store_->append(std::move(definition));
  ++size_;
}

std::vector<Definition> DefinitionTable::release() && {
  if (!store_) return {};
  if (store_.use_count() == 1 && size_ == store_->list.size()) return std::move(store_->list);
  return {store_->list.begin(), store_->list.begin() + static_cast<std::ptrdiff_t>(size_)};
}

}  // namespace tolvo
