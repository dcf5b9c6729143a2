#pragma once

// The public face of the collation library: a ready ordering of texts for one locale, the
// root order or a locale's embedded tailoring, compared level by level without sort keys,
// forwards or from the ends of the texts.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "libs/sertalo/errors.h"
#include "libs/sertalo/tailoring.h"
#include "libs/sertalo/weights.h"

namespace tolvo::sertalo {

// Whether and how the third level (case) is compared.
enum class CaseOrder : std::uint8_t { Ignore = 0, UpperFirst = 1, LowerFirst = 2 };

struct CollatorRequest {
    std::string locale;
    bool allow_approximate = false;
    CaseOrder case_order = CaseOrder::Ignore;
};

CollatorRequest locale_request(std::string_view locale);

struct Collator {
    std::string locale;
    std::variant<OrderedWeights, TailoredWeights> weights;
    CaseOrder case_order = CaseOrder::Ignore;
    TailoringTier tier = TailoringTier::Perfect;
    // The tailored elements of the code points below kDirectSingles, kNoSingle where there is
    // none: most texts are made of them, and a hash lookup per code point dominated comparing.
    // Filled by `root` and `for_locale`; left empty, the comparison asks the map.
    std::vector<CollationElement> direct_singles;

    static constexpr std::uint32_t kDirectSingles = 0x300;
    static constexpr CollationElement kNoSingle = 0xFF;  // no element has a low byte

    static Collator root();
    static std::expected<Collator, CollatorError> for_locale(CollatorRequest request);

    // -1, 0 or 1.
    int compare(std::string_view a, std::string_view b) const;
    // Both texts read from their ends, the elements of each code point reversed too.
    int compare_atergo(std::string_view a, std::string_view b) const;
};

}  // namespace tolvo::sertalo
