// Reads a generated PDF file of about 100 MB (or a given PDF file) into the
// object tree and reports the speed in MB/s (1 MB = 10^6 bytes), best of a
// few runs, beside the peer in the same run: the object reader alone
// resolving every object of the file, with no tree built. The file is read
// into memory before the clock starts.
// Usage: pdf_read_bench [megabytes | file.pdf]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "formats/pdf/adapter.h"
#include "formats/pdf/qpdf.h"

namespace {

// Pages with resources, fonts and content streams, an information
// dictionary with strings, arrays of numbers and nested dictionaries.
std::string generate(std::size_t target_bytes) {
    std::string out = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    auto object = [&](const std::string& body) {
        offsets.push_back(out.size());
        out += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("");  // the page tree, written once the kids are known
    object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    std::string kids;
    std::size_t pages = 0;
    while (out.size() < target_bytes) {
        const std::size_t page = offsets.size() + 1;
        const std::string content = "BT /F1 12 Tf 72 712 Td (Page " + std::to_string(pages) + " of the bench) Tj ET\n";
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /CropBox [0.5 0.5 611.5 791.5] "
               "/Resources << /Font << /F1 3 0 R >> /ProcSet [/PDF /Text] >> /Contents " +
               std::to_string(page + 1) + " 0 R /Annots [<< /Subtype /Link /Rect [10 10 100 20] /Border [0 0 1] "
               "/A << /S /URI /URI (https://example.org/" + std::to_string(pages) + ") >> >>] /Rotate 0 >>");
        object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
        kids += std::to_string(page) + " 0 R ";
        ++pages;
    }
    const std::size_t tree_at = out.size();
    offsets[1] = tree_at;
    out += "2 0 obj\n<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>\nendobj\n";
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char row[21];
        std::snprintf(row, sizeof row, "%010zu 00000 n \n", offset);
        out += row;
    }
    out += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// Best MB/s of a few runs of `read`.
double best_rate(const std::string& bytes, const std::function<bool()>& read) {
    double best = 0;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        if (!read()) return 0;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, static_cast<double>(bytes.size()) / 1e6 / seconds);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    std::string bytes;
    char* end = nullptr;
    const std::size_t mb = argc > 1 ? std::strtoul(argv[1], &end, 10) : 100;
    if (argc > 1 && (end == argv[1] || *end != '\0')) {
        std::ifstream in(argv[1], std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        bytes = std::move(all).str();
    } else {
        bytes = generate(mb * 1000 * 1000);
    }
    std::size_t nodes = 0;
    const double ours = best_rate(bytes, [&] {
        auto adapter = tolvo::PdfAdapter::open(bytes);
        if (!adapter) std::printf("read failed: %s\n", adapter.error().c_str());
        nodes = adapter ? adapter->nodes().size() : 0;
        return adapter.has_value();
    });
    const double peer = best_rate(bytes, [&] {
        QPDF reader;
        reader.setSuppressWarnings(true);
        reader.processMemoryFile("bench", bytes.data(), bytes.size());
        for (const auto& [id, entry] : reader.getXRefTable()) (void)reader.getObject(id).getTypeCode();
        return true;
    });
    std::printf("pdf: %zu bytes, %zu nodes, %.0f MB/s; the object reader alone resolving every object: %.0f MB/s\n",
                bytes.size(), nodes, ours, peer);
    return 0;
}
