#include "text/readers/pdf/qpdf/extract.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <new>
#include <span>
#include <string_view>
#include <unordered_set>

#include "core/interrupt/interrupt.h"
#include "core/memory/free_elsewhere.h"
#include "core/text/white_space.h"
#include "formats/pdf/content.h"
#include "formats/pdf/qpdf/object_streams.h"
#include "formats/pdf/qpdf/stream_sink.h"
#include "text/readers/pdf/accents.h"
#include "text/readers/pdf/qpdf/fonts.h"
#include "text/readers/pdf/glyphs/encodings.h"

namespace tolvo::pdftext {

namespace {

// A page's content streams are never decoded past this, together, nor a
// form's.
constexpr std::uint64_t kPageContentLimit = 268435456;
// Forms drawn inside forms are read this deep.
constexpr int kFormDepth = 12;
// A TJ kern that moves the pen back this far, in ems, jumps elsewhere on
// the line (a running head's page number set before its title) and parts
// words; TeX moves back less than an em to set an accent over a letter.
constexpr double kJumpBack = 2;

using Matrix = std::array<double, 6>;
constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};
using pdf::ContentOperand;
using Kind = ContentOperand::Kind;

struct Piece {
    std::string text;
    double x;
    double y;
    std::optional<PieceExtent> extent;
    bool upright;
};

std::optional<double> extract_number(QPDFObjectHandle object) {
    if (object.isInteger() || object.isReal()) return object.getNumericValue();
    return std::nullopt;
}

// Six numbers as a matrix, a missing one taking the identity's value.
template <typename NumberAt>
Matrix matrix_of(NumberAt number_at) {
    Matrix m;
    for (std::size_t k = 0; k < 6; ++k) m[k] = number_at(k).value_or(kIdentity[k]);
    return m;
}

// m × n, both as a b c d e f.
Matrix multiply(const Matrix& m, const Matrix& n) {
    return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],        m[2] * n[0] + m[3] * n[2],
            m[2] * n[1] + m[3] * n[3],        m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

// A span of marked content; one with a replacement text shows that text in
// place of the glyphs inside it, at the place of the first.
struct MarkedSpan {
    std::optional<std::string> actual_text;
    std::optional<Piece> shown;
};

// How a run reads content streams: with the lexer, or with the object
// reader when the lexer has left the page to it.
enum class Reading : std::uint8_t { Lexer, ObjectReader };

// Ctrl-C, asked every so many operators of all the runs of a reading: one
// page's content may be a drawing of millions of them.
struct StopWatch {
    InterruptTicker ticker;
    bool stopped = false;

    bool tick() { return stopped = stopped || ticker.tick(); }
};

// Runs one page's operations against the text and graphics state and
// keeps the pieces it shows.
class PageRun final : public pdf::ContentSink {
public:
    PageRun(QPDF& reader, QPDFObjectHandle resources, FontCache& cache, std::vector<Piece>& pieces, Reading reading,
            StopWatch& watch)
        : reader_(reader), resources_(resources), cache_(cache), fonts_(build_font_decoders(resources, cache)),
          pieces_(pieces), reading_(reading), watch_(watch) {}

    // False once the run stops: for Ctrl-C, or when the lexer leaves a form to the object reader.
    bool operate(std::string_view op, const pdf::ContentOperands& operands) override {
        if (watch_.tick()) return false;
        operands_ = &operands;
        run(op);
        return !left_;
    }
    // A span left open at the end still shows its text.
    void end() override {
        while (!marks_.empty()) end_marked();
    }

    // Reads `data` into this run; false when the lexer left it to the
    // object reader, which then reads the whole page again.
    bool read(const std::string& data) {
        if (reading_ == Reading::ObjectReader) {
            pdf::read_content_with(reader_, data, *this);
            return true;
        }
        return pdf::read_content(data, *this) && !left_;
    }

private:
    std::optional<double> operand(std::size_t k) const { return operands_->number(k); }
    const ContentOperand* last_string() const {
        return !operands_->empty() && operands_->back().kind == Kind::String ? &operands_->back() : nullptr;
    }
    bool first_is(Kind kind) const { return !operands_->empty() && (*operands_)[0].kind == kind; }

