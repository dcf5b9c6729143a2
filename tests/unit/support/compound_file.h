// A compound file of version 3 built in memory, for tests of the readers of
// the formats stored in one.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/cfb/compound_file.h"

namespace tolvo::test {

inline void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

inline std::string le32(std::uint32_t v) {
    std::string s(4, '\0');
    put32(s, 0, v);
    return s;
}

struct TestEntry {
    std::string name;
    std::uint8_t type = 2;  // 1 storage, 2 stream
    std::uint32_t left = 0xFFFFFFFF, right = 0xFFFFFFFF, child = 0xFFFFFFFF;
    std::string data;
};

// A version 3 file whose streams all live in regular sectors (the cutoff
// is 0): sector 0 is the FAT, then the directory, then each stream.
// Entry 0 is the root; `root_child` names its tree.
inline std::string compound(const std::vector<TestEntry>& entries, std::uint32_t root_child) {
    std::vector<std::string> sectors;
    std::vector<std::uint32_t> fat{0xFFFFFFFD};
    auto chain = [&](const std::string& data) -> std::uint32_t {
        if (data.empty()) return 0xFFFFFFFE;
        const std::uint32_t first = static_cast<std::uint32_t>(sectors.size()) + 1;
        for (std::size_t at = 0; at < data.size(); at += 512) {
            std::string sector = data.substr(at, 512);
            sector.resize(512, '\0');
            sectors.push_back(sector);
            fat.push_back(at + 512 < data.size() ? static_cast<std::uint32_t>(sectors.size()) + 1 : 0xFFFFFFFE);
        }
        return first;
    };
    std::string directory((entries.size() + 1) * 128, '\0');
    const std::size_t directory_sectors = (directory.size() + 511) / 512;
    directory.resize(directory_sectors * 512, '\0');
    for (std::size_t i = 0; i < directory_sectors; ++i) sectors.push_back("");
    for (std::size_t i = 0; i < directory_sectors; ++i) fat.push_back(i + 1 < directory_sectors ? i + 2 : 0xFFFFFFFE);
    auto write_entry = [&](std::size_t index, const std::string& name, std::uint8_t type, std::uint32_t left,
                           std::uint32_t right, std::uint32_t child, std::uint32_t start, std::uint32_t size) {
        std::string& d = directory;
        const std::size_t at = index * 128;
        for (std::size_t k = 0; k < name.size(); ++k) d[at + 2 * k] = name[k];
        d[at + 64] = static_cast<char>(2 * name.size() + 2);
        d[at + 66] = static_cast<char>(type);
        put32(d, at + 68, left);
        put32(d, at + 72, right);
        put32(d, at + 76, child);
        put32(d, at + 116, start);
        put32(d, at + 120, size);
    };
    write_entry(0, "Root Entry", 5, 0xFFFFFFFF, 0xFFFFFFFF, root_child, 0xFFFFFFFE, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TestEntry& e = entries[i];
        write_entry(i + 1, e.name, e.type, e.left, e.right, e.child, chain(e.data),
                    static_cast<std::uint32_t>(e.data.size()));
    }
    for (std::size_t i = 0; i < directory_sectors; ++i) sectors[i] = directory.substr(512 * i, 512);
    std::string fat_sector(512, '\xFF');
    for (std::size_t i = 0; i < fat.size(); ++i) put32(fat_sector, 4 * i, fat[i]);
    std::string header(512, '\0');
    std::memcpy(header.data(), cfb::kCfbSignature.data(), 8);
    const std::string fields = std::string("\x3E\0\x03\0\xFE\xFF\x09\0\x06\0", 10);
    std::memcpy(header.data() + 24, fields.data(), fields.size());
    put32(header, 44, 1);
    put32(header, 48, 1);
    put32(header, 56, 0);
    put32(header, 60, 0xFFFFFFFE);
    put32(header, 68, 0xFFFFFFFE);
    for (std::size_t i = 0; i < 109; ++i) put32(header, 76 + 4 * i, i == 0 ? 0 : 0xFFFFFFFF);
    std::string out = header + fat_sector;
    for (const std::string& s : sectors) out += s;
    return out;
}

}  // namespace tolvo::test
