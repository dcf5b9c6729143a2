// A bond file and a text (split at the first NUL byte): the bond file parses
// (without a folder, so includes fail), the text splits into sentences with
// it, covering the text exactly, and a plain-text model segmented with it
// answers every sentence and token: children, path, parent, traits,
// properties and metadata.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libs/plexadon/bond_file.h"
#include "text/model/model.h"

namespace {

void ask(const tolvo::TextModel& model, tolvo::NodeId node) {
  (void)model.text_node_path(node);
  (void)model.parent(node);
  (void)model.traits(node);
  (void)model.default_value(node);
  for (const char* name : {"text", "lower", "class", "sentence", "ord", "cite"}) (void)model.property(node, name);
  for (const char* key : {"n", "sentence", "at", "end"}) (void)model.metadata(node, key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  if (nul == std::string_view::npos) return 0;
  const std::string_view text = input.substr(nul + 1);
  tolvo::plexadon::IncludeContext context;
  auto bonds = tolvo::plexadon::parse_bond_file(input.substr(0, nul), context);
  if (!bonds) return 0;
  std::size_t covered = 0;
  for (const auto& [start, sentence] : bonds->split_sentences(text)) {
    if (start != covered) std::abort();
    covered = start + sentence.size();
  }
  if (covered != text.size()) std::abort();

  tolvo::TextModel model = tolvo::TextModel::from_plain_text(text);
  model.segment_sentences(std::move(*bonds));
  for (tolvo::NodeId block : model.children(tolvo::TextModel::root_id)) {
    for (tolvo::NodeId sentence : model.children(block)) {
      ask(model, sentence);
      for (tolvo::NodeId token : model.children(sentence)) {
        if (model.parent(token) != sentence) std::abort();
        ask(model, token);
      }
    }
  }
  (void)model.find_by_trait_value(tolvo::TextModel::root_id, "token", "lower", tolvo::Value::make_text("a"));
  return 0;
}
