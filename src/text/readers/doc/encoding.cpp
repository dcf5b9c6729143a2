// The 8-bit encoding of a Word 97 document's compressed text, from the
// language its FIB names.
#include "text/readers/doc/doc.h"

namespace tolvo {

namespace {

std::string_view label_for_lid(std::uint16_t lid) {
    // Latin-script variants share their primary language with Cyrillic
    // ones, so the whole id decides before the primary language does.
    switch (lid) {
        case 0x041A: case 0x081A: case 0x141A: return "windows-1250";
        case 0x0443: return "windows-1254";
        default: break;
    }
    switch (lid & 0x3FF) {
        case 0x01: case 0x20: case 0x29: return "windows-1256";
        case 0x02: case 0x19: case 0x1A: case 0x22: case 0x23: case 0x28: case 0x2F:
        case 0x3F: case 0x40: case 0x43: case 0x44: case 0x50: return "windows-1251";
        case 0x04: return lid == 0x0804 || lid == 0x1004 ? "gbk" : "big5";
        case 0x05: case 0x0E: case 0x15: case 0x18: case 0x1B: case 0x1C: case 0x24: return "windows-1250";
        case 0x08: return "windows-1253";
        case 0x0D: return "windows-1255";
        case 0x11: return "shift_jis";
        case 0x12: return "euc-kr";
        case 0x1E: return "windows-874";
        case 0x1F: return "windows-1254";
        case 0x25: case 0x26: case 0x27: return "windows-1257";
        case 0x2A: return "windows-1258";
        default: return "windows-1252";
    }
}

}  // namespace

const Encoding& doc_encoding_for_lid(std::uint16_t lid) {
    const Encoding* encoding = encoding_for_label(label_for_lid(lid));
    return encoding != nullptr ? *encoding : *encoding_for_label("windows-1252");
}

}  // namespace tolvo
