#include "libs/sertalo/collator.h"

#include <stdexcept>
#include <utility>

namespace tolvo::sertalo {

namespace {

CollatorError locale_error(CollatorError::Kind kind, std::string text) {
    CollatorError e;
    e.kind = kind;
    e.text = std::move(text);
    return e;
}

CollatorError tailoring_error(TailoringError error) {
    CollatorError e;
    e.kind = CollatorError::Kind::Tailoring;
    e.tailoring = std::move(error);
    return e;
}

OrderedWeights root_weights(const BaseTable& base) {
    auto weights = build_ordered_weights(BucketList{}, base);
    if (!weights) throw std::logic_error("the empty tailoring resolves against any base");
    return std::move(*weights);
}

void fill_direct_singles(Collator& c) {
    const SinglesMap& singles = std::visit([](const auto& w) -> const SinglesMap& { return w.singles; }, c.weights);
    c.direct_singles.assign(Collator::kDirectSingles, Collator::kNoSingle);
    for (const auto& [cp, e] : singles)
        if (cp < Collator::kDirectSingles) c.direct_singles[cp] = e;
}

}  // namespace

CollatorRequest locale_request(std::string_view locale) { return CollatorRequest{std::string(locale), false, CaseOrder::Ignore}; }

Collator Collator::root() {
    Collator c{"root", root_weights(base_table()), CaseOrder::Ignore, TailoringTier::Perfect, {}};
    fill_direct_singles(c);
    return c;
}

std::expected<Collator, CollatorError> Collator::for_locale(CollatorRequest request) {
    const BaseTable& base = base_table();
    const auto found = lookup_embedded_tailoring(request.locale);
    if (!found) return std::unexpected(locale_error(CollatorError::Kind::UnknownLocale, request.locale));
    if (found->kind == EmbeddedTailoring::Kind::NotSupported)
        return std::unexpected(locale_error(CollatorError::Kind::Unsupported, request.locale));
    Collator out{std::move(request.locale), OrderedWeights{}, request.case_order, TailoringTier::Perfect, {}};
    if (found->kind == EmbeddedTailoring::Kind::Root) {
        out.weights = root_weights(base);
    } else if (found->form == TailoringForm::Text) {
        auto list = parse_bucket_list(found->text);
        if (!list) return std::unexpected(tailoring_error(list.error()));
        out.tier = list->tier.value_or(TailoringTier::Perfect);
        auto weights = build_ordered_weights(*list, base);
        if (!weights) return std::unexpected(tailoring_error(weights.error()));
        out.weights = std::move(*weights);
    } else {
        auto spec = parse_tailoring_spec(found->text);
        if (!spec) return std::unexpected(tailoring_error(spec.error()));
        out.tier = spec->tier;
        auto weights = assign_tailored_weights(*spec, base, fold_table());
        if (!weights) return std::unexpected(tailoring_error(weights.error()));
        out.weights = std::move(*weights);
    }
    if (out.tier == TailoringTier::Approximate && !request.allow_approximate)
        return std::unexpected(locale_error(CollatorError::Kind::ApproximateRequiresOptIn, out.locale));
    if (out.tier == TailoringTier::Unsupported)
        return std::unexpected(locale_error(CollatorError::Kind::Unsupported, out.locale));
    fill_direct_singles(out);
    return out;
}

}  // namespace tolvo::sertalo
