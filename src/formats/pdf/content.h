// Reading a page's content stream: each operator handed over with the
// operands before it, kept in one reused buffer rather than an object per
// token.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QPDF;

namespace tolvo::pdf {

struct ContentOperand {
    enum class Kind : std::uint8_t { Number, Name, String, Array, Dictionary, Other };
    Kind kind = Kind::Other;
    double number = 0;
    std::uint32_t begin = 0;  // a name's or string's bytes in the text buffer, a container's first item
    std::uint32_t size = 0;
};

// The operands of one operator. An array keeps its numbers, names and
// strings (anything else in it is Other), a dictionary its keys and values
// alternately, the same way.
class ContentOperands {
public:
    std::size_t size() const { return stack_.size(); }
    bool empty() const { return stack_.empty(); }
    const ContentOperand& operator[](std::size_t k) const { return stack_[k]; }
    const ContentOperand& back() const { return stack_.back(); }

    std::optional<double> number(std::size_t k) const;
    // A name with its "/", a string's decoded bytes.
    std::string_view text(const ContentOperand& operand) const;
    std::span<const ContentOperand> items(const ContentOperand& container) const;
    // A dictionary's value for `key` (with its "/").
    const ContentOperand* find(const ContentOperand& dictionary, std::string_view key) const;

    void add_number(double value);
    void add_text(ContentOperand::Kind kind, std::string_view bytes);
    void add_other();
    // One array or dictionary at a time takes the values added until `close`.
    void open(ContentOperand::Kind kind);
    void close();
    void clear();

private:
    void add(ContentOperand operand);

    std::vector<ContentOperand> stack_;
    std::vector<ContentOperand> items_;
    std::string texts_;
    bool in_container_ = false;
};

class ContentSink {
public:
    // One operator; false stops the reading.
    virtual bool operate(std::string_view op, const ContentOperands& operands) = 0;
    // The whole stream was read.
    virtual void end() = 0;

protected:
    ~ContentSink() = default;
};

// Reads `data` into `sink`; false when the sink stopped it or when it holds
// something this reader leaves to the object reader (bad or doubtful
// tokens, unbalanced containers, inline image data it cannot place), in
// which case the operators before were still handed over.
bool read_content(std::string_view data, ContentSink& sink);

// The same reading done by the object reader, whose recovery from damage
// it keeps; it throws what the object reader throws.
void read_content_with(QPDF& reader, const std::string& data, ContentSink& sink);

}  // namespace tolvo::pdf