    void run(std::string_view op) {
        const std::size_t count = operands_->size();
        if (op == "cm") {
            if (count == 6) ctm_ = multiply(matrix_of([this](std::size_t k) { return operand(k); }), ctm_);
        } else if (op == "q") {
            saved_.push_back(ctm_);
        } else if (op == "Q") {
            if (saved_.empty()) {
                ctm_ = kIdentity;
            } else {
                ctm_ = saved_.back();
                saved_.pop_back();
            }
        } else if (op == "BT") {
            tm_ = line_ = kIdentity;
        } else if (op == "Tf") {
            set_font();
        } else if (op == "TL") {
            leading_ = operand(0).value_or(0);
        } else if (op == "Tc") {
            char_spacing_ = operand(0).value_or(0);
        } else if (op == "Tw") {
            word_spacing_ = operand(0).value_or(0);
        } else if (op == "Tz") {
            scaling_ = operand(0).value_or(100) / 100;
        } else if (op == "Td" || op == "TD") {
            const double tx = operand(0).value_or(0);
            const double ty = operand(1).value_or(0);
            move(tx, ty);
            if (op == "TD") leading_ = -ty;
        } else if (op == "Tm") {
            if (count == 6) tm_ = line_ = matrix_of([this](std::size_t k) { return operand(k); });
        } else if (op == "T*") {
            next_line();
        } else if (op == "'" || op == "\"") {
            if (op == "\"" && count >= 3) {
                word_spacing_ = operand(0).value_or(0);
                char_spacing_ = operand(1).value_or(0);
            }
            next_line();
            if (const ContentOperand* text = last_string()) show({text, 1}, false);
        } else if (op == "Tj") {
            if (const ContentOperand* text = last_string()) show({text, 1}, false);
        } else if (op == "TJ") {
            if (first_is(Kind::Array)) show(operands_->items((*operands_)[0]), true);
        } else if (op == "BDC" || op == "BMC") {
            begin_marked(op == "BDC");
        } else if (op == "EMC") {
            end_marked();
        } else if (op == "Do") {
            draw_form();
        }
    }

    // A form XObject's content runs in the state of the page at `Do`, under
    // the form's matrix, with the form's own resources when it has them.
    void draw_form() {
        if (!first_is(Kind::Name) || !resources_.isDictionary()) return;
        QPDFObjectHandle forms = resources_.getKey("/XObject");
        QPDFObjectHandle form =
            forms.isDictionary() ? forms.getKey(std::string(operands_->text((*operands_)[0]))) : QPDFObjectHandle::newNull();
        if (!form.isStream() || !form.getDict().getKey("/Subtype").isNameAndEquals("/Form") || depth_ >= kFormDepth) return;
        const std::uint64_t key = form.isIndirect() ? pdf::object_key(form.getObjGen()) : 0;
        if (key && std::find(drawing_.begin(), drawing_.end(), key) != drawing_.end()) return;
        const std::string content = stream_data(form, kPageContentLimit);
        if (content.empty()) return;
        QPDFObjectHandle own = form.getDict().getKey("/Resources");
        PageRun inner(reader_, own.isDictionary() ? own : resources_, cache_, pieces_, reading_, watch_);
        QPDFObjectHandle matrix = form.getDict().getKey("/Matrix");
        std::vector<QPDFObjectHandle> entries = matrix.isArray() ? matrix.getArrayAsVector() : std::vector<QPDFObjectHandle>{};
        inner.ctm_ = entries.size() == 6 ? multiply(matrix_of([&entries](std::size_t k) { return extract_number(entries[k]); }), ctm_)
                                         : ctm_;
        inner.outer_ = this;
        inner.font_ = font_;
        inner.font_size_ = font_size_;
        inner.char_spacing_ = char_spacing_;
        inner.word_spacing_ = word_spacing_;
        inner.scaling_ = scaling_;
        inner.leading_ = leading_;
        inner.depth_ = depth_ + 1;
        inner.drawing_ = drawing_;
        if (key) inner.drawing_.push_back(key);
        try {
            left_ = !inner.read(content);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // A form that cannot be read loses only its own text.
        }
    }

