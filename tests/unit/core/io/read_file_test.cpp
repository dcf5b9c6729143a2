#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/io/read_file.h"
#include "core/io/temp_file.h"

namespace tolvo {
namespace {

TEST(ReadFileBytes, ReadsTheWholeFilePastAnyChunk) {
    const std::string bytes(200'000, 'x');
    const auto read = read_file_bytes(temp_file("big.txt", bytes), 1'000'000);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, bytes);
}

TEST(ReadFileBytes, RefusesAFileLargerThanTheCap) {
    const auto read = read_file_bytes(temp_file("cap.txt", std::string(101, 'x')), 100);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, FileReadError::Kind::TooLarge);
    EXPECT_EQ(read.error().message(), "larger than the size cap of 100 bytes (TOLVO_MAX_SOURCE_BYTES sets it)");
    EXPECT_TRUE(read_file_bytes(temp_file("at-cap.txt", std::string(100, 'x')), 100));
}

TEST(ReadFileBytes, RefusesDevicesAndDirectories) {
    const auto device = read_file_bytes("/dev/zero", 1 << 20);
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().message(), "not a regular file or FIFO");
    const auto directory = read_file_bytes(testing::TempDir(), 1 << 20);
    ASSERT_FALSE(directory);
    EXPECT_EQ(directory.error().error_number, EISDIR);
    const auto missing = read_file_bytes(testing::TempDir() + "/no-such-file", 1 << 20);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

// A FIFO says nothing of its size: the cap stops a writer that never ends.
TEST(ReadFileBytes, StopsAnEndlessFifoAtTheCap) {
    const std::string path = testing::TempDir() + "/endless.fifo";
    ::unlink(path.c_str());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // The writer's end breaks when the reader gives up; that must not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        const std::string block(4096, 'z');
        while (std::fwrite(block.data(), 1, block.size(), out) == block.size()) {}
        std::fclose(out);
    });
    const auto read = read_file_bytes(path, 100'000);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().kind, FileReadError::Kind::TooLarge);
    // Lets the writer's open return even when the read never opened the FIFO.
    ::close(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
    writer.join();
    ::unlink(path.c_str());
}

TEST(ReadFileDecoded, DeclarationsByName) {
    const std::string latin = "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>caf\xE9</a>";
    const auto xml = read_file_decoded(temp_file("a.xml", latin), std::nullopt);
    ASSERT_TRUE(xml);
    EXPECT_EQ(xml->encoding, "windows-1252");
    EXPECT_EQ(xml->text, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>caf\xC3\xA9</a>");
    // Markup quoted inside a data file declares nothing for the file.
    const std::string quoted = "{\"page\": \"<meta charset=koi8-r>\", \"t\": \"\xC3\xA9\"}";
    const auto json = read_file_decoded(temp_file("q.json", quoted), std::nullopt);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->encoding, "UTF-8");
    EXPECT_EQ(json->text, quoted);
    const auto page = read_file_decoded(temp_file("page", "<meta charset=koi8-r>\xE1"), std::nullopt);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->encoding, "KOI8-R");
}

TEST(ReadFileDecoded, ThreeOutcomes) {
    const auto read = read_file_decoded(testing::TempDir() + "/none.json", std::nullopt);
    ASSERT_FALSE(read);
    EXPECT_TRUE(std::holds_alternative<FileReadError>(read.error()));
    const auto bad = read_file_decoded(temp_file("bad.json", "\"\xFF\""), std::nullopt);
    ASSERT_FALSE(bad);
    EXPECT_EQ(std::get<SourceDecodeError>(bad.error()).kind, SourceDecodeError::Kind::NotUtf8);
    const auto labelled = read_file_decoded(temp_file("w.txt", "caf\xE9"), "latin1");
    ASSERT_TRUE(labelled);
    EXPECT_EQ(labelled->text, "caf\xC3\xA9");
}

// Past a megabyte a regular file comes mapped; a small one, as every FIFO, is read.
TEST(MapFileBytes, MapsALargeFileAndReadsASmallOne) {
    std::string large(3 << 20, 'x');
    large[12345] = 'y';
    auto mapped = map_file_bytes(temp_file("large.txt", large), 1ull << 32);
    ASSERT_TRUE(mapped);
    EXPECT_TRUE(mapped->mapped());
    EXPECT_EQ(mapped->owner(), nullptr);
    EXPECT_EQ(mapped->view(), large);
    // Pages given back are read from the file again.
    give_back(mapped->view().data(), mapped->view().data() + mapped->view().size());
    EXPECT_EQ(mapped->view(), large);
    SourceBytes moved = std::move(*mapped);
    EXPECT_EQ(moved.view(), large);
    auto small = map_file_bytes(temp_file("small.txt", "abc"), 1ull << 32);
    ASSERT_TRUE(small);
    EXPECT_FALSE(small->mapped());
    ASSERT_NE(small->owner(), nullptr);
    EXPECT_EQ(*small->owner(), "abc");
}

