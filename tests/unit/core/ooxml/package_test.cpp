// Office packages: part names resolved through relationships, and namespace
// prefixes made the ones the Office readers match.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/ooxml/package.h"

namespace tolvo::ooxml {
namespace {

constexpr const char* kW = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

struct ResolveCase {
    const char* source;
    const char* target;
    const char* part;
};

class ResolvePart : public testing::TestWithParam<ResolveCase> {};

TEST_P(ResolvePart, Resolves) {
    EXPECT_EQ(resolve_part_name(GetParam().source, GetParam().target), GetParam().part)
        << GetParam().source << " + " << GetParam().target;
}

INSTANTIATE_TEST_SUITE_P(Names, ResolvePart, testing::Values(
    ResolveCase{"", "word/document.xml", "word/document.xml"},
    ResolveCase{"", "/word/document.xml", "word/document.xml"},
    ResolveCase{"word/document.xml", "styles.xml", "word/styles.xml"},
    ResolveCase{"doc/main.xml", "../notes/./foot.xml", "notes/foot.xml"},
    ResolveCase{"doc/main.xml", "/look.xml", "look.xml"},
    ResolveCase{"doc/main.xml", "../../../x.xml", "x.xml"},
    ResolveCase{"main.xml", "media//a.png", "media/a.png"}));

TEST(OfficePackage, RelationshipsPartNames) {
    EXPECT_EQ(relationships_part_name(""), "_rels/.rels");
    EXPECT_EQ(relationships_part_name("word/document.xml"), "word/_rels/document.xml.rels");
    EXPECT_EQ(relationships_part_name("main.xml"), "_rels/main.xml.rels");
}

TEST(OfficePackage, MainPartFromThePackageRelationships) {
    const std::string rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/package/2006/relationships/"
        "metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId1\" Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument\" "
        "Target=\"/doc/main.xml\"/></Relationships>";
    const auto every_part = [](std::string_view) { return true; };
    EXPECT_EQ(main_part_name(rels, "word/document.xml", every_part), "doc/main.xml");
    EXPECT_EQ(main_part_name(std::nullopt, "word/document.xml", every_part), "word/document.xml");
    EXPECT_EQ(main_part_name("<Relationships><Relationship Type=\"x/otherDocument\" Target=\"a\"/>", "d.xml", every_part),
              "d.xml");
    // A target the package lacks gives way to the usual part, when that is there.
    const auto usual_only = [](std::string_view name) { return name == "word/document.xml"; };
    EXPECT_EQ(main_part_name(rels, "word/document.xml", usual_only), "word/document.xml");
    EXPECT_EQ(main_part_name(rels, "word/document.xml", [](std::string_view) { return false; }), "doc/main.xml");
    const std::vector<PackageRelationship> read = read_package_relationships(rels);
    ASSERT_EQ(read.size(), 2U);
    EXPECT_EQ(read[1].id, "rId1");
    // An external target is no part of the package.
    const std::vector<PackageRelationship> external = read_package_relationships(
        "<Relationships><Relationship Type=\"t/styles\" Target=\"http://x/s.xml\" TargetMode=\"External\"/>"
        "<Relationship Type=\"t/styles\" Target=\"s.xml\"/></Relationships>");
    EXPECT_EQ(related_part(external, "w/d.xml", "styles"), "w/s.xml");
    EXPECT_EQ(related_part(external, "w/d.xml", "les"), std::nullopt);
}

TEST(OfficePackage, RelationshipValuesAndDamagedMarkup) {
    const std::vector<PackageRelationship> read = read_package_relationships(
        "<?xml version='1.0'?><!-- <Relationship Target=\"no\"/> --><pr:Relationships xmlns:pr='x'>"
        "<pr:Relationship Id = 'a' Type=\"t/x\" Target='a&amp;b&#x263A;&#65;&bogus;&#xD800;.xml'/>"
        "<Relationship Id=\"noTarget\"/><Relationship Target=\"unclosed");
    ASSERT_EQ(read.size(), 1U);
    EXPECT_EQ(read[0].id, "a");
    EXPECT_EQ(read[0].type, "t/x");
    EXPECT_EQ(read[0].target, "a&b\xE2\x98\xBA" "A&bogus;&#xD800;.xml");
    EXPECT_FALSE(read[0].external);
}

struct PrefixCase {
    const char* name;
    std::string text;
    std::optional<std::string> renamed;
};

void PrintTo(const PrefixCase& c, std::ostream* os) { *os << c.name; }

class Prefixes : public testing::TestWithParam<PrefixCase> {};

TEST_P(Prefixes, Renames) { EXPECT_EQ(conventional_prefixes(GetParam().text), GetParam().renamed); }

const std::string kDecl = std::string("xmlns:ns0=\"") + kW + "\"";

INSTANTIATE_TEST_SUITE_P(Texts, Prefixes, testing::Values(
    PrefixCase{"usual_prefixes_unchanged", std::string("<w:p xmlns:w=\"") + kW + "\"><w:t>x</w:t></w:p>", std::nullopt},
    PrefixCase{"unknown_namespaces_unchanged", "<a:b xmlns:a=\"urn:x\"/>", std::nullopt},
    PrefixCase{"ns0", "<?xml version=\"1.0\"?><ns0:p " + kDecl + "><ns0:r ns0:val='a&amp;ns0:b'>ns0:t</ns0:r></ns0:p>",
               std::string("<?xml version=\"1.0\"?><w:p xmlns:w=\"") + kW +
                   "\"><w:r w:val='a&amp;ns0:b'>ns0:t</w:r></w:p>"},
    PrefixCase{"markup_left_alone",
               "<ns0:p " + kDecl + "><!-- <ns0:x> --><![CDATA[<ns0:y>]]><?pi <ns0:z>?><ns0:br/></ns0:p>",
               std::string("<w:p xmlns:w=\"") + kW + "\"><!-- <ns0:x> --><![CDATA[<ns0:y>]]><?pi <ns0:z>?><w:br/></w:p>"},
    PrefixCase{"default_namespace", std::string("<document xmlns=\"") + kW + "\"><p/></document>",
               std::string("<w:document xmlns:w=\"") + kW + "\"><w:p/></w:document>"},
    PrefixCase{"default_with_a_prefix_too",
               std::string("<document xmlns=\"") + kW + "\" " + kDecl + "><p ns0:a=\"1\"/></document>",
               std::string("<w:document xmlns=\"") + kW + "\" xmlns:w=\"" + kW + "\"><w:p w:a=\"1\"/></w:document>"},
    PrefixCase{"usual_name_bound_elsewhere_moves_aside",
               "<ns0:p " + kDecl + " xmlns:w=\"urn:other\"><w:x/></ns0:p>",
               std::string("<w:p xmlns:w=\"") + kW + "\" xmlns:_w=\"urn:other\"><_w:x/></w:p>"},
    PrefixCase{"cut_text_ends_cleanly", "<ns0:p " + kDecl + "><ns0:r a=\"unclosed",
               std::string("<w:p xmlns:w=\"") + kW + "\"><w:r a=\"unclosed"}),
    [](const testing::TestParamInfo<PrefixCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvo::ooxml
