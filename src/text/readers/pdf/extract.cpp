#include "text/readers/pdf/extract.h"

#include <array>
#include <cmath>
#include <exception>

#include "core/text/white_space.h"
#include "formats/pdf/stream_sink.h"
#include "text/readers/pdf/fonts.h"

namespace tolvo::pdftext {

namespace {

// A page's content streams are never decoded past this, together.
constexpr std::uint64_t kPageContentLimit = 268435456;

using Matrix = std::array<double, 6>;
constexpr Matrix kIdentity{1, 0, 0, 1, 0, 0};

struct Piece {
    std::string text;
    double x;
    double y;
    std::optional<PieceExtent> extent;
};

std::optional<double> number(QPDFObjectHandle object) {
    if (object.isInteger() || object.isReal()) return object.getNumericValue();
    return std::nullopt;
}

// Six operands as a matrix, a missing one taking the identity's value.
Matrix matrix_of(const std::vector<QPDFObjectHandle>& operands) {
    Matrix m;
    for (std::size_t k = 0; k < 6; ++k) m[k] = number(operands[k]).value_or(kIdentity[k]);
    return m;
}

// m × n, both as a b c d e f.
Matrix multiply(const Matrix& m, const Matrix& n) {
    return {m[0] * n[0] + m[1] * n[2],        m[0] * n[1] + m[1] * n[3],        m[2] * n[0] + m[3] * n[2],
            m[2] * n[1] + m[3] * n[3],        m[4] * n[0] + m[5] * n[2] + n[4], m[4] * n[1] + m[5] * n[3] + n[5]};
}

// Runs one page's operations against the text and graphics state and
// keeps the pieces it shows.
class PageRun final : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit PageRun(const FontTable& fonts) : fonts_(fonts) {}

    void handleObject(QPDFObjectHandle object) override {
        if (!object.isOperator()) {
            operands_.push_back(std::move(object));
            return;
        }
        run(object.getOperatorValue());
        operands_.clear();
    }
    void handleEOF() override {}

    std::vector<Piece>& pieces() { return pieces_; }

private:
    std::optional<double> operand(std::size_t k) const {
        return k < operands_.size() ? number(operands_[k]) : std::nullopt;
    }

    void run(const std::string& op) {
        if (op == "cm") {
            if (operands_.size() == 6) ctm_ = multiply(matrix_of(operands_), ctm_);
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
            tm_ = kIdentity;
        } else if (op == "Tf") {
            set_font();
        } else if (op == "TL") {
            leading_ = operand(0).value_or(0);
        } else if (op == "Tc") {
            char_spacing_ = operand(0).value_or(0);
        } else if (op == "Tw") {
            word_spacing_ = operand(0).value_or(0);
        } else if (op == "Td" || op == "TD") {
            const double tx = operand(0).value_or(0);
            const double ty = operand(1).value_or(0);
            move(tx, ty);
            if (op == "TD") leading_ = -ty;
        } else if (op == "Tm") {
            if (operands_.size() == 6) tm_ = matrix_of(operands_);
        } else if (op == "T*") {
            next_line();
        } else if (op == "'" || op == "\"") {
            if (op == "\"" && operands_.size() >= 3) {
                word_spacing_ = operand(0).value_or(0);
                char_spacing_ = operand(1).value_or(0);
            }
            next_line();
            show_string();
        } else if (op == "Tj") {
            show_string();
        } else if (op == "TJ") {
            show_array();
        }
    }

    void set_font() {
        if (operands_.empty() || !operands_[0].isName()) return;
        const auto found = fonts_.find(operands_[0].getName());
        font_ = found == fonts_.end() ? nullptr : found->second.get();
        font_size_ = operand(1).value_or(0);
    }

    void move(double tx, double ty) {
        tm_[4] += tx * tm_[0] + ty * tm_[2];
        tm_[5] += tx * tm_[1] + ty * tm_[3];
    }

    void next_line() {
        tm_[4] -= leading_ * tm_[2];
        tm_[5] -= leading_ * tm_[3];
    }