// A mapped file cut short under its reader: the pages it lost read as zeros, the process goes
// on, and the bytes say they are no longer the file's; a file only touched again says so too.
TEST(MapFileBytes, AFileCutShortWhileMappedFailsCleanly) {
    const std::string bytes(3 << 20, 'x');
    const std::string path = temp_file("shrinking.txt", bytes);
    auto mapped = map_file_bytes(path, 1ull << 32);
    ASSERT_TRUE(mapped && mapped->mapped());
    EXPECT_EQ(mapped->standing(), SourceBytes::Standing::Intact);
    ASSERT_EQ(::truncate(path.c_str(), 1 << 20), 0);
    // Given back, the pages past the new end are gone from the file.
    give_back(mapped->view().data(), mapped->view().data() + mapped->view().size());
    const std::string_view view = mapped->view();
    EXPECT_EQ(view.substr(0, 1 << 20), std::string(1 << 20, 'x'));
    EXPECT_EQ(view.substr(2 << 20, 16), std::string(16, '\0'));
    const auto standing = mapped->standing();
    ASSERT_FALSE(standing);
    EXPECT_EQ(standing.error().message(), "the file changed while it was read: " + path);
}

// What a mapped file went through, and what it is then found to be: a file that only grew is to be
// read again, and that reading gives the file as it now stands, whatever its mapped pages showed;
// one written again at its size, or cut short, no longer holds the bytes read.
struct Change {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::optional<std::string> read_again;  // none: the file fails as changed
};

class MappedFileChange : public testing::TestWithParam<Change> {};

const std::string kMapped(3 << 20, 'x');

void write_at(const std::string& path, std::int64_t at, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST_P(MappedFileChange, OnlyAFileThatGrewIsReadAgain) {
    const std::string path = temp_file("changing.txt", kMapped);
    auto mapped = map_file_bytes(path, 1ull << 32);
    ASSERT_TRUE(mapped && mapped->mapped());
    GetParam().make(path);
    const auto standing = mapped->standing();
    if (!GetParam().read_again) {
        ASSERT_FALSE(standing);
        EXPECT_EQ(standing.error().message(), "the file changed while it was read: " + path);
        return;
    }
    ASSERT_EQ(standing, SourceBytes::Standing::Grown);
    auto again = read_text_again(std::move(*mapped));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->text.mapped());
    EXPECT_EQ(again->text.view(), *GetParam().read_again);
    EXPECT_EQ(again->text.standing(), SourceBytes::Standing::Intact);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, MappedFileChange,
    testing::Values(
        Change{"Appended", [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "more"; },
               kMapped + "more"},
        Change{"WrittenOnPastItsSize", [](const std::string& path) { write_at(path, kMapped.size() + 10, "end"); },
               kMapped + std::string(10, '\0') + "end"},
        Change{"RewrittenInPlaceLonger",
               [](const std::string& path) { write_at(path, 0, std::string(kMapped.size() + 5, 'y')); },
               std::string(kMapped.size() + 5, 'y')},
        Change{"RewrittenAtItsSize", [](const std::string& path) { write_at(path, 0, "y"); }, std::nullopt},
        Change{"CutShort", [](const std::string& path) { ASSERT_EQ(::truncate(path.c_str(), 1 << 20), 0); },
               std::nullopt}),
    [](const testing::TestParamInfo<Change>& info) { return std::string(info.param.name); });

// What moves a file's change time but leaves its bytes as they were: the
// mapping stays the file's, as an open descriptor still reads the old file
// whole when another is renamed over its name.
TEST(MapFileBytes, ARenameLinkOrModeChangeLeavesTheBytesIntact) {
    const std::string bytes(3 << 20, 'x');
    const std::string path = temp_file("kept.txt", bytes);
    const std::string other = testing::TempDir() + "/kept-link.txt";
    const std::function<void()> changes[] = {
        [&] { ::chmod(path.c_str(), 0600); },
        [&] {
            ::unlink(other.c_str());
            ::link(path.c_str(), other.c_str());
        },
        [&] { ::rename(temp_file("kept.new", "replaced").c_str(), path.c_str()); },
    };
    for (const auto& change : changes) {
        ::rename(temp_file("kept.txt.new", bytes).c_str(), path.c_str());
        auto mapped = map_file_bytes(path, 1ull << 32);
        ASSERT_TRUE(mapped && mapped->mapped());
        change();
        EXPECT_EQ(mapped->standing(), SourceBytes::Standing::Intact);
        EXPECT_EQ(mapped->view(), bytes);
    }
    ::unlink(other.c_str());
}

