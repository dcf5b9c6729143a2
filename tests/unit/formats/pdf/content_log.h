// A content sink that writes what it is handed as one line per operator,
// shared by the lexer's tests and its fuzz target, which compare it with
// the object reader's reading of the same stream.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/pdf/content.h"
#include "formats/pdf/qpdf/qpdf.h"

namespace tolvo::pdf::testing {

inline std::string show_operand(const ContentOperands& operands, const ContentOperand& operand) {
    using Kind = ContentOperand::Kind;
    switch (operand.kind) {
        case Kind::Number: {
            char digits[32];
            const auto [end, error] = std::to_chars(digits, digits + sizeof digits, operand.number);
            return error == std::errc() ? std::string(digits, end) : "?";
        }
        case Kind::Name: return std::string(operands.text(operand));
        case Kind::String: {
            std::string out = "(";
            for (const unsigned char c : operands.text(operand)) {
                if (c >= 32 && c < 127 && c != '\\') {
                    out += static_cast<char>(c);
                } else {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                    out += escaped;
                }
            }
            return out + ")";
        }
        case Kind::Array: {
            std::string out = "[";
            for (const ContentOperand& item : operands.items(operand))
                out += (out.size() > 1 ? " " : "") + show_operand(operands, item);
            return out + "]";
        }
        case Kind::Dictionary: {
            // By key, as the object reader keeps a dictionary; it drops a
            // null value, which the lexer keeps as Other, so neither shows.
            std::vector<std::pair<std::string, std::string>> entries;
            const auto items = operands.items(operand);
            for (std::size_t k = 0; k + 1 < items.size(); k += 2)
                if (items[k + 1].kind != Kind::Other)
                    entries.emplace_back(show_operand(operands, items[k]), show_operand(operands, items[k + 1]));
            std::sort(entries.begin(), entries.end());
            std::string out = "<<";
            for (const auto& [key, value] : entries) out += (out.size() > 2 ? " " : "") + key + " " + value;
            return out + ">>";
        }
        case Kind::Other: break;
    }
    return "_";
}

class LogSink final : public ContentSink {
public:
    explicit LogSink(std::string stop_at = {}) : stop_at_(std::move(stop_at)) {}

    bool operate(std::string_view op, const ContentOperands& operands) override {
        log += std::string(op) + "(";
        for (std::size_t k = 0; k < operands.size(); ++k) log += (k ? " " : "") + show_operand(operands, operands[k]);
        log += ") ";
        return op != stop_at_;
    }
    void end() override { log += "end"; }

    std::string log;

private:
    std::string stop_at_;
};

// An empty document for the object reader's reading, saying nothing.
inline std::unique_ptr<QPDF> quiet_reader() {
    auto reader = std::make_unique<QPDF>();
    std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    reader->setLogger(logger);
    reader->setSuppressWarnings(true);
    reader->emptyPDF();
    return reader;
}

}  // namespace tolvo::pdf::testing
