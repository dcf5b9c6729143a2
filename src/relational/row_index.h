// Rows found by a text each of them has (a row's name, a cell's display
// text) without keeping the texts: the indexes hold hashes and row numbers,
// and a candidate's text is read from its row again to confirm it. Built only
// when a lookup needs one, at a few bytes a row.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/value/hash_keys.h"

namespace tolvo {

// One row for each text: assigning a text again moves it to the new row.
class NameIndex {
public:
    std::size_t size() const { return count_; }

    // `text_of(row, scratch)` gives a row's text (a view into `scratch` or
    // into the row).
    template <class TextOf>
    std::optional<std::uint32_t> find(std::string_view text, TextOf&& text_of) const {
        if (slots_.empty()) return std::nullopt;
        const std::uint64_t h = hash_(text);
        std::string scratch;
        for (std::size_t i = tag_of_hash(h) & mask(); slots_[i] != 0; i = (i + 1) & mask()) {
            if (tag(slots_[i]) == tag_of_hash(h) && text_of(row_of(slots_[i]), scratch) == text)
                return row_of(slots_[i]);
        }
        return std::nullopt;
    }

    template <class TextOf>
    void assign(std::string_view text, std::uint32_t row, TextOf&& text_of) {
        if ((count_ + 1) * 4 > slots_.size() * 3) grow();
        const std::uint64_t h = hash_(text);
        std::string scratch;
        std::size_t i = tag_of_hash(h) & mask();
        for (; slots_[i] != 0; i = (i + 1) & mask()) {
            if (tag(slots_[i]) == tag_of_hash(h) && text_of(row_of(slots_[i]), scratch) == text) {
                slots_[i] = slot(h, row);
                return;
            }
        }
        slots_[i] = slot(h, row);
        ++count_;
    }

private:
    static std::uint32_t tag_of_hash(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }
    static std::uint32_t tag(std::uint64_t s) { return static_cast<std::uint32_t>(s >> 32); }
    static std::uint32_t row_of(std::uint64_t s) { return static_cast<std::uint32_t>(s) - 1; }
    static std::uint64_t slot(std::uint64_t h, std::uint32_t row) {
        return (std::uint64_t{tag_of_hash(h)} << 32) | (std::uint64_t{row} + 1);
    }
    std::size_t mask() const { return slots_.size() - 1; }

    // A slot's place comes from the half of the hash it keeps, so growing reads no text.
    void grow() {
        std::vector<std::uint64_t> old = std::move(slots_);
        slots_.assign(std::max<std::size_t>(16, old.size() * 2), 0);
        for (std::uint64_t s : old) {
            if (s == 0) continue;
            std::size_t i = tag(s) & mask();
            while (slots_[i] != 0) i = (i + 1) & mask();
            slots_[i] = s;
        }
    }

    std::vector<std::uint64_t> slots_;  // hash's top half << 32 | row + 1; 0 is free
    std::size_t count_ = 0;
    KeyedTextHash hash_;
};

// Every position of a list of rows whose text is the one asked, in the list's
// order; made once from the whole list and never changed. The entries are
// sorted by hash, and a directory on the hash's top bits leads to the few
// that may match.
class TextPositions {
public:
    // `text_of(position, scratch)` gives the text at a position of the list,
    // none for one left out.
    template <class TextOf>
    TextPositions(std::size_t positions, TextOf&& text_of) {
        std::string scratch;
        entries_.reserve(positions);
        for (std::size_t p = 0; p < positions; ++p) {
            const std::optional<std::string_view> text = text_of(p, scratch);
            if (text) entries_.push_back((std::uint64_t{top(hash_(*text))} << 32) | p);
        }
        std::sort(entries_.begin(), entries_.end());
        while (bits_ < 24 && (std::size_t{1} << bits_) < entries_.size()) ++bits_;
        directory_.assign((std::size_t{1} << bits_) + 1, 0);
        std::size_t at = 0;
        for (std::size_t b = 0; b < directory_.size(); ++b) {
            while (at < entries_.size() && bucket(static_cast<std::uint32_t>(entries_[at] >> 32)) < b) ++at;
            directory_[b] = static_cast<std::uint32_t>(at);
        }
    }

    template <class TextOf>
    std::vector<std::uint32_t> find(std::string_view text, TextOf&& text_of) const {
        const std::uint32_t h = top(hash_(text));
        const std::size_t b = bucket(h);
        std::vector<std::uint32_t> out;
        std::string scratch;
        for (std::size_t i = directory_[b]; i < directory_[b + 1]; ++i) {
            if ((entries_[i] >> 32) != h) continue;
            const auto position = static_cast<std::uint32_t>(entries_[i]);
            if (text_of(position, scratch) == text) out.push_back(position);
        }
        return out;
    }

private:
    static std::uint32_t top(std::uint64_t h) { return static_cast<std::uint32_t>(h >> 32); }
    std::size_t bucket(std::uint32_t h) const { return bits_ == 0 ? 0 : h >> (32 - bits_); }
    std::vector<std::uint64_t> entries_;    // hash's top half << 32 | position, sorted
    std::vector<std::uint32_t> directory_;  // where the entries of each top-bits bucket begin
    unsigned bits_ = 0;
    KeyedTextHash hash_;
};

}  // namespace tolvo
