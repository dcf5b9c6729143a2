#include "exec/builtins/collation.h"

#include <memory>
#include <string>
#include <utility>

#include "core/value/order.h"
#include "core/value/text.h"
#include "exec/run/frame.h"
#include "libs/sertalo/collator.h"
#include "libs/sertalo/text.h"

namespace tolvo {

namespace {

const std::string* literal_word(const CommandArg& arg) {
    const ArgLiteral* literal = arg.as<ArgLiteral>();
    return literal ? literal->value.if_text() : nullptr;
}

bool is_atergo(const CommandArg& arg) {
    const std::string* word = literal_word(arg);
    return word && *word == "atergo";
}

std::optional<sertalo::Collator> locale_collator(const std::string& tag) {
    sertalo::CollatorRequest request = sertalo::locale_request(tag);
    request.allow_approximate = true;
    auto collator = sertalo::Collator::for_locale(std::move(request));
    if (!collator) return std::nullopt;
    return std::move(*collator);
}

}  // namespace

TextCompare collator_compare_fn(sertalo::Collator collator, bool atergo) {
    auto shared = std::make_shared<const sertalo::Collator>(std::move(collator));
    if (atergo)
        return [shared](std::string_view a, std::string_view b) { return shared->compare_atergo(a, b); };
    return [shared](std::string_view a, std::string_view b) { return shared->compare(a, b); };
}

int atergo_compare(std::string_view a, std::string_view b) {
    std::size_t i = a.size();
    std::size_t j = b.size();
    while (i > 0 && j > 0) {
        const std::uint32_t ca = sertalo::next_backward(a, i);
        const std::uint32_t cb = sertalo::next_backward(b, j);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (i == 0 && j == 0) return 0;
    return i == 0 ? -1 : 1;
}

std::optional<Collation> sort_collator(const Command& call) {
    bool atergo = false;
    const ArgLiteral* locale = nullptr;
    for (const CommandArg& arg : call.args) {
        if (is_atergo(arg)) atergo = true;
        else if (!locale) locale = arg.as<ArgLiteral>();
    }
    std::optional<sertalo::Collator> collator;
    if (locale) {
        const std::string tag = value_display(locale->value);
        collator = locale_collator(tag);
        if (!collator) record_run_error(call.name + ": no collation for locale " + tag);
    }
    if (collator) return Collation{collator_compare_fn(std::move(*collator), atergo)};
    if (atergo) return Collation{atergo_compare};
    return std::nullopt;
}

std::optional<Collation> run_collator() {
    const std::optional<std::string> locale = run_locale();
    if (!locale) return std::nullopt;
    std::optional<sertalo::Collator> collator = locale_collator(*locale);
    return Collation{collator_compare_fn(collator ? std::move(*collator) : sertalo::Collator::root(), false)};
}

std::weak_ordering collated_compare(const Value& a, const Value& b, const Collation* collation,
                                    const UnitReader& unit_reader) {
    if (collation) {
        const std::string* ta = a.if_text();
        const std::string* tb = b.if_text();
        if (ta && tb && value_sort_key(a, unit_reader).kind == SortKeyKind::Text &&
            value_sort_key(b, unit_reader).kind == SortKeyKind::Text) {
            const int c = collation->compare(*ta, *tb);
            return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
        }
    }
    return compare_values(a, b, unit_reader);
}

}  // namespace tolvo
