// The Snowball stemmer's functions that the word tokens call, found in libstemmer on their first
// call (see core/loader/lazy_library.h), so that loading the program does not load it.

#include <libstemmer.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kStemmer{"libstemmer.so.0d", "libstemmer0d"};

}  // namespace

TOLVO_LAZY_FUNCTION(kStemmer, sb_stemmer*, sb_stemmer_new, (const char* algorithm, const char* encoding),
                    (algorithm, encoding))
TOLVO_LAZY_FUNCTION(kStemmer, void, sb_stemmer_delete, (sb_stemmer * stemmer), (stemmer))
TOLVO_LAZY_FUNCTION(kStemmer, const sb_symbol*, sb_stemmer_stem, (sb_stemmer * stemmer, const sb_symbol* word, int size),
                    (stemmer, word, size))
TOLVO_LAZY_FUNCTION(kStemmer, int, sb_stemmer_length, (sb_stemmer * stemmer), (stemmer))
