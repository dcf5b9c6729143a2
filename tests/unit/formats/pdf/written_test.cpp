// Files with object streams and a cross-reference stream, written at test
// time by the object reader's own writer from the hand-written fixture.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "formats/pdf/adapter.h"
#include "formats/pdf/qpdf/qpdf.h"
#include <qpdf/QPDFWriter.hh>

namespace tolvo {
namespace {

std::string fixture() {
    std::ifstream in(TOLVO_FIXTURES "/pdf/objects.pdf", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The writer sorts every dictionary. In its QDF form (object streams left
// uncompressed, one entry per line) reversing the lines of a dictionary
// keeps every offset, so the file's order then differs from the sorted one.
std::string reverse_entries(std::string file, const std::string& first_line) {
    const std::size_t from = file.find(first_line);
    EXPECT_NE(from, std::string::npos) << first_line;
    if (from == std::string::npos) return file;
    const std::size_t start = file.rfind("<<\n", from) + 3;
    const std::size_t end = file.find(">>", from);
    std::vector<std::string> lines;
    std::istringstream body(file.substr(start, end - start));
    for (std::string line; std::getline(body, line);) lines.push_back(line + "\n");
    std::reverse(lines.begin(), lines.end());
    std::string reversed;
    for (const std::string& line : lines) reversed += line;
    return file.replace(start, end - start, reversed);
}

std::string written(bool qdf) {
    const std::string source = fixture();
    QPDF reader;
    reader.setSuppressWarnings(true);
    reader.processMemoryFile("fixture", source.data(), source.size());
    QPDFWriter writer(reader);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_generate);
    writer.setQDFMode(qdf);
    writer.setStaticID(true);
    writer.write();
    std::shared_ptr<Buffer> out = writer.getBufferSharedPointer();
    std::string file(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
    if (!qdf) return file;
    return reverse_entries(reverse_entries(file, "  /BaseFont /Helvetica\n"), "  /Type /XRef\n");
}

std::vector<std::string> entry_names(const PdfAdapter& a, NodeId node) {
    std::vector<std::string> out;
    for (const auto& [name, value] : a.nodes()[node].properties) out.push_back(name);
    for (const Link& link : a.links(node)) out.push_back(link.label + "->");
    return out;
}

std::optional<NodeId> object_named(const PdfAdapter& a, const std::string& name) {
    for (NodeId node : a.children(2))
        if (a.name(node) == name) return node;
    return std::nullopt;
}

TEST(WrittenPdf, ObjectStreamsInFileOrder) {
    const std::string file = written(true);
    ASSERT_NE(file.find("/Type /ObjStm"), std::string::npos);
    auto a = PdfAdapter::open(file);
    ASSERT_TRUE(a) << a.error();
    auto font = object_named(*a, "Font");
    ASSERT_TRUE(font);
    EXPECT_EQ(entry_names(*a, *font), (std::vector<std::string>{"id", "Type", "Subtype", "Encoding", "BaseFont"}));
    // The trailer is the cross-reference stream's dictionary, also reversed.
    EXPECT_EQ(entry_names(*a, 1), (std::vector<std::string>{"Size", "Length", "Type", "Root->", "Info->"}));
}

TEST(WrittenPdf, CompressedStreamsReachTheCatalog) {
    for (bool qdf : {false, true}) {
        auto a = PdfAdapter::open(written(qdf));
        ASSERT_TRUE(a) << a.error();
        const std::vector<Link> trailer = a->links(1);
        auto root = std::find_if(trailer.begin(), trailer.end(), [](const Link& l) { return l.label == "Root"; });
        ASSERT_NE(root, trailer.end());
        EXPECT_EQ(a->name(root->node), "Catalog");
        const std::vector<Link> pages = a->links(root->node);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(a->name(pages[0].node), "Pages");
        EXPECT_EQ(a->links(pages[0].node).size(), 2u);  // the two kids
        auto info = object_named(*a, "object");
        ASSERT_TRUE(info);
        EXPECT_EQ(a->property(*info, "Title")->as_text(), "Hi");
        auto xref = object_named(*a, "XRef");
        ASSERT_TRUE(xref);
        EXPECT_TRUE(a->metadata(*xref, "stream-length"));
    }
}

}  // namespace
}  // namespace tolvo
