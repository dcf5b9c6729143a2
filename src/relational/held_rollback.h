// What one operation of the model may change of a table's held state, taken back where the
// operation ends by an exception (memory ran out part-way): a read that fills what the document
// holds completes, or the table answers as it did before it. The rows it appended are dropped,
// the marks of rows lacking cells, the listing, the moment and the budgets are put back, and the
// indexes a read fills are emptied (they are made again, or their keys asked again, as needed).
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "relational/held_table.h"

namespace tolvo {

class HeldRollback {
public:
    explicit HeldRollback(HeldTable& held)
        : state_(held.state_),
          unwinding_(std::uncaught_exceptions()),
          rows_(state_.rows.size()),
          partial_(state_.partial),
          lacking_(state_.lacking),
          listing_(state_.listing),
          moment_(state_.moment),
          keyed_calls_(state_.keyed_calls),
          keyed_query_(state_.keyed_query),
          keyed_off_(state_.keyed_off),
          completion_failed_query_(state_.completion_failed_query),
          used_query_(state_.used_query),
          findable_from_(state_.findable_from) {}
    HeldRollback(const HeldRollback&) = delete;
    HeldRollback& operator=(const HeldRollback&) = delete;

    ~HeldRollback() {
        if (std::uncaught_exceptions() <= unwinding_) return;
        if (replaced_) state_.rows = std::move(*replaced_);
        state_.rows.truncate(rows_);
        state_.partial = std::move(partial_);
        state_.lacking = std::move(lacking_);
        state_.listing = std::move(listing_);
        state_.moment = std::move(moment_);
        state_.keyed_calls = keyed_calls_;
        state_.keyed_query = keyed_query_;
        state_.keyed_off = keyed_off_;
        state_.completion_failed_query = completion_failed_query_;
        state_.used_query = used_query_;
        state_.findable_from = findable_from_;
        state_.by_name.reset();
        state_.value_index.clear();
        state_.listed_index.clear();
        state_.asked_keys.clear();
    }

private:
    friend class HeldTable;

    // Puts `rows` in the place of the rows held, which are kept until the operation completes.
    void replace_rows(RowStore rows) {
        if (!replaced_) replaced_.emplace(std::move(state_.rows));
        state_.rows = std::move(rows);
    }

    TableRows& state_;
    int unwinding_;
    std::uint32_t rows_;
    std::optional<RowStore> replaced_;
    std::vector<PartialRows> partial_;
    std::vector<bool> lacking_;
    std::optional<Listing> listing_;
    std::optional<std::string> moment_;
    std::uint32_t keyed_calls_;
    std::uint64_t keyed_query_;
    bool keyed_off_;
    std::uint64_t completion_failed_query_;
    std::uint64_t used_query_;
    std::uint32_t findable_from_;
};

}  // namespace tolvo