    double page_x(double tx, double ty) const { return ctm_[0] * tx + ctm_[2] * ty + ctm_[4]; }
    double page_y(double tx, double ty) const { return ctm_[1] * tx + ctm_[3] * ty + ctm_[5]; }

    // Where a piece that moves the pen by `advance` (text space) ends.
    std::optional<PieceExtent> extent(std::optional<double> advance) const {
        if (!advance) return std::nullopt;
        const double end_e = *advance * tm_[0] + tm_[4];
        const double end_f = *advance * tm_[1] + tm_[5];
        const double scale = std::sqrt(std::abs((tm_[0] * tm_[3] - tm_[1] * tm_[2]) * (ctm_[0] * ctm_[3] - ctm_[1] * ctm_[2])));
        return PieceExtent{page_x(end_e, end_f), std::abs(font_size_) * scale};
    }

    void add(std::string text, std::optional<double> advance) {
        pieces_.push_back(Piece{std::move(text), page_x(tm_[4], tm_[5]), page_y(tm_[4], tm_[5]), extent(advance)});
    }

    void show_string() {
        if (operands_.empty() || !operands_.back().isString() || !font_) return;
        const std::string bytes = operands_.back().getStringValue();
        std::optional<std::string> text = decode_text_string(*font_, bytes);
        if (!text) return;
        add(std::move(*text), string_advance(*font_, bytes, font_size_, char_spacing_, word_spacing_));
    }

    void show_array() {
        if (operands_.empty() || !operands_[0].isArray()) return;
        std::string text;
        std::optional<double> advance = 0.0;
        for (QPDFObjectHandle item : operands_[0].getArrayAsVector()) {
            if (std::optional<double> n = number(item)) {
                if (*n <= -180 && !(!text.empty() && text.back() == ' ')) text.push_back(' ');
                if (advance) *advance -= *n / 1000.0 * font_size_;
            } else if (item.isString() && font_) {
                const std::string bytes = item.getStringValue();
                if (std::optional<std::string> decoded = decode_text_string(*font_, bytes)) text += *decoded;
                const std::optional<double> width = string_advance(*font_, bytes, font_size_, char_spacing_, word_spacing_);
                advance = advance && width ? std::optional<double>(*advance + *width) : std::nullopt;
            }
        }
        const std::string_view trimmed = trim_white_space(text);
        if (!trimmed.empty()) add(std::string(trimmed), font_ ? advance : std::nullopt);
    }

    const FontTable& fonts_;
    std::vector<QPDFObjectHandle> operands_;
    std::vector<Piece> pieces_;
    Matrix ctm_ = kIdentity;
    std::vector<Matrix> saved_;
    Matrix tm_ = kIdentity;
    double leading_ = 0;
    double char_spacing_ = 0;
    double word_spacing_ = 0;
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
        if (!stream.pipeStreamData(&sink, 0, qpdf_dl_all, true, false) || sink.past_limit()) return std::nullopt;
        sink.write(reinterpret_cast<const unsigned char*>("\n"), 1);
    }
    return data;
}

}  // namespace

std::vector<PdfLine> extract_pdf_lines(QPDF& reader) {
    LineTable table;
    FontCache cache;
    std::uint32_t number_of_page = 0;
    for (QPDFObjectHandle page : reader.getAllPages()) {
        ++number_of_page;
        try {
            std::optional<std::string> content = page_content(page);
            if (!content) continue;
            const FontTable fonts = build_font_decoders(page, cache);
            PageRun run(fonts);
            QPDFObjectHandle::parseContentStream(QPDFObjectHandle::newStream(&reader, *content), &run);
            for (Piece& piece : run.pieces()) table.add_text_piece(number_of_page, piece.text, piece.x, piece.y, piece.extent);
        } catch (const std::exception&) {
            // A page that cannot be read gives no lines; the others still do.
        }
    }
    return std::move(table).sorted();
}

}  // namespace tolvo::pdftext
