#include "formats/pdf/qpdf/load.h"

#include <exception>
#include <new>

namespace tolvo::pdf {

std::expected<void, std::string> load_document(QPDF& reader, std::string_view bytes) {
    std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setInfo(logger->discard());
    logger->setWarn(logger->discard());
    logger->setError(logger->discard());
    reader.setLogger(logger);
    reader.setSuppressWarnings(true);
    try {
        reader.processMemoryFile("", bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        // The caller's MemoryError, not a fault of the file.
        throw;
    } catch (const std::exception& error) {
        return std::unexpected(std::string("not a PDF: ") + error.what());
    }
    return {};
}

}  // namespace tolvo::pdf
