// The YAML text as libfyaml's events, and the checks made before the parser sees a text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <libfyaml.h>

#include "core/interrupt/interrupt.h"
#include "formats/json/reader.h"

namespace tolvo::yaml {

// The first byte that YAML allows nowhere in a stream: C0 controls other
// than tab and line breaks, DEL, and C1 controls other than NEL. The parser
// would take a NUL for the end of the text.
inline std::optional<std::size_t> first_control_character(std::string_view text) {
    for (std::size_t k = 0; k < text.size(); ++k) {
        auto c = static_cast<unsigned char>(text[k]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return k;
        if (c == 0xC2 && k + 1 < text.size()) {
            auto next = static_cast<unsigned char>(text[k + 1]);
            if (next >= 0x80 && next <= 0x9F && next != 0x85) return k;
        }
    }
    return std::nullopt;
}

inline std::string_view token_text(fy_token* token) {
    if (!token) return {};
    std::size_t length = 0;
    const char* text = fy_token_get_text(token, &length);
    return text ? std::string_view(text, length) : std::string_view();
}

inline std::optional<std::string> anchor_of(fy_event* event) {
    fy_token* anchor = fy_event_get_anchor_token(event);
    if (!anchor) return std::nullopt;
    return std::string(token_text(anchor));
}

inline void discard_diagnostics(fy_diag*, void*, const char*, size_t) {}

// A libfyaml parser over one text whose messages are collected, never printed.
class EventSource {
public:
    explicit EventSource(std::string_view text) {
        fy_diag_cfg diag_cfg;
        fy_diag_cfg_default(&diag_cfg);
        diag_cfg.fp = nullptr;
        diag_cfg.output_fn = discard_diagnostics;
        diag_cfg.colorize = false;
        diag_ = fy_diag_create(&diag_cfg);
        if (!diag_) return;
        fy_diag_set_collect_errors(diag_, true);
        fy_parse_cfg cfg{};
        cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_COLLECT_DIAG | FYPCF_DEFAULT_VERSION_1_2 |
                                                    FYPCF_JSON_NONE | FYPCF_ALLOW_DUPLICATE_KEYS);
        cfg.diag = diag_;
        parser_ = fy_parser_create(&cfg);
        if (parser_ && fy_parser_set_string(parser_, text.data(), text.size()) != 0) {
            fy_parser_destroy(parser_);
            parser_ = nullptr;
        }
    }
    ~EventSource() {
        if (parser_) fy_parser_destroy(parser_);
        if (diag_) fy_diag_destroy(diag_);
    }
    EventSource(const EventSource&) = delete;
    EventSource& operator=(const EventSource&) = delete;

    bool ready() const { return parser_ != nullptr; }
    // The next event, or null at a failure or once the user interrupts.
    fy_event* next() {
        if (ticker_.tick()) {
            stopped_ = true;
            return nullptr;
        }
        return fy_parser_parse(parser_);
    }
    bool stopped() const { return stopped_; }
    void release(fy_event* event) { fy_parser_event_free(parser_, event); }

    // The parser's first message, placed where it puts it; none when it gave none.
    std::optional<json::JsonError> failure() {
        if (stopped_) return json::JsonError{kInterruptedText, 1, 0};
        void* iter = nullptr;
        fy_diag_error* e = fy_diag_errors_iterate(diag_, &iter);
        if (!e || !e->msg) return std::nullopt;
        return json::JsonError{e->msg, static_cast<std::uint64_t>(e->line), static_cast<std::uint64_t>(e->column)};
    }

private:
    fy_diag* diag_ = nullptr;
    fy_parser* parser_ = nullptr;
    InterruptTicker ticker_;
    bool stopped_ = false;
};

}  // namespace tolvo::yaml
