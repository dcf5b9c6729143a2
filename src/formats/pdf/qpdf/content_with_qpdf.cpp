#include "formats/pdf/content.h"
#include "formats/pdf/qpdf/qpdf.h"

namespace tolvo::pdf {

namespace {

using Kind = ContentOperand::Kind;

// A value inside an array or dictionary operand.
void add_item(ContentOperands& operands, QPDFObjectHandle item) {
    if (item.isInteger() || item.isReal()) {
        operands.add_number(item.getNumericValue());
    } else if (item.isName()) {
        operands.add_text(Kind::Name, item.getName());
    } else if (item.isString()) {
        operands.add_text(Kind::String, item.getStringValue());
    } else {
        operands.add_other();
    }
}

// The object reader's objects in the form the lexer gives them.
class Converter final : public QPDFObjectHandle::ParserCallbacks {
public:
    explicit Converter(ContentSink& sink) : sink_(sink) {}

    void handleObject(QPDFObjectHandle object) override {
        if (object.isOperator()) {
            const bool more = sink_.operate(object.getOperatorValue(), operands_);
            operands_.clear();
            if (!more) terminateParsing();
        } else if (object.isArray()) {
            operands_.open(Kind::Array);
            for (QPDFObjectHandle item : object.getArrayAsVector()) add_item(operands_, item);
            operands_.close();
        } else if (object.isDictionary()) {
            operands_.open(Kind::Dictionary);
            for (auto& [key, value] : object.getDictAsMap()) {
                if (value.isNull()) continue;
                operands_.add_text(Kind::Name, key);
                add_item(operands_, value);
            }
            operands_.close();
        } else {
            add_item(operands_, object);
        }
    }

    void handleEOF() override { sink_.end(); }

private:
    ContentSink& sink_;
    ContentOperands operands_;
};

}  // namespace

void read_content_with(QPDF& reader, const std::string& data, ContentSink& sink) {
    Converter converter(sink);
    QPDFObjectHandle::parseContentStream(QPDFObjectHandle::newStream(&reader, data), &converter);
}

}  // namespace tolvo::pdf
