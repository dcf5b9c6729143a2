// The CoNLL-U writer over small token trees: sentence groups and their comment lines, the ten
// columns with their fallbacks, heads, multiword tokens and the token search.
#include "exec/render/conllu.h"

#include <gtest/gtest.h>

#include "support/doc_tree.h"
#include "exec/render/text.h"

namespace tolvo {
namespace {

using doctest::DocTreeAdapter;

NodeId token(DocTreeAdapter& tree, NodeId parent, const char* form, std::optional<std::int64_t> sentence,
             std::initializer_list<std::pair<const char*, const char*>> props = {}) {
  const NodeId t = tree.add(parent, "token", form);
  if (sentence) tree.meta(t, "sentence", Value::make_int(*sentence));
  for (const auto& [k, v] : props) tree.prop(t, k, v);
  return t;
}

TEST(Conllu, TwoSentencesWithTheirComments) {
  DocTreeAdapter tree;
  const NodeId para = tree.add(0, "paragraph", "It rains. We stay.");
  const NodeId s1 = tree.add(para, "sentence", "It rains.");
  tree.prop(s1, "id", "s1");
  const NodeId s2 = tree.add(para, "sentence", "We stay.");
  tree.prop(s2, "id", "s2");
  const NodeId it = token(tree, s1, "It", 0, {{"sentence", "It rains."}, {"upos", "PRON"}, {"deprel", "nsubj"}});
  const NodeId rains = token(tree, s1, "rains", 0, {{"lemma", "rain"}, {"upos", "VERB"}, {"deprel", "root"}});
  tree.link(it, "head", rains);
  token(tree, s1, ".", 0, {{"upos", "PUNCT"}});
  token(tree, s2, "We", 1, {{"sentence", "We stay."}, {"feats", "Number=Plur"}, {"misc", "SpaceAfter=No"}});
  EXPECT_EQ(conllu_text(tree, {para}),
            "# sent_id = s1\n# text = It rains.\n"
            "1\tIt\t_\tPRON\t_\t_\t2\tnsubj\t_\t_\n"
            "2\trains\train\tVERB\t_\t_\t0\troot\t_\t_\n"
            "3\t.\t_\tPUNCT\t_\t_\t_\t_\t_\t_\n"
            "\n"
            "# sent_id = s2\n# text = We stay.\n"
            "1\tWe\t_\t_\t_\tNumber=Plur\t_\t_\t_\tSpaceAfter=No\n");
  EXPECT_EQ(render_node(tree, para, RenderKind::Conllu), conllu_text(tree, {para}));
}

TEST(Conllu, IdsAndHeads) {
  DocTreeAdapter tree;
  const NodeId s = tree.add(0, "sentence");
  const NodeId a = token(tree, s, "a", 0, {{"id", "3"}, {"deprel", "dep"}});
  const NodeId b = token(tree, s, "b", 0, {{"deprel", "dep"}});
  const NodeId c = token(tree, s, "c", 0, {{"deprel", "dep"}});
  const NodeId other = token(tree, s, "d", 1);
  tree.link(b, "next", c);  // only the "head" label counts
  tree.link(b, "head", a);  // a head with its own id
  tree.link(c, "head", b);  // a head in the group, numbered by position
  tree.link(a, "head", other);  // a head in another sentence, without an id
  EXPECT_EQ(conllu_text(tree, {s}),
            "3\ta\t_\t_\t_\t_\t1\tdep\t_\t_\n"
            "2\tb\t_\t_\t_\t_\t3\tdep\t_\t_\n"
            "3\tc\t_\t_\t_\t_\t2\tdep\t_\t_\n"
            "\n"
            "1\td\t_\t_\t_\t_\t_\t_\t_\t_\n");
}

TEST(Conllu, MultiwordTokensAreWrittenOnceBeforeTheirFirstWord) {
  DocTreeAdapter tree;
  const NodeId s = tree.add(0, "sentence");
  const std::tuple<const char*, const char*, const char*> words[] = {
      {"de", "1-2", "du"}, {"le", "1-2", "du"}, {"a", "3-4", "au"}, {"le", "3-4", "au"}, {"x", nullptr, nullptr},
      {"y", "3-4", nullptr}};
  for (const auto& [form, range, surface] : words) {
    const NodeId t = token(tree, s, form, 0);
    if (range) tree.meta(t, "mwt", range);
    if (surface) tree.prop(t, "mwt", surface);
  }
  const std::string underscores = "\t_\t_\t_\t_\t_\t_\t_\t_\n";
  EXPECT_EQ(conllu_text(tree, {s}),
            "1-2\tdu" + underscores + "1\tde" + underscores + "2\tle" + underscores +
                "3-4\tau" + underscores + "3\ta" + underscores + "4\tle" + underscores +
                "5\tx" + underscores + "3-4\t" + underscores + "6\ty" + underscores);
}

TEST(Conllu, TokenSearch) {
  DocTreeAdapter tree;
  // A token's own children are not searched.
  const NodeId outer = token(tree, 0, "outer", std::nullopt);
  token(tree, outer, "inner", std::nullopt);
  EXPECT_EQ(conllu_text(tree, {outer}), "1\touter\t_\t_\t_\t_\t_\t_\t_\t_\n");
  // Unnumbered tokens under other nodes form one group; a non-text form is its display text.
  const NodeId block = tree.add(0, "paragraph");
  token(tree, tree.add(block, "sentence"), "a", std::nullopt);
  tree.add(tree.add(block, std::nullopt), "token", Value::make_int(2));
  tree.add(block, "token");
  const std::string lines = "1\ta\t_\t_\t_\t_\t_\t_\t_\t_\n2\t2\t_\t_\t_\t_\t_\t_\t_\t_\n3\t\t_\t_\t_\t_\t_\t_\t_\t_\n";
  EXPECT_EQ(conllu_text(tree, {block}), lines);
  // The tokens of several nodes are gathered into one list before grouping.
  EXPECT_EQ(conllu_text(tree, {block, outer}), lines + "4\touter\t_\t_\t_\t_\t_\t_\t_\t_\n");
  EXPECT_EQ(conllu_text(tree, {}), "");
  EXPECT_EQ(conllu_text(tree, {tree.add(0, "paragraph", "no tokens")}), "");
}

TEST(Conllu, TokensDeeperThanTheBoundAreNotFound) {
  DocTreeAdapter tree;
  NodeId at = tree.add(0, std::nullopt);
  const NodeId top = at;
  // The token one below depth 128 is found; one further down is not.
  for (unsigned depth = 1; depth <= kConlluMaxDepth; ++depth) at = tree.add(at, std::nullopt);
  token(tree, at, "found", std::nullopt);
  token(tree, tree.add(at, std::nullopt), "lost", std::nullopt);
  EXPECT_EQ(conllu_text(tree, {top}), "1\tfound\t_\t_\t_\t_\t_\t_\t_\t_\n");
}

TEST(Conllu, MistypedReadsTakeTheFallbacks) {
  DocTreeAdapter tree;
  const NodeId s = tree.add(0, "sentence");
  tree.prop(s, "id", "");
  const NodeId t = token(tree, s, "w", std::nullopt, {{"id", ""}, {"sentence", ""}});
  tree.meta(t, "sentence", "0");
  tree.meta(t, "mwt", Value::make_int(1));
  tree.prop(t, "lemma", Value::make_int(5));
  EXPECT_EQ(conllu_text(tree, {s}), "1\tw\t_\t_\t_\t_\t_\t_\t_\t_\n");
}

}  // namespace
}  // namespace tolvo
