#include "relational/held_table.h"

#include "relational/held_rollback.h"

namespace tolvo {

void HeldTable::let_go(HeldRollback& rollback) {
    rollback.replace_rows(RowStore(state_.rows.width()));
    state_.by_name.reset();
    state_.value_index.clear();
    state_.listed_index.clear();
    state_.asked_keys.clear();
    state_.listing.reset();
    state_.keyed_calls = 0;
    state_.keyed_query = 0;
    state_.keyed_off = false;
    state_.partial.clear();
    state_.lacking.clear();
    state_.completion_failed_query = 0;
    state_.moment.reset();
    state_.findable_from = 0;
}

void HeldTable::set_aside(std::string moment) {
    state_.moment = std::move(moment);
    state_.findable_from = state_.rows.size();
    state_.by_name.reset();
    state_.value_index.clear();
    state_.asked_keys.clear();
}

void HeldTable::store_first(HeldRollback& rollback, RowStore rows) {
    rollback.replace_rows(std::move(rows));
    state_.by_name.reset();
}

void HeldTable::list(Listing listing) {
    state_.listing = std::move(listing);
    state_.value_index.clear();
    state_.listed_index.clear();
    state_.asked_keys.clear();
}

void HeldTable::relist(HeldRollback& rollback, RowStore rows, Listing listing) {
    rollback.replace_rows(std::move(rows));
    list(std::move(listing));
    state_.findable_from = 0;
    state_.by_name.reset();
}

void HeldTable::complete(HeldRollback& rollback, RowStore whole) {
    rollback.replace_rows(std::move(whole));
    state_.partial.clear();
    state_.lacking.clear();
}

bool HeldTable::spend_keyed_call(std::uint64_t query, std::uint32_t budget) {
    if (state_.keyed_query != query) {
        state_.keyed_query = query;
        state_.keyed_calls = 0;
    }
    return ++state_.keyed_calls <= budget;
}

void HeldTable::note_keyed(std::uint32_t column, const std::string& text, const std::vector<std::uint32_t>* rows) {
    auto& entry = state_.value_index[column];
    if (rows) entry[text] = *rows;
    else entry.erase(text);
}

void HeldTable::note_partial(PartialRows part) {
    const std::size_t width = part.lacking.size();
    std::vector<bool> lacking = state_.lacking.empty() ? std::vector<bool>(width, false) : state_.lacking;
    for (std::size_t c = 0; c < width; ++c)
        if (part.lacking[c]) lacking[c] = true;
    state_.partial.push_back(std::move(part));
    state_.lacking = std::move(lacking);
}

}  // namespace tolvo
