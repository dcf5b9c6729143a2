// The ICU functions the text services call, found in the library on their first call (see
// core/loader/lazy_library.h), so that loading the program does not load ICU: most queries
// never ask for a character property, a normalisation or a text boundary. ICU's headers give
// each function its versioned name (u_charType_72), which is the name defined and looked up.

#include <unicode/ubidi.h>
#include <unicode/ubrk.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/uvernum.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kIcu{"libicuuc.so." U_ICU_VERSION_SHORT, "libicu" U_ICU_VERSION_SHORT};

}  // namespace

TOLVO_LAZY_FUNCTION(kIcu, int8_t, u_charType, (UChar32 c), (c))
TOLVO_LAZY_FUNCTION(kIcu, uint8_t, u_getCombiningClass, (UChar32 c), (c))
TOLVO_LAZY_FUNCTION(kIcu, int32_t, u_getIntPropertyValue, (UChar32 c, UProperty which), (c, which))
TOLVO_LAZY_FUNCTION(kIcu, UBool, u_hasBinaryProperty, (UChar32 c, UProperty which), (c, which))
TOLVO_LAZY_FUNCTION(kIcu, UBool, u_isUAlphabetic, (UChar32 c), (c))
TOLVO_LAZY_FUNCTION(kIcu, UBool, u_isULowercase, (UChar32 c), (c))
TOLVO_LAZY_FUNCTION(kIcu, UBool, u_isUUppercase, (UChar32 c), (c))
TOLVO_LAZY_FUNCTION(kIcu, UBool, u_isUWhiteSpace, (UChar32 c), (c))
TOLVO_LAZY_FUNCTION(kIcu, UChar32, u_charFromName, (UCharNameChoice choice, const char* name, UErrorCode* status),
                    (choice, name, status))
TOLVO_LAZY_FUNCTION(kIcu, UChar*, u_strFromUTF8WithSub,
                    (UChar * dest, int32_t capacity, int32_t* length, const char* src, int32_t src_length,
                     UChar32 substitute, int32_t* substitutions, UErrorCode* status),
                    (dest, capacity, length, src, src_length, substitute, substitutions, status))
TOLVO_LAZY_FUNCTION(kIcu, char*, u_strToUTF8,
                    (char* dest, int32_t capacity, int32_t* length, const UChar* src, int32_t src_length,
                     UErrorCode* status),
                    (dest, capacity, length, src, src_length, status))
TOLVO_LAZY_FUNCTION(kIcu, UCharDirection, u_charDirection, (UChar32 c), (c))
TOLVO_LAZY_FUNCTION(kIcu, UBiDi*, ubidi_open, (), ())
TOLVO_LAZY_FUNCTION(kIcu, void, ubidi_close, (UBiDi * bidi), (bidi))
TOLVO_LAZY_FUNCTION(kIcu, void, ubidi_setReorderingMode, (UBiDi * bidi, UBiDiReorderingMode mode), (bidi, mode))
TOLVO_LAZY_FUNCTION(kIcu, void, ubidi_setPara,
                    (UBiDi * bidi, const UChar* text, int32_t length, UBiDiLevel level, UBiDiLevel* levels,
                     UErrorCode* status),
                    (bidi, text, length, level, levels, status))
TOLVO_LAZY_FUNCTION(kIcu, int32_t, ubidi_writeReordered,
                    (UBiDi * bidi, UChar* dest, int32_t capacity, uint16_t options, UErrorCode* status),
                    (bidi, dest, capacity, options, status))
TOLVO_LAZY_FUNCTION(kIcu, const UBiDiLevel*, ubidi_getLevels, (UBiDi * bidi, UErrorCode * status), (bidi, status))
TOLVO_LAZY_FUNCTION(kIcu, void, ubidi_getVisualMap, (UBiDi * bidi, int32_t * map, UErrorCode * status),
                    (bidi, map, status))
TOLVO_LAZY_FUNCTION(kIcu, UChar32, u_charMirror, (UChar32 c), (c))
TOLVO_LAZY_FUNCTION(kIcu, UBreakIterator*, ubrk_open,
                    (UBreakIteratorType type, const char* locale, const UChar* text, int32_t length,
                     UErrorCode* status),
                    (type, locale, text, length, status))
TOLVO_LAZY_FUNCTION(kIcu, void, ubrk_close, (UBreakIterator * iterator), (iterator))
TOLVO_LAZY_FUNCTION(kIcu, int32_t, ubrk_next, (UBreakIterator * iterator), (iterator))
TOLVO_LAZY_FUNCTION(kIcu, void, ubrk_setText,
                    (UBreakIterator * iterator, const UChar* text, int32_t length, UErrorCode* status),
                    (iterator, text, length, status))
TOLVO_LAZY_FUNCTION(kIcu, void, ubrk_setUText, (UBreakIterator * iterator, UText* text, UErrorCode* status),
                    (iterator, text, status))
TOLVO_LAZY_FUNCTION(kIcu, UText*, utext_openUTF8, (UText * text, const char* s, int64_t length, UErrorCode* status),
                    (text, s, length, status))
TOLVO_LAZY_FUNCTION(kIcu, UText*, utext_close, (UText * text), (text))
TOLVO_LAZY_FUNCTION(kIcu, UCaseMap*, ucasemap_open, (const char* locale, uint32_t options, UErrorCode* status),
                    (locale, options, status))
TOLVO_LAZY_FUNCTION(kIcu, void, ucasemap_close, (UCaseMap * map), (map))
TOLVO_LAZY_FUNCTION(kIcu, int32_t, ucasemap_utf8ToLower,
                    (const UCaseMap* map, char* dest, int32_t capacity, const char* src, int32_t length,
                     UErrorCode* status),
                    (map, dest, capacity, src, length, status))
TOLVO_LAZY_FUNCTION(kIcu, int32_t, ucasemap_utf8ToUpper,
                    (const UCaseMap* map, char* dest, int32_t capacity, const char* src, int32_t length,
                     UErrorCode* status),
                    (map, dest, capacity, src, length, status))
TOLVO_LAZY_FUNCTION(kIcu, UIDNA*, uidna_openUTS46, (uint32_t options, UErrorCode* status), (options, status))
TOLVO_LAZY_FUNCTION(kIcu, int32_t, uidna_nameToASCII,
                    (const UIDNA* idna, const UChar* name, int32_t length, UChar* dest, int32_t capacity,
                     UIDNAInfo* info, UErrorCode* status),
                    (idna, name, length, dest, capacity, info, status))
TOLVO_LAZY_FUNCTION(kIcu, const UNormalizer2*, unorm2_getNFCInstance, (UErrorCode * status), (status))
TOLVO_LAZY_FUNCTION(kIcu, const UNormalizer2*, unorm2_getNFDInstance, (UErrorCode * status), (status))
TOLVO_LAZY_FUNCTION(kIcu, int32_t, unorm2_normalize,
                    (const UNormalizer2* normalizer, const UChar* src, int32_t length, UChar* dest, int32_t capacity,
                     UErrorCode* status),
                    (normalizer, src, length, dest, capacity, status))
TOLVO_LAZY_FUNCTION(kIcu, int32_t, unorm2_getDecomposition,
                    (const UNormalizer2* normalizer, UChar32 c, UChar* dest, int32_t capacity, UErrorCode* status),
                    (normalizer, c, dest, capacity, status))
