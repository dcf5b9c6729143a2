// The families behind eval_text_builtin; internal to the built-ins.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/syntax/ast.h"
#include "core/value/value.h"

namespace tolvo::text_family {

struct TextCall {
    const Command& call;
    const Value& topic;
    const std::string& text;  // the topic's display text, made once
};

using Values = std::vector<Value>;

// Each family answers for its own names and gives none for any other.
std::optional<Values> case_and_fold(const TextCall& c);      // upper ... alnum, casefold, deaccent, nfc, nfd
std::optional<Values> cuts_and_counts(const TextCall& c);    // lines, words, ngrams, split, sentences, cc ... sc
std::optional<Values> edits(const TextCall& c);              // s, pad, lpad, rpad, repeat, indent
std::optional<Values> similarity(const TextCall& c);         // levenshtein, jaro_winkler
std::optional<Values> positions_and_stress(const TextCall& c);  // substr, vowels, stress ... accent
std::optional<Values> tokens_and_stems(const TextCall& c);   // tokens, stem

Values one_text(std::string text);
Values one_null();

// The largest text a built-in builds: 64 MiB.
inline constexpr std::size_t kResultByteCap = 67108864;

// Records "NAME(COUNT): the result would exceed 67108864 bytes".
void record_size_cap(std::string_view name, std::string_view count);

}  // namespace tolvo::text_family
