// A CoNLL-U text: it parses or fails with a line message; what parses reads
// as a corpus whose every node answers (children, links, backlinks, the
// token columns); and a prose of its forms takes it as an annotation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "text/model/model.h"
#include "text/readers/conllu/parse.h"

namespace {

void ask(const tolvo::TextModel& model, tolvo::NodeId node) {
  (void)model.text_node_path(node);
  (void)model.parent(node);
  (void)model.traits(node);
  (void)model.links(node);
  (void)model.backlinks(node);
  for (const char* name : {"text", "lemma", "upos", "mwt", "entity", "mention", "SpaceAfter"})
    (void)model.property(node, name);
  for (const char* key : {"n", "sentence", "at", "end", "mwt", "entity", "mention"}) (void)model.metadata(node, key);
}

void walk(const tolvo::TextModel& model) {
  std::vector<tolvo::NodeId> todo{tolvo::TextModel::root_id};
  for (std::size_t seen = 0; !todo.empty() && seen < 20000; ++seen) {
    const tolvo::NodeId node = todo.back();
    todo.pop_back();
    ask(model, node);
    for (const tolvo::NodeId child : model.children(node)) todo.push_back(child);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto parsed = tolvo::parse_conllu(text);
  (void)tolvo::looks_like_conllu(text);
  if (!parsed) {
    if (!parsed.error().starts_with("CoNLL-U line ")) std::abort();
    return 0;
  }
  auto corpus = tolvo::TextModel::from_conllu_corpus(text);
  if (!corpus) std::abort();
  walk(*corpus);
  std::string prose;
  for (const auto& sentence : parsed->sentences)
    for (const auto& token : sentence.tokens) prose += token.form + " ";
  tolvo::TextModel model = tolvo::TextModel::from_plain_text(prose);
  if (!model.annotate_conllu(text)) walk(model);
  return 0;
}