    void set_font() {
        if (!first_is(Kind::Name)) return;
        const auto found = fonts_.find(std::string(operands_->text((*operands_)[0])));
        font_ = found == fonts_.end() ? nullptr : found->second.get();
        font_size_ = operand(1).value_or(0);
    }

    // Moves the start of the line, and the pen to it.
    void move(double tx, double ty) {
        line_[4] += tx * line_[0] + ty * line_[2];
        line_[5] += tx * line_[1] + ty * line_[3];
        tm_ = line_;
    }

    void next_line() { move(0, -leading_); }

    // Moves the pen along the baseline past shown glyphs.
    void advance(double distance) {
        tm_[4] += distance * tm_[0];
        tm_[5] += distance * tm_[1];
    }

    double page_x(double tx, double ty) const { return ctm_[0] * tx + ctm_[2] * ty + ctm_[4]; }
    double page_y(double tx, double ty) const { return ctm_[1] * tx + ctm_[3] * ty + ctm_[5]; }

    // Text that runs left to right along a horizontal baseline.
    bool upright() const {
        const Matrix m = multiply({tm_[0], tm_[1], tm_[2], tm_[3], 0, 0}, ctm_);
        return m[0] > 0 && m[3] > 0 && std::abs(m[1]) <= 1e-6 * m[0] && std::abs(m[2]) <= 1e-6 * m[3];
    }

    // Where a piece that moves the pen by `advance` (text space) ends.
    std::optional<PieceExtent> extent(std::optional<double> advance) const {
        if (!advance) return std::nullopt;
        const double end_e = *advance * tm_[0] + tm_[4];
        const double end_f = *advance * tm_[1] + tm_[5];
        const double scale = std::sqrt(std::abs((tm_[0] * tm_[3] - tm_[1] * tm_[2]) * (ctm_[0] * ctm_[3] - ctm_[1] * ctm_[2])));
        return PieceExtent{page_x(end_e, end_f), std::abs(font_size_) * scale};
    }

    // A Tj string, or the strings and kerning numbers of a TJ array: one
    // piece; the pen then stands after it when the font gives widths. A TJ
    // piece loses the spaces at its ends, so it starts at its first glyph
    // that is not a space and ends after its last: the gap to the next
    // piece then shows the space it lost.
    void show(std::span<const ContentOperand> items, bool array) {
        if (!font_) return;
        const std::optional<GlyphWidths>& widths = font_->widths;
        GlyphText text;
        double pen = 0;
        std::optional<double> ink_start;
        double ink_end = 0;
        for (const ContentOperand& item : items) {
            if (item.kind == Kind::Number && array) {
                const double kern = -item.number / 1000;
                if ((kern >= kWordGap || kern <= -kJumpBack) && !text.ends_in_space()) text.add_space();
                pen -= item.number / 1000.0 * font_size_ * scaling_;
            } else if (item.kind == Kind::String) {
                glyphs_.clear();
                decode_glyphs(*font_, operands_->text(item), glyphs_);
                for (const Glyph& glyph : glyphs_) {
                    if (!widths) {
                        text.add(glyph.text, std::nullopt);
                        continue;
                    }
                    const double width = widths->width_of(glyph.code) / 1000.0 * font_size_;
                    text.add(glyph.text, GlyphSpan{pen, pen + width * scaling_});
                    if (!glyph.text.empty() && glyph.text != " ") {
                        if (!ink_start) ink_start = pen;
                        ink_end = pen + width * scaling_;
                    }
                    const double spacing = char_spacing_ + (glyph.single_byte && glyph.code == 32 ? word_spacing_ : 0);
                    pen += (width + spacing) * scaling_;
                }
            }
        }
        std::string shown = text.take();
        if (array) shown = std::string(trim_white_space(shown));
        if (!widths) {
            if (!array || !shown.empty()) add(std::move(shown), 0, std::nullopt);
            return;
        }
        if (!array) {
            add(std::move(shown), 0, pen);
        } else if (!shown.empty()) {
            add(std::move(shown), ink_start.value_or(0), ink_start ? ink_end : pen);
        }
        advance(pen);
    }

