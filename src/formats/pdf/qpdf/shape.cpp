#include "formats/pdf/qpdf/shape.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <exception>
#include <new>

#include "formats/pdf/qpdf/qpdf.h"

namespace tolvo::pdf {

namespace {

using ShapeKind = Shape::Kind;
using Token = QPDFTokenizer::Token;

std::optional<long long> integer_of(const Token& token) {
    if (!token.isInteger()) return std::nullopt;
    const std::string& digits = token.getValue();
    long long out = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return out;
}

class ShapeReader {
public:
    explicit ShapeReader(const std::shared_ptr<InputSource>& input) : input_(input) { tokenizer_.allowEOF(); }

    Token next() { return tokenizer_.readToken(input_, "", true); }

    bool skip_header() {
        return next().isInteger() && next().isInteger() && next().isWord("obj");
    }

    // One object, read with an explicit stack of the containers still open;
    // the outermost entry only collects the object itself.
    std::optional<Shape> object() {
        Shape top;
        top.kind = ShapeKind::Array;
        std::vector<Shape*> open{&top};
        int pending = 0;  // integers read that may yet be the start of a reference
        for (;;) {
            const Token token = next();
            const QPDFTokenizer::token_type_e type = token.getType();
            if (type == QPDFTokenizer::tt_integer) {
                if (pending == 2 && !add(*open.back(), ShapeKind::Other)) return std::nullopt;
                pending = pending == 2 ? 2 : pending + 1;
                continue;
            }
            if (pending == 2 && token.isWord("R")) {
                pending = 0;
                if (!add(*open.back(), ShapeKind::Reference)) return std::nullopt;
            } else {
                for (; pending > 0; --pending)
                    if (!add(*open.back(), ShapeKind::Other)) return std::nullopt;
                if (open.size() == 1 && !top.items.empty()) break;
                if (!take(token, open)) return std::nullopt;
            }
            if (open.size() == 1 && !top.items.empty()) break;
        }
        return std::move(top.items.front());
    }

private:
    static bool awaits_key(const Shape& container) {
        return container.kind == ShapeKind::Dictionary && container.keys.size() == container.items.size();
    }

    // A value in the innermost container; a dictionary takes one only after
    // its key.
    static bool add(Shape& container, ShapeKind kind) {
        if (awaits_key(container)) return false;
        container.items.push_back(Shape{kind, {}, {}});
        return true;
    }

    static bool take(const Token& token, std::vector<Shape*>& open) {
        Shape& inner = *open.back();
        switch (token.getType()) {
            case QPDFTokenizer::tt_dict_open:
            case QPDFTokenizer::tt_array_open: {
                const ShapeKind kind =
                    token.getType() == QPDFTokenizer::tt_dict_open ? ShapeKind::Dictionary : ShapeKind::Array;
                if (open.size() > kMaxShapeDepth || !add(inner, kind)) return false;
                open.push_back(&inner.items.back());
                return true;
            }
            case QPDFTokenizer::tt_dict_close:
                if (open.size() == 1 || !awaits_key(inner)) return false;
                open.pop_back();
                return true;
            case QPDFTokenizer::tt_array_close:
                if (open.size() == 1 || inner.kind != ShapeKind::Array) return false;
                open.pop_back();
                return true;
            case QPDFTokenizer::tt_name:
                if (!awaits_key(inner)) return add(inner, ShapeKind::Other);
                inner.keys.push_back(token.getValue());
                return true;
            case QPDFTokenizer::tt_null: return add(inner, ShapeKind::Null);
            case QPDFTokenizer::tt_real:
            case QPDFTokenizer::tt_string:
            case QPDFTokenizer::tt_bool: return add(inner, ShapeKind::Other);
            default: return false;
        }
    }

    std::shared_ptr<InputSource> input_;
    QPDFTokenizer tokenizer_;
};

}  // namespace

// The shape only orders what the object reader already read, so any trouble
// reading it leaves the reader's order in place; memory that runs out is the
// caller's MemoryError, never taken for a file without a shape.
std::optional<Shape> read_shape(const std::shared_ptr<InputSource>& input, std::int64_t offset, bool numbered) {
    if (offset < 0) return std::nullopt;
    try {
        input->seek(offset, SEEK_SET);
        ShapeReader reader(input);
        if (numbered && !reader.skip_header()) return std::nullopt;
        return reader.object();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::vector<std::pair<int, std::int64_t>> object_stream_offsets(const std::shared_ptr<InputSource>& input,
                                                                std::int64_t count) {
    std::vector<std::pair<int, std::int64_t>> out;
    try {
        input->seek(0, SEEK_SET);
        ShapeReader reader(input);
        for (std::int64_t k = 0; k < count; ++k) {
            const Token number = reader.next();
            const Token offset = reader.next();
            const std::optional<long long> n = integer_of(number);
            const std::optional<long long> at = integer_of(offset);
            if (!n || !at || *n < 0 || *n > INT32_MAX) break;
            out.emplace_back(static_cast<int>(*n), *at);
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
    return out;
}

std::optional<Shape> read_trailer_shape(const std::shared_ptr<InputSource>& input, std::string_view file) {
    const std::size_t startxref = file.rfind("startxref");
    if (startxref == std::string_view::npos) return std::nullopt;
    try {
        input->seek(static_cast<qpdf_offset_t>(startxref + 9), SEEK_SET);
        ShapeReader reader(input);
        const Token offset = reader.next();
        const std::optional<long long> written = integer_of(offset);
        if (!written || *written < 0 || static_cast<unsigned long long>(*written) >= file.size()) return std::nullopt;
        const auto at = static_cast<std::size_t>(*written);
        if (file.substr(at).starts_with("xref")) {
            const std::size_t trailer = file.find("trailer", at);
            if (trailer == std::string_view::npos) return std::nullopt;
            return read_shape(input, static_cast<std::int64_t>(trailer + 7), false);
        }
        return read_shape(input, static_cast<std::int64_t>(at), true);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace tolvo::pdf
