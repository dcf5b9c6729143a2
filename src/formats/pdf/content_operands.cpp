#include "formats/pdf/content.h"

namespace tolvo::pdf {

using Kind = ContentOperand::Kind;

std::optional<double> ContentOperands::number(std::size_t k) const {
    if (k >= stack_.size() || stack_[k].kind != Kind::Number) return std::nullopt;
    return stack_[k].number;
}

std::string_view ContentOperands::text(const ContentOperand& operand) const {
    if (operand.kind != Kind::Name && operand.kind != Kind::String) return {};
    return std::string_view(texts_).substr(operand.begin, operand.size);
}

std::span<const ContentOperand> ContentOperands::items(const ContentOperand& container) const {
    if (container.kind != Kind::Array && container.kind != Kind::Dictionary) return {};
    return std::span<const ContentOperand>(items_).subspan(container.begin, container.size);
}

const ContentOperand* ContentOperands::find(const ContentOperand& dictionary, std::string_view key) const {
    if (dictionary.kind != Kind::Dictionary) return nullptr;
    const std::span<const ContentOperand> entries = items(dictionary);
    for (std::size_t k = 0; k + 1 < entries.size(); k += 2)
        if (text(entries[k]) == key) return &entries[k + 1];
    return nullptr;
}

void ContentOperands::add(ContentOperand operand) {
    if (!in_container_) {
        stack_.push_back(operand);
        return;
    }
    items_.push_back(operand);
    ++stack_.back().size;
}

void ContentOperands::add_number(double value) { add(ContentOperand{Kind::Number, value, 0, 0}); }

void ContentOperands::add_text(Kind kind, std::string_view bytes) {
    const auto begin = static_cast<std::uint32_t>(texts_.size());
    texts_.append(bytes);
    add(ContentOperand{kind, 0, begin, static_cast<std::uint32_t>(bytes.size())});
}

void ContentOperands::add_other() { add(ContentOperand{}); }

void ContentOperands::open(Kind kind) {
    if (in_container_) {
        add_other();
        return;
    }
    stack_.push_back(ContentOperand{kind, 0, static_cast<std::uint32_t>(items_.size()), 0});
    in_container_ = true;
}

void ContentOperands::close() { in_container_ = false; }

void ContentOperands::clear() {
    stack_.clear();
    items_.clear();
    texts_.clear();
    in_container_ = false;
}

}  // namespace tolvo::pdf
