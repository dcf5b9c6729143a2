// The libbz2 functions the zip and tar readers call, found in the library on their first call
// (see core/loader/lazy_library.h), so that loading the program does not load libbz2.

#include <bzlib.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kBzip2{"libbz2.so.1.0", "libbz2-1.0"};

}  // namespace

TOLVO_LAZY_FUNCTION(kBzip2, int, BZ2_bzDecompressInit, (bz_stream * stream, int verbosity, int small),
                    (stream, verbosity, small))
TOLVO_LAZY_FUNCTION(kBzip2, int, BZ2_bzDecompress, (bz_stream * stream), (stream))
TOLVO_LAZY_FUNCTION(kBzip2, int, BZ2_bzDecompressEnd, (bz_stream * stream), (stream))
