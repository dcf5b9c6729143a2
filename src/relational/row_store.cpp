#include "relational/row_store.h"

#include <algorithm>

namespace tolvo {

SharedRow RowStore::at(std::uint64_t index) const {
    if (index >= size_) return nullptr;
    if (size_ == rows_.size()) return rows_[index];
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), index);
    const auto stored = static_cast<std::size_t>(after - starts_.begin()) - 1;
    const std::uint64_t offset = index - starts_[stored];
    const SharedRow& first = rows_[stored];
    if (offset == 0) return first;
    const std::int64_t rowid = first->rowid.value_or(0) + static_cast<std::int64_t>(offset);
    return std::make_shared<const RelationalRow>(RelationalRow{rowid, std::to_string(rowid), first->cells});
}

std::uint32_t RowStore::push(SharedRow row, std::uint32_t count) {
    const auto first = static_cast<std::uint32_t>(size_);
    if (count > 1 && size_ == rows_.size()) {
        // The first run: every row so far is a run of one.
        starts_.reserve(rows_.size() + 1);
        for (std::uint32_t i = 0; i < rows_.size(); ++i) starts_.push_back(i);
    }
    if (size_ != rows_.size() || count > 1) starts_.push_back(first);
    rows_.push_back(std::move(row));
    size_ += count;
    return first;
}

std::optional<std::uint32_t> RowStore::run_row(std::int64_t rowid) const {
    if (size_ == rows_.size()) return std::nullopt;
    // The last stored row whose rowid is below the one sought.
    const auto after = std::partition_point(rows_.begin(), rows_.end(),
                                            [&](const SharedRow& r) { return r->rowid.value_or(0) < rowid; });
    if (after == rows_.begin()) return std::nullopt;
    const auto stored = static_cast<std::size_t>(after - rows_.begin()) - 1;
    const std::uint64_t next = stored + 1 < starts_.size() ? starts_[stored + 1] : size_;
    // Unsigned: the difference of two rowids may pass the signed range.
    const std::uint64_t offset =
        static_cast<std::uint64_t>(rowid) - static_cast<std::uint64_t>(rows_[stored]->rowid.value_or(0));
    if (offset >= next - starts_[stored]) return std::nullopt;
    return static_cast<std::uint32_t>(starts_[stored] + offset);
}

void RowListing::append(std::uint32_t first, std::uint32_t count) {
    if (listed_.empty() && first == counted_) {
        counted_ += count;
        return;
    }
    if (listed_.empty()) {
        listed_.reserve(counted_ + count);
        for (std::size_t i = 0; i < counted_; ++i) listed_.push_back(static_cast<std::uint32_t>(i));
    }
    for (std::uint32_t i = 0; i < count; ++i) listed_.push_back(first + i);
}

}  // namespace tolvo
