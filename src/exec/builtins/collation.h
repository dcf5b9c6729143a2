#pragma once

// The collation a `sort` orders texts by: a locale's collator read forwards, the same read
// from the ends of the texts, or, with no locale, the code points compared from the ends.
// One collation is built per sort and shared by all of its comparisons.

#include <compare>
#include <functional>
#include <optional>
#include <string_view>

#include "core/syntax/ast.h"
#include "core/time/unit_reader.h"
#include "core/value/value.h"

namespace tolvo {

namespace sertalo {
struct Collator;
}

// Two texts to less (-1), equal (0) or greater (1).
using TextCompare = std::function<int(std::string_view, std::string_view)>;

struct Collation {
    TextCompare compare;
};

// Owns the collator for as long as the comparison lives: `Collator::compare`, or
// `Collator::compare_atergo` when `atergo` is set.
TextCompare collator_compare_fn(sertalo::Collator collator, bool atergo);

// Code point by code point from the last characters; a text that runs out first is the lesser.
int atergo_compare(std::string_view a, std::string_view b);

// What the arguments of a `sort` call ask for: the first literal other than "atergo" names a
// locale (approximate tailorings admitted), "atergo" reads from the end. A locale the library
// cannot serve records "sort: no collation for locale " and the tag as a run failure, and the
// sort goes on without it. None when neither is asked for.
std::optional<Collation> sort_collator(const Command& call);

// The collation of the run's locale setting, the root order when the library has none for it;
// none when the run carries no locale.
std::optional<Collation> run_collator();

// With a collation, two texts that read as no number, quantity, period or instant compare by
// it; everything else by the value order.
std::weak_ordering collated_compare(const Value& a, const Value& b, const Collation* collation,
                                    const UnitReader& unit_reader);

}  // namespace tolvo
