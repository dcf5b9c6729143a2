#include "libs/vemra/kanonizo/grid.h"

#include <functional>
#include <map>
#include <queue>
#include <string>
#include <tuple>

#include "libs/vemra/kanonizo/failure.h"

namespace tolvo::vemra {
namespace {

// The columns that vspans from rows above still cover, kept as merged
// disjoint runs, with the row after which each vspan's columns are free.
class VspanCover {
public:
    explicit VspanCover(std::uint64_t width) : width_(width) {}

    // The first column at or after k that no vspan covers; the width when none.
    std::uint64_t next_free(std::uint64_t k) const {
        auto run = run_containing(k);
        return run == runs_.end() ? k : run->second;
    }

    bool any_covered(std::uint64_t start, std::uint64_t end) const {
        if (run_containing(start) != runs_.end()) return true;
        auto next = runs_.upper_bound(start);
        return next != runs_.end() && next->first < end;
    }

    // Calls f(start, end) for each uncovered run of columns in [k, width).
    template <class F>
    bool each_free_run(std::uint64_t k, F f) const {
        std::uint64_t at = next_free(k);
        while (at < width_) {
            auto next = runs_.lower_bound(at);
            std::uint64_t end = next == runs_.end() ? width_ : next->first;
            if (!f(at, end)) return false;
            at = next == runs_.end() ? width_ : next->second;
        }
        return true;
    }

    // Covers [start, end) through row `last_row`; the columns are free now.
    void cover(std::uint64_t start, std::uint64_t end, std::uint64_t last_row) {
        expiries_.push({last_row, start, end});
        auto next = runs_.lower_bound(start);
        if (next != runs_.end() && next->first == end) {
            end = next->second;
            next = runs_.erase(next);
        }
        if (next != runs_.begin()) {
            auto previous = std::prev(next);
            if (previous->second == start) {
                previous->second = end;
                return;
            }
        }
        runs_.emplace(start, end);
    }

    // Frees the columns of every vspan whose last row is before `row`.
    void release_before(std::uint64_t row) {
        while (!expiries_.empty() && std::get<0>(expiries_.top()) < row) {
            auto [last, start, end] = expiries_.top();
            expiries_.pop();
            auto run = run_containing(start);
            auto [run_start, run_end] = *run;
            runs_.erase(run);
            if (run_start < start) runs_.emplace(run_start, start);
            if (end < run_end) runs_.emplace(end, run_end);
        }
    }

    bool empty() const { return runs_.empty(); }

private:
    std::map<std::uint64_t, std::uint64_t>::const_iterator run_containing(std::uint64_t column) const {
        auto next = runs_.upper_bound(column);
        if (next == runs_.begin()) return runs_.end();
        auto run = std::prev(next);
        return column < run->second ? run : runs_.end();
    }

    std::uint64_t width_;
    std::map<std::uint64_t, std::uint64_t> runs_;  // start -> end
    using Expiry = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
    std::priority_queue<Expiry, std::vector<Expiry>, std::greater<>> expiries_;
};

}  // namespace

std::expected<void, VemraError> lay_out_grid(std::string_view t, std::vector<ParaNode>& rows, std::uint64_t width,
                                             const TableSims& sims,
                                             std::uint64_t& padding_left) {
    VspanCover cover(width);
    for (std::size_t n = 0; n < rows.size(); ++n) {
        cover.release_before(n);
        std::vector<ParaNode>& cells = *row_cells(rows[n]);
        std::string where = "table `" + std::string(t) + "`, row " + std::to_string(n + 1) + ": ";
        std::vector<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>> placed;
        std::uint64_t k = 0;
        for (const ParaNode& cell : cells) {
            auto [h, v] = *cell_spans(cell, sims);
            k = cover.next_free(k);
            if (h > width - k) {
                return std::unexpected(kanonizo_error(where + "cells exceed the " + std::to_string(width) +
                                                      " column(s) the header names"));
            }
            if (cover.any_covered(k, k + h)) {
                return std::unexpected(kanonizo_error(where + "a cell spans into a column a vspan above still covers"));
            }
            placed.emplace_back(k, h, v);
            k += h;
        }
        bool padded = cover.each_free_run(k, [&](std::uint64_t start, std::uint64_t end) {
            if (end - start > padding_left) return false;
            padding_left -= end - start;
            for (std::uint64_t c = start; c < end; ++c) cells.push_back(make_table_cell(sims, {}));
            return true;
        });
        if (!padded) {
            return std::unexpected(kanonizo_error(where + "padding short rows would add more than " +
                                                  std::to_string(kMaxPaddingCells) + " empty cells"));
        }
        // A vspan of v covers the same columns in the v - 1 rows below.
        for (auto [start, h, v] : placed) {
            if (v < 2) continue;
            std::uint64_t last = v - 1 > UINT64_MAX - n ? UINT64_MAX : n + (v - 1);
            cover.cover(start, start + h, last);
        }
    }
    cover.release_before(rows.size());
    if (!cover.empty()) {
        return std::unexpected(kanonizo_error("table `" + std::string(t) + "`: a vspan reaches past the last row"));
    }
    return {};
}

}  // namespace tolvo::vemra
