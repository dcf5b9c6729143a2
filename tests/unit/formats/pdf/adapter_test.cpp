#include "formats/pdf/adapter.h"

#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <sstream>

#include "formats/pdf/pdf_builder.h"

namespace tolvo {
namespace {

std::string value_text(const Value& v) {
    if (v.is_null()) return "null";
    if (v.is_text()) return "\"" + v.as_text() + "\"";
    if (v.is_bool()) return v.as_bool() ? "true" : "false";
    if (v.is_int()) return std::to_string(v.as_int());
    char buf[32];
    auto end = std::to_chars(buf, buf + sizeof buf, v.as_float()).ptr;
    return std::string(buf, end) + "f";
}

// One node as the cases write it: name, properties, its value after "=",
// metadata after "#", links after "->" and backlinks after "<-" (with the
// locators of the other ends), then the names of its children.
std::string describe(const PdfAdapter& a, NodeId node) {
    std::string out = a.name(node).value_or("(root)");
    for (const auto& [name, value] : a.nodes()[node].properties) out += " " + name + "=" + value_text(value);
    if (auto v = a.default_value(node)) out += " =" + value_text(*v);
    if (auto length = a.metadata(node, "stream-length")) out += " #stream-length=" + value_text(*length);
    for (const Link& l : a.links(node)) out += " " + l.label + "->" + a.locator(l.node);
    for (const Link& l : a.backlinks(node)) out += " " + l.label + "<-" + a.locator(l.node);
    std::string children;
    for (NodeId child : a.children(node)) children += (children.empty() ? "" : " ") + a.name(child).value_or("");
    if (!children.empty()) out += " [" + children + "]";
    return out;
}

std::optional<NodeId> node_at(const PdfAdapter& a, const std::string& locator) {
    for (NodeId node = 0; node < a.nodes().size(); ++node)
        if (a.locator(node) == locator) return node;
    return std::nullopt;
}

PdfAdapter open_ok(const std::string& bytes) {
    auto a = PdfAdapter::open(bytes);
    EXPECT_TRUE(a) << a.error();
    return a ? std::move(*a) : PdfAdapter();
}

struct NodeCase {
    const char* what;
    std::vector<std::string> objects;
    std::string trailer;
    std::string locator;  // the first node with this locator
    std::string described;
};

void PrintTo(const NodeCase& c, std::ostream* os) { *os << c.what; }

class PdfNodes : public ::testing::TestWithParam<NodeCase> {};

TEST_P(PdfNodes, Described) {
    const NodeCase& c = GetParam();
    PdfAdapter a = open_ok(pdf_of(c.objects, c.trailer.empty() ? "/Root 1 0 R" : c.trailer));
    auto node = node_at(a, c.locator);
    ASSERT_TRUE(node) << c.locator;
    EXPECT_EQ(describe(a, *node), c.described);
}

const std::string kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const std::string kPages = "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>";
const std::string kBare = "<< /Type /Catalog >>";
const std::string kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

INSTANTIATE_TEST_SUITE_P(
    Cases, PdfNodes,
    ::testing::Values(
        NodeCase{"catalog", {kCatalog, kPages, kPage, kPage}, "", "/objects/Catalog(1 0)",
                 "Catalog id=\"1 0\" Type=\"Catalog\" Pages->/objects/Pages(2 0) Root<-/trailer"},
        NodeCase{"kids", {kCatalog, kPages, kPage, kPage}, "", "/objects/Pages(2 0)",
                 "Pages id=\"2 0\" Type=\"Pages\" Count=2 Kids->/objects/Page(3 0) Kids->/objects/Page(4 0) "
                 "Pages<-/objects/Catalog(1 0) Parent<-/objects/Page(3 0) Parent<-/objects/Page(4 0) [Kids]"},
        NodeCase{"kids child", {kCatalog, kPages, kPage, kPage}, "", "/objects/Pages(2 0)/Kids", "Kids"},
        NodeCase{"kid backlink", {kCatalog, kPages, kPage, kPage}, "", "/objects/Page(4 0)",
                 "Page id=\"4 0\" Type=\"Page\" Parent->/objects/Pages(2 0) Kids<-/objects/Pages(2 0) [MediaBox]"},
        NodeCase{"array items", {kCatalog, kPages, kPage, kPage}, "", "/objects/Page(3 0)/MediaBox",
                 "MediaBox [item item item item]"},
        NodeCase{"no type", {"<< /A 1 >>"}, "", "/objects/object(1 0)", "object id=\"1 0\" A=1 Root<-/trailer"},
        NodeCase{"type not a name", {"<< /Type (Catalog) >>"}, "", "/objects/object(1 0)",
                 "object id=\"1 0\" Type=\"Catalog\" Root<-/trailer"},
        NodeCase{"integer object", {kBare, "44"}, "", "/objects/object(2 0)", "object id=\"2 0\" =44"},
        NodeCase{"reference object", {kBare, "1 0 R"}, "", "/objects/object(2 0)", "object id=\"2 0\""},
        NodeCase{"null object", {kBare, "null"}, "", "/objects/object(2 0)", "object id=\"2 0\" =null"},
        NodeCase{"UTF-16 with odd byte", {"<< /T <FEFF0048006921> >>"}, "", "/objects/object(1 0)",
                 "object id=\"1 0\" T=\"Hi\" Root<-/trailer"},
        NodeCase{"unpaired surrogate", {"<< /T <FEFFD800> >>"}, "", "/objects/object(1 0)",
                 "object id=\"1 0\" T=\"\xEF\xBF\xBD\" Root<-/trailer"},
        NodeCase{"Latin-1 byte", {"<< /T (\\351) /U <80> >>"}, "", "/objects/object(1 0)",
                 "object id=\"1 0\" T=\"\xC3\xA9\" U=\"\xC2\x80\" Root<-/trailer"},
        NodeCase{"names", {"<< /Type /Caf#C3#A9 /N /#FF >>"}, "", "/objects/Caf\xC3\xA9(1 0)",
                 "Caf\xC3\xA9 id=\"1 0\" Type=\"Caf\xC3\xA9\" N=\"\xEF\xBF\xBD\" Root<-/trailer"},
        NodeCase{"reals keep doubles", {"[0.1 123456789.0 +1.5 -.5 3]"}, "", "/objects/object(1 0)",
                 "object id=\"1 0\" Root<-/trailer [item item item item item]"},
        NodeCase{"file order, null kept", {"<< /Zeta 1 /Alpha true /Mid null /Beta /N >>"}, "",
                 "/objects/object(1 0)",
                 "object id=\"1 0\" Zeta=1 Alpha=true Mid=null Beta=\"N\" Root<-/trailer"},
        NodeCase{"repeated key", {"<< /B 1 /A 2 /B 3 >>"}, "", "/objects/object(1 0)",
                 "object id=\"1 0\" B=3 A=2 Root<-/trailer"},
        NodeCase{"missing target skipped", {"<< /X 99 0 R /Y 1 >>"}, "", "/objects/object(1 0)",
                 "object id=\"1 0\" Y=1 Root<-/trailer"},
        NodeCase{"self reference", {"<< /Me 1 0 R >>"}, "", "/objects/object(1 0)",
                 "object id=\"1 0\" Me->/objects/object(1 0) Root<-/trailer Me<-/objects/object(1 0)"},
        NodeCase{"nested references", {"<< /A [[1 0 R] << /K 1 0 R >> 1 0 R] >>"}, "", "/objects/object(1 0)",
                 "object id=\"1 0\" A->/objects/object(1 0) A->/objects/object(1 0) Root<-/trailer "
                 "A<-/objects/object(1 0) A<-/objects/object(1 0) K<-/objects/object(1 0)/A/item [A]"},
        NodeCase{"array object links", {kBare, "[1 0 R (x)]"}, "", "/objects/object(2 0)",
                 "object id=\"2 0\" item->/objects/Catalog(1 0) [item]"},
        NodeCase{"trailer", {kCatalog, "<< /Title (t) >>"}, "/Root 1 0 R /Info 2 0 R", "/trailer",
                 "trailer Size=3 Root->/objects/Catalog(1 0) Info->/objects/object(2 0)"},
        NodeCase{"stream", {"<< /Type /XObject /Length 5 >>\nstream\nhello\nendstream"}, "", "/objects/XObject(1 0)",
                 "XObject id=\"1 0\" Type=\"XObject\" Length=5 #stream-length=5 Root<-/trailer"}),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(PdfAdapter, RealsAreDoubles) {
    PdfAdapter a = open_ok(pdf_of({"[0.1 123456789.0 +1.5 -.5]"}));
    std::vector<double> got;
    for (NodeId item : a.children(3)) got.push_back(a.default_value(item)->as_float());
    EXPECT_EQ(got, (std::vector<double>{0.1, 123456789.0, 1.5, -0.5}));
}

TEST(PdfAdapter, FixedNodesAndNumbering) {
    PdfAdapter a = open_ok(pdf_of({"<< /Type /Catalog /A [1] >>", "<< /B << /C 1 >> >>"}));
    EXPECT_EQ(a.children(0), (std::vector<NodeId>{1, 2}));
    EXPECT_EQ(a.name(1), "trailer");
    EXPECT_EQ(a.name(2), "objects");
    EXPECT_EQ(a.children(2), (std::vector<NodeId>{3, 4}));
    // Entry nodes come after every object node, object by object, depth first.
    EXPECT_EQ(a.children(3), (std::vector<NodeId>{5}));
    EXPECT_EQ(a.children(5), (std::vector<NodeId>{6}));
    EXPECT_EQ(a.children(4), (std::vector<NodeId>{7}));
    EXPECT_FALSE(a.name(0));
    EXPECT_FALSE(a.parent(0));
    EXPECT_FALSE(a.parent(99));
    EXPECT_EQ(a.locator(0), "/");
    EXPECT_EQ(a.locator(1), "/trailer");
    EXPECT_EQ(a.locator(6), "/objects/Catalog(1 0)/A/item");
    EXPECT_EQ(a.locator(7), "/objects/object(2 0)/B");
    EXPECT_FALSE(a.metadata(3, "stream-length"));
    EXPECT_EQ(a.property(3, "id")->as_text(), "1 0");
    EXPECT_FALSE(a.property(3, "nothing"));
}

// Items of one array share their locator: reading it back finds the first.
TEST(PdfAdapter, ArrayItemsShareALocator) {
    PdfAdapter a = open_ok(pdf_of({"<< /Type /Page /MediaBox [0 0 612 792] >>"}));
    const std::vector<NodeId> items = a.children(a.children(3).front());
    ASSERT_EQ(items.size(), 4u);
    for (NodeId item : items) EXPECT_EQ(a.locator(item), "/objects/Page(1 0)/MediaBox/item");
}

TEST(PdfAdapter, RefusalsSayNotAPdf) {
    const std::string good = pdf_of({"<< /Type /Catalog >>"});
    for (const std::string& bytes : {std::string("hello"), std::string(), good.substr(0, 30)}) {
        testing::internal::CaptureStderr();
        auto a = PdfAdapter::open(bytes);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        ASSERT_FALSE(a);
        EXPECT_TRUE(a.error().starts_with("not a PDF: ")) << a.error();
    }
}

// A damaged file is read as far as the reader recovers it, and its
// warnings go nowhere.
TEST(PdfAdapter, DamagedFileIsQuiet) {
    std::string bytes = pdf_of({"<< /Type /Catalog >>", "[1 2"});
    bytes.replace(bytes.find("startxref\n") + 10, 3, "999");
    testing::internal::CaptureStderr();
    auto a = PdfAdapter::open(bytes);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(a->name(3), "Catalog");
}

}  // namespace
}  // namespace tolvo
