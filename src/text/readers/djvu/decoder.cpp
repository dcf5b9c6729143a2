#include "text/readers/djvu/decoder.h"

#include <libdjvu/ddjvuapi.h>

#include "core/url/url_parts.h"

namespace tolvo::djvu {

struct Decoder::Handles {
    ddjvu_context_t* context = nullptr;
    ddjvu_document_t* document = nullptr;
    std::string first_error;
};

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
// read, so each such stream is closed at once, empty.
void Decoder::drain(bool wait) {
    if (wait) ddjvu_message_wait(handles_->context);
    while (const ddjvu_message_t* message = ddjvu_message_peek(handles_->context)) {
        switch (message->m_any.tag) {
        case DDJVU_ERROR:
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
}

std::expected<Decoder, std::string> Decoder::open(std::string_view bytes, std::string_view name) {
    auto* handles = new Handles;
    handles->context = ddjvu_context_create("tolvo");
    if (!handles->context) {
        delete handles;
        return std::unexpected(std::string("the decoder could not start"));
    }
    Decoder decoder(handles);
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
    // The bytes go in pieces: the decoder takes a length of type long.
    constexpr std::size_t piece = std::size_t{1} << 30;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        const std::size_t length = std::min(piece, bytes.size() - at);
        ddjvu_stream_write(handles->document, 0, bytes.data() + at, static_cast<unsigned long>(length));
    }
    ddjvu_stream_close(handles->document, 0, 0);
    while (ddjvu_document_decoding_status(handles->document) < DDJVU_JOB_OK) decoder.drain(true);
    decoder.drain(false);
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
    std::vector<std::string> ids;
    const ddjvu_document_type_t type = ddjvu_document_get_type(handles_->document);
    if (type != DDJVU_DOCTYPE_BUNDLED && type != DDJVU_DOCTYPE_INDIRECT) return ids;
    const int files = ddjvu_document_get_filenum(handles_->document);
    for (int file = 0; file < files; ++file) {
        ddjvu_fileinfo_t info{};
        ddjvu_status_t status;
        while ((status = ddjvu_document_get_fileinfo(handles_->document, file, &info)) < DDJVU_JOB_OK) drain(true);
        drain(false);
        if (status != DDJVU_JOB_OK) return {};
        if (info.type == 'P') ids.emplace_back(info.id ? info.id : "");
    }
    return ids;
}

Expression Decoder::outline() {
    miniexp_t value;
    while ((value = ddjvu_document_get_outline(handles_->document)) == miniexp_dummy) drain(true);
    drain(false);
    return Expression(*this, value);
}

Expression Decoder::annotations() {
    miniexp_t value;
    while ((value = ddjvu_document_get_anno(handles_->document, 1)) == miniexp_dummy) drain(true);
    drain(false);
    return Expression(*this, value);
}

std::optional<PageInfo> Decoder::page_info(std::uint32_t index) {
    ddjvu_pageinfo_t info{};
    ddjvu_status_t status;
    const int page = static_cast<int>(index);
    while ((status = ddjvu_document_get_pageinfo(handles_->document, page, &info)) < DDJVU_JOB_OK) drain(true);
    drain(false);
    if (status != DDJVU_JOB_OK) return std::nullopt;
    auto held = [](int value) { return static_cast<std::uint32_t>(value < 0 ? 0 : value); };
    return PageInfo{held(info.width), held(info.height), held(info.dpi)};
}

Expression Decoder::page_text(std::uint32_t index) {
    miniexp_t value;
    const int page = static_cast<int>(index);
    while ((value = ddjvu_document_get_pagetext(handles_->document, page, "word")) == miniexp_dummy) drain(true);
    drain(false);
    return Expression(*this, value);
}

void Decoder::release(miniexp_t value) {
    if (handles_ && handles_->document) ddjvu_miniexp_release(handles_->document, value);
}

}  // namespace tolvo::djvu
