#pragma once
// The number words of the eleven locales, 1 to 100: one producer per locale,
// reached through the locale record's `number_words`.

#include <span>
#include <string_view>

#include "core/time/timex/locale.h"

namespace tolvo {

NumberWords english_number_words();
NumberWords german_number_words();
NumberWords french_number_words();
NumberWords spanish_number_words();
NumberWords italian_number_words();
NumberWords portuguese_number_words();
NumberWords russian_number_words();
NumberWords turkish_number_words();
NumberWords arabic_number_words();
NumberWords chinese_number_words();
NumberWords japanese_number_words();

// The digits 一 to 九, the extra forms of two, 十 to 九十九 and the forms of
// one hundred.
NumberWords cjk_number_words(std::span<const std::string_view> twos, std::span<const std::string_view> hundreds);

}  // namespace tolvo
