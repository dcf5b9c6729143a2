// One DjVu document in the decoder, fed from bytes held in memory. The
// decoder works on threads of its own and reports through a message queue;
// every call here waits on that queue until its answer is ready, within the
// document's time and work bounds and as long as the user does not interrupt.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <libdjvu/miniexp.h>

namespace tolvo::djvu {

struct PageInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 0;
};

class Decoder;

// An s-expression the decoder made, released when it goes out of scope.
class Expression {
public:
    Expression(Decoder& decoder, miniexp_t value) : decoder_(&decoder), value_(value) {}
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;
    ~Expression();

    miniexp_t get() const { return value_; }
    // Whether the decoder could not give the expression ("failed", "stopped").
    bool failed() const { return miniexp_symbolp(value_); }

private:
    Decoder* decoder_;
    miniexp_t value_;
};

class Decoder {
public:
    // Decodes the document's header and directory. A document the decoder
    // rejects gives its first error message (or a text of ours when it gave
    // none). `name` is what the decoder calls the document.
    static std::expected<Decoder, std::string> open(std::string_view bytes, std::string_view name);

    Decoder(Decoder&& other) noexcept;
    Decoder& operator=(Decoder&&) = delete;
    Decoder(const Decoder&) = delete;
    ~Decoder();

    std::uint64_t page_count() const;
    // The ids of the page components in the document's directory, in its
    // order; none without a directory.
    std::vector<std::string> page_ids();
    Expression outline();
    // The document-wide annotations, else the shared annotation chunk's.
    Expression annotations();
    // None when the page cannot be read.
    std::optional<PageInfo> page_info(std::uint32_t index);
    // Zones down to words; a word carries its own text.
    Expression page_text(std::uint32_t index);

    void release(miniexp_t value);

    // Why the decoder was given up (its time spent, a stuck or endless job,
    // the user's interrupt): none while it answers. Every call after that
    // answers as if the part asked for could not be read.
    std::optional<std::string> failure() const;

    struct Handles;

private:
    explicit Decoder(Handles* handles) : handles_(handles) {}
    void start_call();
    bool drain(bool wait);
    bool await_message();
    bool still_in_time();
    Expression finished(miniexp_t value);

    Handles* handles_;
};

}  // namespace tolvo::djvu
