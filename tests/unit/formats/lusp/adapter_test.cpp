// The lusp adapter over canonical streams: the tree of namespaces and points, value
// conversion by type and unit, metadata, node identities and locators.
#include <gtest/gtest.h>

#include <limits>

#include "formats/lusp/adapter.h"

namespace tolvo {
namespace {

LuspAdapter open(std::string_view text) {
  auto adapter = LuspAdapter::open_musp_stream(text, std::nullopt);
  EXPECT_TRUE(adapter) << (adapter ? "" : adapter.error().display());
  return std::move(*adapter);
}

// The child of `node` named `name`.
NodeId child(const LuspAdapter& a, NodeId node, std::string_view name) {
  for (NodeId c : a.children(node))
    if (a.name(c) == name) return c;
  ADD_FAILURE() << "no child " << name;
  return 0;
}

TEST(LuspAdapter, NamespacesAndLocators) {
  const LuspAdapter a = open(".!musp\n!str'/a/b::x=1\n!str'/a::y=2\n!str'::x=3\n!str'::x=4\n");
  const NodeId ns_a = child(a, 0, "a");
  const NodeId ns_b = child(a, ns_a, "b");
  EXPECT_EQ(a.locator(ns_b), "/a/b");
  EXPECT_EQ(a.locator(child(a, ns_b, "x")), "/a/b::x");
  EXPECT_EQ(a.locator(child(a, ns_a, "y")), "/a::y");
  EXPECT_EQ(a.locator(child(a, 0, "x")), "::x");
  EXPECT_EQ(a.locator(0), "/");
  EXPECT_EQ(a.locator(999), "/");
  EXPECT_EQ(a.children(0).size(), 3u);
  EXPECT_EQ(a.property(0, "x")->as_text(), "3");
  EXPECT_FALSE(a.property(0, "a"));
  EXPECT_FALSE(a.name(0));
  EXPECT_FALSE(a.parent(0));
  EXPECT_FALSE(a.name(999));
  EXPECT_TRUE(a.children(999).empty());
  EXPECT_FALSE(a.default_value(ns_a));
  EXPECT_TRUE(a.contains(0));
}

TEST(LuspAdapter, QuotedNames) {
  const LuspAdapter a = open(".!musp\n!str'/\"a/b\"::\"x\"\"y\"=1\n");
  const NodeId ns = child(a, 0, "a/b");
  EXPECT_EQ(a.name(a.children(ns)[0]).value_or(""), "x\"y");
}

TEST(LuspAdapter, ValuesByType) {
  const LuspAdapter a = open(
      ".!musp\n!int'::i= 42 \n!int'::j=4.2\n!bool'::b=TRUE\n!bool'::t=true\n!null'::n=7\n!float'::f=-Infinity\n"
      "!float'::g=nan(1)\n!str'::s= x \n!std/time/datetime'::d=2024-02-29T12:00:00Z\n!std/time/date'::e=soon\n"
      "!std/net/port'::p=+443\n!acme/x'::c=5\n!int'::k=+-5\n!float'::h=+1e3\n!int(/^[0-9]+$/[0,9]):m?s'::q=5\n");
  auto value = [&](std::string_view name) { return *a.default_value(child(a, 0, name)); };
  EXPECT_EQ(value("i").as_int(), 42);
  EXPECT_EQ(value("j").as_text(), "4.2");
  EXPECT_EQ(value("b").as_text(), "TRUE");
  EXPECT_TRUE(value("t").as_bool());
  EXPECT_TRUE(value("n").is_null());
  EXPECT_EQ(value("f").as_float(), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(value("g").as_text(), "nan(1)");
  EXPECT_EQ(value("s").as_text(), " x ");
  EXPECT_TRUE(value("d").is_instant());
  EXPECT_EQ(value("e").as_text(), "soon");
  EXPECT_EQ(value("p").as_int(), 443);
  EXPECT_EQ(value("c").as_text(), "5");
  EXPECT_EQ(value("k").as_text(), "+-5");
  EXPECT_EQ(value("h").as_float(), 1000.0);
  // A constraint group is skipped: the unit after it still counts.
  EXPECT_TRUE(value("q").is_quantity());
  EXPECT_EQ(a.metadata(child(a, 0, "p"), "type")->as_text(), "std/net/port");
  EXPECT_FALSE(a.metadata(child(a, 0, "i"), "type"));
}

TEST(LuspAdapter, UnitsGiveQuantitiesAndDurations) {
  const LuspAdapter a = open(".!musp\n!float:km'::d=1.5\n!float:min'::t=1.5\n!float:furlong'::u=2\n!float:rad'::r=1\n");
  const Value d = *a.default_value(child(a, 0, "d"));
  ASSERT_TRUE(d.is_quantity());
  EXPECT_EQ(d.as_quantity().magnitude, 1500.0);
  EXPECT_EQ(d.as_quantity().unit, "m");
  EXPECT_EQ(d.as_quantity().written->unit, "km");
  EXPECT_FALSE(a.metadata(child(a, 0, "d"), "type"));
  EXPECT_EQ(a.metadata(child(a, 0, "d"), "unit")->as_text(), "km");
  const Value t = *a.default_value(child(a, 0, "t"));
  ASSERT_TRUE(t.is_duration());
  EXPECT_EQ(t.as_duration().secs, 90);
  EXPECT_EQ(a.default_value(child(a, 0, "u"))->as_float(), 2.0);
  EXPECT_EQ(a.metadata(child(a, 0, "u"), "unit")->as_text(), "furlong");
  EXPECT_EQ(a.default_value(child(a, 0, "r"))->as_float(), 1.0);
  EXPECT_EQ(a.parse_unit("km/h")->second, "m/s");
}

TEST(LuspAdapter, ProvenanceMetadataAndIdentities) {
  const LuspAdapter a = open(
      ".!musp\n.?s1 https://one.example/x\n!str?s1@2024-01-01T00:00:00Z#d1;s2;+3'::x=1\n!str#only'::y=2\n"
      "!str?s3@20240101T000000Z'::z=3\n!str?;+x'::w=4\n");
  const NodeId x = child(a, 0, "x");
  EXPECT_EQ(a.metadata(x, "source")->as_text(), "s1");
  EXPECT_EQ(a.metadata(x, "timestamp")->as_text(), "2024-01-01T00:00:00Z");
  EXPECT_EQ(a.metadata(x, "dpid")->as_text(), "d1");
  EXPECT_EQ(a.metadata(x, "source-uri")->as_text(), "https://one.example/x");
  EXPECT_EQ(a.metadata(x, "sources")->as_list().size(), 2u);
  EXPECT_FALSE(a.metadata(x, "nope"));
  const auto [identities, elided] = a.node_identities(x);
  ASSERT_EQ(identities.size(), 2u);
  EXPECT_EQ(elided, 3u);
  EXPECT_EQ(identities[0].source.value_or(""), "https://one.example/x");
  EXPECT_EQ(identities[0].node.value_or(""), "d1");
  EXPECT_EQ(identities[0].instant_from, kInstantFromNode);
  EXPECT_EQ(identities[1].source.value_or(""), "s2");
  EXPECT_FALSE(identities[1].instant);
  EXPECT_EQ(a.node_identity(x), identities[0]);
  const NodeId y = child(a, 0, "y");
  EXPECT_EQ(a.metadata(y, "dpid")->as_text(), "only");
  EXPECT_FALSE(a.metadata(y, "source"));
  EXPECT_EQ(a.node_identities(y).first.size(), 1u);
  // The compact form of a timestamp is read too.
  EXPECT_TRUE(a.node_identities(child(a, 0, "z")).first[0].instant);
  EXPECT_EQ(a.node_identities(child(a, 0, "w")).second, 0u);
  EXPECT_TRUE(a.node_identities(0).first.empty());
}

TEST(LuspAdapter, LinesThatAreNoPointsArePassedOver) {
  const LuspAdapter a = open(".!musp\n::plain=1\n!str'nofield=2\n!str'::kept=3\n");
  EXPECT_EQ(a.children(0).size(), 1u);
}

TEST(LuspAdapter, ReaderErrorsFailTheOpener) {
  EXPECT_EQ(LuspAdapter::open_musp_stream(".!musp\nx\n", std::nullopt).error().display(),
            "MISSING_OPERATOR_ERROR (line 2)");
  EXPECT_EQ(LuspAdapter::open_lusp_source(".!musp\n", std::nullopt).error().display(), "FORMAT_KIND_ERROR (line 1)");
  EXPECT_EQ(LuspAdapter::open_wusp_stream(".!wusp\n!str'::a=$b\n", std::nullopt).error().display(),
            "UndefinedReferenceError");
}

}  // namespace
}  // namespace tolvo
