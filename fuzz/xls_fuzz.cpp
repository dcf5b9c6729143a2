// Legacy binary workbooks: libfreexl reads a path, so the bytes go to an
// anonymous memory file that it opens by its descriptor's name.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "relational/xlsx/workbook.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("xls", 0);
    if (fd < 0) return 0;
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    if (written == size) {
        auto sheets = tolvo::read_xls_file("/proc/self/fd/" + std::to_string(fd));
        if (sheets) (void)tolvo::workbook_tables(std::move(*sheets));
    }
    close(fd);
    return 0;
}
