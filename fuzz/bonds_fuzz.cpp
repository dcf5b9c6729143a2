// A bond file and a text (split at the first NUL byte): the bond file parses
// (without a folder, so includes fail), the text splits into sentences with
// it and without, and the tier over those sentences gives every token its
// sentence, class and character positions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libs/plexadon/bond_file.h"
#include "text/tier/sentence_spans.h"
#include "text/tier/tier.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string_view bonds_text = input.substr(0, nul);
  const std::string_view text = input.substr(nul + 1);
  tolvo::plexadon::IncludeContext context;
  auto bonds = tolvo::plexadon::parse_bond_file(bonds_text, context);
  const tolvo::plexadon::BondSet* set = bonds ? &*bonds : nullptr;
  if (set) {
    std::size_t covered = 0;
    for (const auto& [start, sentence] : set->split_sentences(text)) {
      if (start != covered) std::abort();
      covered = start + sentence.size();
    }
    if (covered != text.size()) std::abort();
  }
  const tolvo::Tier tier = tolvo::tokenize_words(text, tolvo::sentence_spans(text, set));
  if (tier.sentence_token_starts.size() != tier.sentences.size() + 1) std::abort();
  std::uint32_t last_sentence = 0;
  for (const tolvo::TierToken& t : tier.tokens) {
    if (t.start >= t.end || t.end > text.size() || t.sentence < last_sentence) std::abort();
    if (t.sentence >= tier.sentences.size()) std::abort();
    last_sentence = t.sentence;
    if (tier.chars.position(text, t.end) < tier.chars.position(text, t.start)) std::abort();
    (void)tolvo::token_class_name(t.token_class);
  }
  return 0;
}
