#include "text/readers/djvu/decoder.h"

#include <libdjvu/ddjvuapi.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/interrupt/interrupt.h"
#include "core/url/url_parts.h"
#include "text/readers/djvu/new_handler.h"

namespace tolvo::djvu {

namespace {

using Clock = std::chrono::steady_clock;

// The time one call may wait for its answer; the messages a document may
// post; and how long the decoder may stay silent after reporting an error in
// a call before it counts as stuck (a damaged bundle can leave its job
// started for good once it has said what is wrong).
constexpr std::chrono::seconds kCallTime{5};
constexpr std::uint64_t kMessageBound = std::uint64_t{1} << 20;
constexpr std::chrono::milliseconds kSilenceAfterError{250};
// How often a wait looks at the clock and at the user's interrupt.
constexpr std::chrono::milliseconds kWaitSlice{20};

// Where an uncompressed text chunk starts whose text is declared empty: the
// chunk's name, a size of at least the three bytes of the text's length, and
// a length of zero. Every place these bytes stand is taken, not only the
// chunks a walk of the file meets, for a bundle's directory may place its
// components anywhere.
std::vector<std::size_t> textless_chunks(std::string_view bytes) {
    std::vector<std::size_t> found;
    constexpr std::string_view kName = "TXTa";
    for (std::size_t at = bytes.find(kName); at != std::string_view::npos; at = bytes.find(kName, at + 1)) {
        if (bytes.size() - at < 11) break;
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[at + k]); };
        const std::uint32_t size = (std::uint32_t{byte(4)} << 24) | (std::uint32_t{byte(5)} << 16) |
                                   (std::uint32_t{byte(6)} << 8) | byte(7);
        if (size >= 3 && byte(8) == 0 && byte(9) == 0 && byte(10) == 0) found.push_back(at);
    }
    return found;
}

}  // namespace

struct Decoder::Handles {
    ddjvu_context_t* context = nullptr;
    ddjvu_document_t* document = nullptr;
    std::string first_error;
    bool error_in_call = false;
    // Set by the decoder's threads when they post a message.
    std::mutex mutex;
    std::condition_variable posted_signal;
    bool posted = false;
    Clock::time_point deadline;
    std::uint64_t messages = 0;
    std::optional<std::string> given_up;
};

namespace {

void message_posted(ddjvu_context_t*, void* closure) {
    auto* handles = static_cast<Decoder::Handles*>(closure);
    {
        std::lock_guard lock(handles->mutex);
        handles->posted = true;
    }
    handles->posted_signal.notify_one();
}

}  // namespace

Expression::~Expression() {
    if (decoder_) decoder_->release(value_);
}

Decoder::Decoder(Decoder&& other) noexcept : handles_(other.handles_) { other.handles_ = nullptr; }

Decoder::~Decoder() {
    if (!handles_) return;
    if (handles_->document) ddjvu_document_release(handles_->document);
    // Messages still queued go with the context.
    ddjvu_context_release(handles_->context);
    delete handles_;
}

// Every message must be taken off the queue. The decoder asks for the files
// an indirect document names through new streams; only the bytes given are
// read, so each such stream is closed at once, empty. With `wait` it first
// waits for a message; false when the decoder is given up instead.
bool Decoder::drain(bool wait) {
    if (handles_->given_up) return false;
    if (wait && !await_message()) return false;
    while (const ddjvu_message_t* message = ddjvu_message_peek(handles_->context)) {
        if (++handles_->messages > kMessageBound) {
            handles_->given_up = "the decoder posted more than " + std::to_string(kMessageBound) + " messages";
            return false;
        }
        // A decoder that keeps posting (a damaged bundle whose files include
        // one another) never leaves the wait its silence would end: the
        // call's time and the user's interrupt are looked at here too.
        if (handles_->messages % 64 == 0 && !still_in_time()) return false;
        switch (message->m_any.tag) {
        case DDJVU_ERROR:
            handles_->error_in_call = true;
            if (handles_->first_error.empty() && message->m_error.message)
                handles_->first_error = message->m_error.message;
            break;
        case DDJVU_NEWSTREAM:
            if (message->m_newstream.streamid != 0)
                ddjvu_stream_close(handles_->document, message->m_newstream.streamid, 1);
            break;
        default:
            break;
        }
        ddjvu_message_pop(handles_->context);
    }
    return true;
}

// False, with the reason kept, once the user interrupted or the call's time
// is over.
bool Decoder::still_in_time() {
    Handles& h = *handles_;
    if (interrupt_requested()) h.given_up = kInterruptedText;
    else if (Clock::now() >= h.deadline)
        h.given_up = "the decoder did not answer in " + std::to_string(kCallTime.count()) + " seconds";
    return !h.given_up;
}

// Waits for the decoder's next message, in slices, so that the document's
// deadline and the user's interrupt are seen while the decoder works.
bool Decoder::await_message() {
    Handles& h = *handles_;
    const Clock::time_point started = Clock::now();
    for (;;) {
        if (ddjvu_message_peek(h.context)) return true;
        if (!still_in_time()) return false;
        if (h.error_in_call && Clock::now() - started >= kSilenceAfterError) {
            h.given_up = h.first_error.empty() ? std::string("the decoder stopped after an error") : h.first_error;
            return false;
        }
        std::unique_lock lock(h.mutex);
        h.posted_signal.wait_for(lock, kWaitSlice, [&] { return h.posted; });
        h.posted = false;
    }
}