    // A piece that starts `start` along the baseline from the pen.
    void add(std::string text, double start, std::optional<double> advance) {
        const double e = tm_[4] + start * tm_[0];
        const double f = tm_[5] + start * tm_[1];
        Piece piece{std::move(text), page_x(e, f), page_y(e, f), extent(advance), upright()};
        MarkedSpan* span = replacing_span();
        if (!span) {
            pieces_.push_back(std::move(piece));
        } else if (!span->shown) {
            // The span's first glyph places its text; the last ends it.
            span->shown = std::move(piece);
            span->shown->text = *span->actual_text;
        } else if (span->shown->extent && piece.extent && span->shown->y == piece.y) {
            span->shown->extent = piece.extent;
        }
    }

    // The outermost open span with a replacement text, also of the runs
    // that drew this form.
    MarkedSpan* replacing_span() {
        if (MarkedSpan* found = outer_ ? outer_->replacing_span() : nullptr) return found;
        for (MarkedSpan& span : marks_)
            if (span.actual_text) return &span;
        return nullptr;
    }

    // From the properties written inline, or named in the resources.
    std::optional<std::string> actual_text() {
        if (operands_->size() < 2) return std::nullopt;
        const ContentOperand& properties = (*operands_)[1];
        if (properties.kind == Kind::Dictionary) {
            const ContentOperand* text = operands_->find(properties, "/ActualText");
            if (!text || text->kind != Kind::String) return std::nullopt;
            return pdf_text_string(operands_->text(*text));
        }
        if (properties.kind != Kind::Name) return std::nullopt;
        QPDFObjectHandle named = resources_.isDictionary() ? resources_.getKey("/Properties") : QPDFObjectHandle::newNull();
        QPDFObjectHandle found =
            named.isDictionary() ? named.getKey(std::string(operands_->text(properties))) : QPDFObjectHandle::newNull();
        if (!found.isDictionary()) return std::nullopt;
        QPDFObjectHandle text = found.getKey("/ActualText");
        if (!text.isString()) return std::nullopt;
        return pdf_text_string(text.getStringValue());
    }

    void begin_marked(bool with_properties) {
        // An inner span's replacement text gives way to an outer one's.
        const bool inside = replacing_span() != nullptr;
        marks_.push_back(MarkedSpan{with_properties && !inside ? actual_text() : std::nullopt, std::nullopt});
    }

    void end_marked() {
        if (marks_.empty()) return;
        MarkedSpan span = std::move(marks_.back());
        marks_.pop_back();
        if (span.shown) pieces_.push_back(std::move(*span.shown));
    }

