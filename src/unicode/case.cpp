#include "unicode/case.h"

#include <unicode/ucasemap.h>

#include <cstdint>
#include <memory>

#include "unicode/utf8_text.h"

namespace tolvo {
namespace {

using CaseMapper = std::int32_t (*)(const UCaseMap*, char*, std::int32_t, const char*, std::int32_t, UErrorCode*);

// The root-locale case map, one per thread.
const UCaseMap* root_case_map() {
    thread_local std::unique_ptr<UCaseMap, decltype(&ucasemap_close)> map = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCaseMap* made = ucasemap_open("", 0, &status);
        return std::unique_ptr<UCaseMap, decltype(&ucasemap_close)>(U_SUCCESS(status) ? made : nullptr,
                                                                     &ucasemap_close);
    }();
    return map.get();
}

void append_mapped(CaseMapper mapper, std::string_view text, std::string& out) {
    const UCaseMap* map = root_case_map();
    if (!map || text.empty()) {
        out.append(text);
        return;
    }
    const std::size_t base = out.size();
    // Most mappings keep the length; a few grow (ß to SS, ŉ to ʼN), at most threefold.
    std::size_t room = text.size() + 16;
    for (int attempt = 0; attempt < 3; ++attempt) {
        out.resize(base + room);
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t n = mapper(map, out.data() + base, static_cast<std::int32_t>(room), text.data(),
                                      static_cast<std::int32_t>(text.size()), &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && n > 0) {
            room = static_cast<std::size_t>(n);
            continue;
        }
        if (U_FAILURE(status) || n < 0) break;
        out.resize(base + static_cast<std::size_t>(n));
        return;
    }
    out.resize(base);
    out.append(text);
}

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string upper_text(std::string_view text) {
    std::string out;
    if (is_ascii(text)) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return out;
    }
    append_mapped(&ucasemap_utf8ToUpper, text, out);
    return out;
}

std::string lower_text(std::string_view text) {
    std::string out;
    if (is_ascii(text)) {
        out.assign(text);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    append_mapped(&ucasemap_utf8ToLower, text, out);
    return out;
}

void append_upper_mapping(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c));
        return;
    }
    std::string one;
    append_utf8(one, c);
    append_mapped(&ucasemap_utf8ToUpper, one, out);
}

void append_lower_mapping(char32_t c, std::string& out) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        return;
    }
    std::string one;
    append_utf8(one, c);
    append_mapped(&ucasemap_utf8ToLower, one, out);
}

}  // namespace tolvo