void Decoder::start_call() {
    handles_->deadline = Clock::now() + kCallTime;
    handles_->error_in_call = false;
}

std::optional<std::string> Decoder::failure() const { return handles_->given_up; }

std::expected<Decoder, std::string> Decoder::open(std::string_view bytes, std::string_view name) {
    auto* handles = new Handles;
    handles->context = ddjvu_context_create("tolvo");
    // The first call loaded the library, which then installed its new-handler.
    drop_library_new_handler();
    if (!handles->context) {
        delete handles;
        return std::unexpected(std::string("the decoder could not start"));
    }
    Decoder decoder(handles);
    ddjvu_message_set_callback(handles->context, &message_posted, handles);
    // The decoder keys its messages and its requests for further files by a
    // URL; ours names no place it could reach.
    std::string url = "ddjvu:///";
    url::append_percent_encoded(url, name, url::EncodeSet::Component);
    handles->document = ddjvu_document_create(handles->context, url.c_str(), 0);
    if (!handles->document) {
        decoder.drain(false);
        return std::unexpected(handles->first_error.empty() ? std::string("the decoder refused the document")
                                                            : handles->first_error);
    }
    // The bytes go in pieces: the decoder takes a length of type long. An
    // uncompressed text chunk that declares no text at all goes under a name
    // the decoder skips, for decoding one makes it write through a null
    // buffer (libdjvulibre 3.5.28): the page reads as having no text layer,
    // which is what such a chunk holds.
    constexpr std::size_t piece = std::size_t{1} << 30;
    constexpr std::string_view kSkippedName = "TXTn";
    auto write = [&](std::string_view part) {
        for (std::size_t at = 0; at < part.size(); at += piece) {
            const std::size_t length = std::min(piece, part.size() - at);
            ddjvu_stream_write(handles->document, 0, part.data() + at, static_cast<unsigned long>(length));
        }
    };
    std::size_t written = 0;
    for (const std::size_t at : textless_chunks(bytes)) {
        write(bytes.substr(written, at - written));
        write(kSkippedName);
        written = at + kSkippedName.size();
    }
    write(bytes.substr(written));
    ddjvu_stream_close(handles->document, 0, 0);
    decoder.start_call();
    while (ddjvu_document_decoding_status(handles->document) < DDJVU_JOB_OK && decoder.drain(true)) {}
    decoder.drain(false);
    if (handles->given_up) return std::unexpected(*handles->given_up);
    if (ddjvu_document_decoding_status(handles->document) != DDJVU_JOB_OK)
        return std::unexpected(handles->first_error.empty() ? std::string("the document could not be decoded")
                                                            : handles->first_error);
    return decoder;
}

std::uint64_t Decoder::page_count() const {
    const int pages = ddjvu_document_get_pagenum(handles_->document);
    return pages > 0 ? static_cast<std::uint64_t>(pages) : 0;
}

std::vector<std::string> Decoder::page_ids() {
    start_call();
    std::vector<std::string> ids;
    const ddjvu_document_type_t type = ddjvu_document_get_type(handles_->document);
    if (type != DDJVU_DOCTYPE_BUNDLED && type != DDJVU_DOCTYPE_INDIRECT) return ids;
    const int files = ddjvu_document_get_filenum(handles_->document);
    for (int file = 0; file < files; ++file) {
        ddjvu_fileinfo_t info{};
        ddjvu_status_t status;
        while ((status = ddjvu_document_get_fileinfo(handles_->document, file, &info)) < DDJVU_JOB_OK && drain(true)) {}
        if (!drain(false) || status != DDJVU_JOB_OK) return {};
        if (info.type == 'P') ids.emplace_back(info.id ? info.id : "");
    }
    return ids;
}

Expression Decoder::outline() {
    start_call();
    miniexp_t value;
    while ((value = ddjvu_document_get_outline(handles_->document)) == miniexp_dummy && drain(true)) {}
    return finished(value);
}

Expression Decoder::annotations() {
    start_call();
    miniexp_t value;
    while ((value = ddjvu_document_get_anno(handles_->document, 1)) == miniexp_dummy && drain(true)) {}
    return finished(value);
}

std::optional<PageInfo> Decoder::page_info(std::uint32_t index) {
    start_call();
    ddjvu_pageinfo_t info{};
    ddjvu_status_t status;
    const int page = static_cast<int>(index);
    while ((status = ddjvu_document_get_pageinfo(handles_->document, page, &info)) < DDJVU_JOB_OK && drain(true)) {}
    if (!drain(false) || status != DDJVU_JOB_OK) return std::nullopt;
    auto held = [](int value) { return static_cast<std::uint32_t>(value < 0 ? 0 : value); };
    return PageInfo{held(info.width), held(info.height), held(info.dpi)};
}

Expression Decoder::page_text(std::uint32_t index) {
    start_call();
    miniexp_t value;
    const int page = static_cast<int>(index);
    while ((value = ddjvu_document_get_pagetext(handles_->document, page, "word")) == miniexp_dummy && drain(true)) {}
    return finished(value);
}

// The expression a call waited for; "failed" when the decoder was given up.
Expression Decoder::finished(miniexp_t value) {
    if (!drain(false) || value == miniexp_dummy) return Expression(*this, miniexp_symbol("failed"));
    return Expression(*this, value);
}

void Decoder::release(miniexp_t value) {
    if (handles_ && handles_->document) ddjvu_miniexp_release(handles_->document, value);
}

}  // namespace tolvo::djvu