// A file stamped as just written may be under a write that began before the
// read: it is read and compared rather than mapped, and gives its bytes.
TEST(MapFileBytes, AFileStampedLatelyIsReadNotMapped) {
    const std::string bytes(3 << 20, 'z');
    const std::string path = temp_file("lately.txt", bytes);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), nullptr, 0), 0);
    const auto read = map_file_bytes(path, 1ull << 32);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->mapped());
    EXPECT_EQ(read->view(), bytes);
    EXPECT_EQ(*read_file_bytes(path, 1ull << 32), bytes);
}

// A file whose inode holds whole seconds alone (ext3's small inodes, on a file system whose type
// ext4 shares) cannot show a write within a second: it gets the step of such stamps. The test's
// own file system stamps finely, so the inode's stamps are cut to seconds here.
TEST(StampStep, WholeSecondStampsInTheInodeGiveASecond) {
    const std::string path = temp_file("stamped.txt", "x");
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    info.st_mtim.tv_nsec = 0;
    info.st_ctim.tv_nsec = 0;
    EXPECT_EQ(stamp_step_ns(fd, info), 1'000'000'000);
    // One fine stamp is enough to tell the inode keeps fine stamps.
    info.st_ctim.tv_nsec = 1;
    EXPECT_LT(stamp_step_ns(fd, info), 1'000'000'000);
    info.st_ctim.tv_nsec = 0;
    info.st_mtim.tv_nsec = 500'000'000;
    EXPECT_LT(stamp_step_ns(fd, info), 1'000'000'000);
    ::close(fd);
}

TEST(MapFileBytes, KeepsTheReadersChecksAndMessages) {
    const std::string path = temp_file("capped.txt", std::string(2 << 20, 'x'));
    const auto capped = map_file_bytes(path, 1 << 20);
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().message(), "larger than the size cap of 1048576 bytes (TOLVO_MAX_SOURCE_BYTES sets it)");
    EXPECT_EQ(map_file_bytes("/dev/zero", 1 << 20).error().message(), "not a regular file or FIFO");
    EXPECT_EQ(map_file_bytes(testing::TempDir(), 1 << 20).error().error_number, EISDIR);
    EXPECT_EQ(map_file_bytes(testing::TempDir() + "/no-such-file", 1 << 20).error().message(),
              "No such file or directory (os error 2)");
}

// The text of a large file is its mapped bytes when they are plain UTF-8; anything to decode,
// or to refuse, comes out as `read_file_decoded` gives it.
TEST(ReadFileText, MapsPlainUtf8AndDecodesTheRest) {
    const std::string plain = "[\"caf\xC3\xA9\", " + std::string(2 << 20, ' ') + "1]";
    const auto text = read_file_text(temp_file("plain.json", plain), std::nullopt);
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->text.mapped());
    EXPECT_EQ(text->text.view(), plain);
    EXPECT_EQ(text->encoding, "UTF-8");
    for (const std::string& bytes : {"\xEF\xBB\xBF" + plain, "<?xml version=\"1.0\" encoding=\"latin1\"?>\xE9" + plain}) {
        const std::string path = temp_file("decoded.xml", bytes);
        const auto decoded = read_file_text(path, std::nullopt);
        auto expected = read_file_decoded(path, std::nullopt);
        ASSERT_TRUE(decoded && expected);
        EXPECT_FALSE(decoded->text.mapped());
        // Without the mark a decoded text keeps.
        remove_byte_order_mark(expected->text);
        EXPECT_EQ(decoded->text.view(), expected->text);
        EXPECT_EQ(decoded->encoding, expected->encoding);
    }
    const auto bad = read_file_text(temp_file("bad.json", plain + "\xFF"), std::nullopt);
    ASSERT_FALSE(bad);
    const auto& failure = std::get<SourceDecodeError>(bad.error());
    EXPECT_EQ(failure.kind, SourceDecodeError::Kind::NotUtf8);
    EXPECT_EQ(failure.position, plain.size());
    const auto labelled = read_file_text(temp_file("w.txt", std::string(2 << 20, 'a') + "\xE9"), "latin1");
    ASSERT_TRUE(labelled);
    EXPECT_EQ(labelled->text.view().substr(2 << 20), "\xC3\xA9");
}

}  // namespace
}  // namespace tolvo
