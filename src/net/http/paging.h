// A guard for reads that follow a service's continuation cursor: a peer that
// keeps answering pages with no item but another cursor must not keep the
// read going forever.
#pragma once

#include <cstdint>
#include <string>

namespace tolvo::http {

// The most pages in a row that may bring no item but another cursor.
inline constexpr std::uint32_t kEmptyPageLimit = 100;

class EmptyPageGuard {
public:
    // Counts one page that leads to another; false once the limit of empty
    // pages in a row is reached.
    bool next(bool brought_items) {
        empty_ = brought_items ? 0 : empty_ + 1;
        return empty_ < kEmptyPageLimit;
    }

    // The failure text of a read the guard stopped.
    static std::string message() {
        return std::to_string(kEmptyPageLimit) + " pages in a row brought no item but another page; the read stops";
    }

private:
    std::uint32_t empty_ = 0;
};

}  // namespace tolvo::http
