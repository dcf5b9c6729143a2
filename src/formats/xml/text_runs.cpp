#include "formats/xml/text_runs.h"

#include "formats/xml/helpers.h"

namespace tolvo::xml {

namespace {

bool in_run(const Event& event) { return event.kind == EventKind::Text || event.kind == EventKind::Reference; }

void append_run_piece(std::string& out, const Event& event) {
    if (event.kind == EventKind::Text) append_normalised_text(out, event.text);
    else append_reference(out, event);
}

}  // namespace

std::size_t TextRunReader::end_of(const Event& event) const {
    if (event.kind == EventKind::Text) return event.at + event.text.size();
    const std::size_t semicolon = text_.find(';', event.at);
    return semicolon == std::string_view::npos ? text_.size() : semicolon + 1;
}

bool TextRunReader::next(Event& event) {
    if (has_pending_) {
        has_pending_ = false;
        event = pending_;
    } else if (failed_ || !reader_.next(event)) {
        failed_ = true;
        return false;
    }
    if (!in_run(event)) return true;
    run_.clear();
    append_run_piece(run_, event);
    const std::size_t at = event.at;
    std::size_t end = end_of(event);
    for (;;) {
        if (!reader_.next(pending_)) {
            failed_ = true;
            break;
        }
        if (!in_run(pending_) || pending_.at != end) {
            has_pending_ = true;
            break;
        }
        append_run_piece(run_, pending_);
        end = end_of(pending_);
    }
    event = Event{EventKind::Text, {}, run_, 0, at};
    return true;
}

}  // namespace tolvo::xml
