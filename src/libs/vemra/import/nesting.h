// The recursion bound of the importers' converters. One counter per thread
// is shared by every guarded converter of every importer, so at most 64
// guarded calls are active on a thread at once, whatever the importers
// call each other; deep input becomes an error, never a stack overflow.
// Threads never see each other's depth.
#pragma once

#include <cstdint>

#include "libs/vemra/import/errors.h"

namespace tolvo::vemra {

inline constexpr std::uint32_t kImportNestingLimit = 64;

// Held for the life of one guarded converter call: takes a level on entry
// unless 64 are taken already, and gives it back on every way out.
//
//     NestingGuard guard;
//     if (!guard.entered()) return std::unexpected(nesting_error(Importer::Tei));
class NestingGuard {
public:
    NestingGuard();
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

    // False when the limit was reached: the converter must fail at once.
    bool entered() const { return entered_; }

private:
    bool entered_;
};

// The calling thread's count of active guarded calls.
std::uint32_t nesting_depth();

// "nesting deeper than 64 levels" after the importer's prefix.
VemraError nesting_error(Importer importer);

}  // namespace tolvo::vemra
