#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/archive/archive.h"

namespace tolvo {
namespace {

std::string tar_header(const std::string& name, std::size_t size) {
    std::string h(512, '\0');
    h.replace(0, name.size(), name);
    std::snprintf(h.data() + 100, 8, "%07o", 0644);
    std::snprintf(h.data() + 124, 12, "%011zo", size);
    std::snprintf(h.data() + 136, 12, "%011o", 0);
    h[156] = '0';
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(263, 2, "00");
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h.data() + 148, 8, "%06o", sum);
    return h;
}

std::string tar_of(const std::vector<std::pair<std::string, std::string>>& files) {
    std::string out;
    for (const auto& [name, data] : files) {
        out += tar_header(name, data.size()) + data;
        out += std::string((512 - data.size() % 512) % 512, '\0');
    }
    return out + std::string(1024, '\0');
}

std::string write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

std::string opened(const std::string& path, std::uint64_t bound) {
    std::expected<ArchiveAdapter, ArchiveError> a = open_archive_bounded(path, DecodeOptions{}, bound);
    if (!a) return a.error().message();
    return "nodes " + std::to_string(a->nodes().size());
}

TEST(OpenArchiveBounded, DeclaredSizesAddUpAgainstTheBound) {
    const std::string path = write("bound.tar", tar_of({{"a.txt", std::string(600, 'a')}, {"b.txt", std::string(500, 'b')}}));
    EXPECT_EQ(opened(path, 1000), "archive: b.txt: the members read so far exceed 1000 bytes decompressed; this "
                                  "reading holds a tar or 7z archive in memory");
    EXPECT_EQ(opened(path, 1100), "nodes 3");
}

// A 7z archive written by libarchive, its names with backslashes as a
// Windows writer stores them.
std::string seven_zip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    const std::string path = (std::filesystem::path(testing::TempDir()) / name).string();
    struct archive* a = archive_write_new();
    archive_write_set_format_7zip(a);
    archive_write_open_filename(a, path.c_str());
    for (const auto& [member, data] : files) {
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        archive_write_header(a, entry);
        archive_write_data(a, data.data(), data.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return path;
}

TEST(OpenArchiveBounded, SevenZipSizesAddUpAndBackslashesSeparate) {
    const std::string path = seven_zip("bound.7z", {{"docs\\a.txt", std::string(600, 'a')},
                                                    {"docs\\b.txt", std::string(500, 'b')}});
    EXPECT_EQ(opened(path, 1000), "archive: docs/b.txt: the members read so far exceed 1000 bytes decompressed; this "
                                  "reading holds a tar or 7z archive in memory");
    std::expected<ArchiveAdapter, ArchiveError> a = open_archive_bounded(path, DecodeOptions{}, 1100);
    ASSERT_TRUE(a.has_value()) << a.error().message();
    EXPECT_EQ(a->locator(2), "/docs/a.txt");
    EXPECT_EQ(a->locator(3), "/docs/b.txt");
}

// A start header whose member list lies past the end of the file (its
// checksum kept sound) is refused before libarchive sizes a buffer by it.
TEST(OpenArchiveBounded, SevenZipHeaderPastTheEndFails) {
    const std::string path = seven_zip("past_end.7z", {{"a.txt", "alpha"}});
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    ASSERT_GT(bytes.size(), 32U);
    for (const std::uint64_t length : {std::uint64_t{1} << 33, bytes.size() - 31}) {
        for (int i = 0; i < 8; ++i) bytes[20 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
        const auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 20));
        for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        EXPECT_EQ(opened(path, 1 << 20), "archive: 7z: the header lies past the end of the file") << length;
    }
}

TEST(OpenArchiveBounded, RarAndChmCountDeclaredSizesToo) {
    for (const char* name : {"600_and_500.rar", "600_and_500.chm"}) {
        const std::string path = std::string(TOLVO_FIXTURES) + "/archive/" + name;
        EXPECT_EQ(opened(path, 1000), "archive: b.txt: the members read so far exceed 1000 bytes decompressed; this "
                                      "reading holds a tar or 7z archive in memory")
            << name;
        EXPECT_EQ(opened(path, 1100), "nodes 3") << name;
    }
}

TEST(OpenArchiveBounded, RecognitionByContentAndName) {
    const std::string format =
        "archive: unrecognized format (expected zip, 7z, rar, chm, mhtml, or tar plain / gzip / xz / bzip2 / zstd)";
    const std::string mbox = "From someone Mon Jan  1\nSubject: x\nContent-Type: text/plain\n\nhello\n";
    std::string late = "X-A: 1\n";
    for (int i = 0; i < 7; ++i) late += "X-B: 2\n";
    late += "MIME-Version: 1.0\nContent-Type: text/plain\n\nhello\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {write("empty.bin", ""), format},
        {write("empty.tar", ""), "nodes 1"},
        {write("upper.TAR", tar_of({{"a", "a"}})), format},
        {write("mbox.bin", mbox), "nodes 2"},
        {write("late.bin", late), format},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(opened(path, ARCHIVE_MEMORY_BOUND), expected) << path;
}

}  // namespace
}  // namespace tolvo