    QPDF& reader_;
    QPDFObjectHandle resources_;
    FontCache& cache_;
    const FontTable fonts_;
    std::vector<Piece>& pieces_;
    const Reading reading_;
    StopWatch& watch_;
    bool left_ = false;  // a form's stream was left to the object reader
    PageRun* outer_ = nullptr;  // the run that draws this form
    int depth_ = 0;
    std::vector<std::uint64_t> drawing_;  // the forms being drawn, outermost first
    const pdf::ContentOperands* operands_ = nullptr;
    std::vector<Glyph> glyphs_;
    std::vector<MarkedSpan> marks_;
    Matrix ctm_ = kIdentity;
    std::vector<Matrix> saved_;
    Matrix tm_ = kIdentity;
    Matrix line_ = kIdentity;  // the start of the current line
    double leading_ = 0;
    double char_spacing_ = 0;
    double word_spacing_ = 0;
    double scaling_ = 1;
    double font_size_ = 0;
    const FontDecoder* font_ = nullptr;
};

// All the page's content streams, decoded and joined; none when one fails.
std::optional<std::string> page_content(QPDFObjectHandle page) {
    QPDFObjectHandle contents = page.getKey("/Contents");
    std::vector<QPDFObjectHandle> streams;
    if (contents.isArray()) {
        streams = contents.getArrayAsVector();
    } else if (contents.isStream()) {
        streams.push_back(contents);
    }
    std::string data;
    pdf::StreamSink sink(&data, kPageContentLimit);
    for (QPDFObjectHandle& stream : streams) {
        if (!stream.isStream()) continue;
        if (!sink.pipe(stream, qpdf_dl_all) || sink.past_limit()) return std::nullopt;
        sink.write(reinterpret_cast<const unsigned char*>("\n"), 1);
    }
    return data;
}

// qpdf lists the pages only after reading every object of the page tree, and nothing stops it
// on the way: twenty thousand pages held Ctrl-C for more than half a second there. The tree is
// read here first, asking between objects, so that the list is made from objects already read.
// False once the reading is to stop. A damaged tree is left to qpdf's own repairs.
bool read_page_tree(QPDF& reader) {
    InterruptTicker ticker(64);
    std::unordered_set<std::uint64_t> seen;
    try {
        std::vector<QPDFObjectHandle> pending{reader.getRoot().getKey("/Pages")};
        while (!pending.empty()) {
            if (ticker.tick()) return false;
            QPDFObjectHandle node = std::move(pending.back());
            pending.pop_back();
            if (node.isIndirect() && !seen.insert(pdf::object_key(node.getObjGen())).second) continue;
            if (!node.isDictionary()) continue;
            QPDFObjectHandle kids = node.getKey("/Kids");
            if (!kids.isArray()) continue;
            for (int k = kids.getArrayNItems(); k-- > 0;) pending.push_back(kids.getArrayItem(k));
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
    return !interrupt_requested();
}

std::size_t word_count(std::string_view text) {
    std::size_t words = 0;
    bool in_word = false;
    for (char c : text) {
        const bool space = c == ' ' || c == '\t';
        words += !space && !in_word;
        in_word = !space;
    }
    return words;
}

// The pieces' places for the page's reading order.
std::vector<std::optional<PieceBox>> boxes_of(const std::vector<Piece>& pieces) {
    std::vector<std::optional<PieceBox>> boxes;
    boxes.reserve(pieces.size());
    for (const Piece& piece : pieces) {
        if (piece.extent && piece.upright) {
            boxes.push_back(PieceBox{piece.x, piece.extent->end_x, piece.y, piece.extent->font_size, word_count(piece.text)});
        } else {
            boxes.emplace_back();
        }
    }
    return boxes;
}

}  // namespace

PdfPages extract_pdf_lines(QPDF& reader) {
    PdfPages out;
    LineTable table;
    FontCache cache;
    std::uint32_t number_of_page = 0;
    std::vector<std::uint32_t> region_of;
    InterruptTicker ticker(16);
    StopWatch watch;
    // A stopped reading gives no lines; the caller gives the interrupt. What it had gathered
    // goes back to the allocator elsewhere, so that the caller need not wait for it.
    auto stop = [&] {
        free_elsewhere(table);
        free_elsewhere(out.layouts);
        return PdfPages{};
    };
    if (!read_page_tree(reader)) return {};
    for (QPDFObjectHandle page : reader.getAllPages()) {
        if (watch.stopped || ticker.tick()) return stop();
        ++number_of_page;
        try {
            std::optional<std::string> content = page_content(page);
            if (!content) continue;
            std::vector<Piece> pieces;
            QPDFObjectHandle resources = page_resources(page);
            if (!PageRun(reader, resources, cache, pieces, Reading::Lexer, watch).read(*content) && !watch.stopped) {
                pieces.clear();
                PageRun(reader, resources, cache, pieces, Reading::ObjectReader, watch).read(*content);
            }
            if (watch.stopped) return stop();
            const std::vector<std::optional<PieceBox>> boxes = boxes_of(pieces);
            PageLayout layout = page_layout(boxes, region_of);
            // A piece of unknown extent (a font without widths, a mirrored
            // glyph) reads in the region where it starts.
            if (!layout.regions.empty())
                for (std::size_t k = 0; k < pieces.size(); ++k)
                    if (!boxes[k]) region_of[k] = region_at(layout, pieces[k].x, pieces[k].y);
            for (std::size_t k = 0; k < pieces.size(); ++k)
                table.add_text_piece(number_of_page, region_of[k], pieces[k].text, pieces[k].x, pieces[k].y, pieces[k].extent);
            if (!layout.regions.empty()) out.layouts.emplace(number_of_page, std::move(layout));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            // A page that cannot be read gives no lines; the others still do.
        }
    }
    if (interrupt_requested()) return stop();
    out.lines = std::move(table).sorted();
    return out;
}

}  // namespace tolvo::pdftext
