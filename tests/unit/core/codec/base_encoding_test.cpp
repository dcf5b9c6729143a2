// The digest and the byte encodings with their lenient and strict decoders.
#include "core/codec/base_encoding.h"

#include <gtest/gtest.h>

#include "core/codec/digest.h"

namespace tolvo {
namespace {

struct DigestCase {
  std::string input;
  const char* hex;
};

TEST(Sha256, KnownDigests) {
  const DigestCase cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const DigestCase& c : cases) EXPECT_EQ(sha256_hex(c.input), c.hex) << c.input.size();
  EXPECT_EQ(sha256("abc")[0], 0xba);
  EXPECT_EQ(sha256("abc")[31], 0xad);
}

struct EncodeCase {
  std::string input;
  const char* base64;
  const char* base64url;
  const char* base32;
  const char* crockford;
  const char* hex;
};

TEST(Encoders, EveryGroupLength) {
  const EncodeCase cases[] = {
      {"", "", "", "", "", ""},
      {"a", "YQ==", "YQ", "ME======", "C4", "61"},
      {"f", "Zg==", "Zg", "MY======", "CR", "66"},
      {"ab", "YWI=", "YWI", "MFRA====", "C5H0", "6162"},
      {"abc", "YWJj", "YWJj", "MFRGG===", "C5H66", "616263"},
      {"hello", "aGVsbG8=", "aGVsbG8", "NBSWY3DP", "D1JPRV3F", "68656c6c6f"},
      {"\xfb\xff", "+/8=", "-_8", "7P7Q====", "ZFZG", "fbff"},
      {"\xc3\xa9", "w6k=", "w6k", "YOUQ====", "REMG", "c3a9"},
  };
  for (const EncodeCase& c : cases) {
    EXPECT_EQ(base64_encode(c.input), c.base64) << c.input;
    EXPECT_EQ(encode_base64_alphabet(c.input, kBase64UrlAlphabet, false), c.base64url) << c.input;
    EXPECT_EQ(base32_encode(c.input), c.base32) << c.input;
    EXPECT_EQ(crockford32_encode(c.input), c.crockford) << c.input;
    EXPECT_EQ(hex_encode(c.input), c.hex) << c.input;
  }
}

struct DecodeCase {
  const char* scheme;
  const char* text;
  std::optional<std::string> bytes;
};

TEST(DecodeSchemeBytes, LenientAndStrictRules) {
  const DecodeCase cases[] = {
      {"hex", "c3a9", "\xc3\xa9"},
      {"hex", "4 1", "A"},
      {"hex", "C3\tA9\f", "\xc3\xa9"},
      {"hex", "414", std::nullopt},
      {"hex", "4g", std::nullopt},
      {"hex", "", ""},
      {"base64", "YQ", "a"},
      {"base64", "Y Q = =", "a"},
      {"base64", "YQ==\n", "a"},
      {"base64", "-_8", "\xfb\xff"},
      {"base64url", "+/8", "\xfb\xff"},
      {"base64", "Y", std::nullopt},
      {"base64", "YWJjY", std::nullopt},
      {"base64", "Y*Q", std::nullopt},
      {"base64", "YW\xc3\xa9", std::nullopt},
      {"base32", "ME======", "a"},
      {"base32", "me", "a"},
      {"base32", "MFRGGZDFM", std::nullopt},
      {"base32", "MFR", std::nullopt},
      {"base32", "MFRGGZ", std::nullopt},
      {"base32", "M1", std::nullopt},
      {"crockford32", "c4", "a"},
      {"crockford32", "C-4", "a"},
      {"crockford32", "CO", std::string("\x60", 1)},
      {"crockford32", "C0", std::string("\x60", 1)},
      {"crockford32", "1L", std::string("\x08", 1)},
      {"crockford32", "11", std::string("\x08", 1)},
      {"crockford32", "CU", std::nullopt},
      {"crockford32", "D1JPRV3F", "hello"},
      {"rot13", "abc", std::nullopt},
      {"HEX", "41", std::nullopt},
  };
  for (const DecodeCase& c : cases) EXPECT_EQ(decode_scheme_bytes(c.scheme, c.text), c.bytes) << c.scheme << " " << c.text;
}

TEST(Base64Decode, AdaptersReader) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"QQ", "A"},
      {"Q=Q", "A"},
      {"YW\r\nJj", "abc"},
      {"", ""},
      // a truncated key: the lone last character holds no whole byte
      {"Q", std::nullopt},
      {"YWJjY", std::nullopt},
      {"Y-8", std::nullopt},
      {"Y_8", std::nullopt},
      {"YQ\f", std::nullopt},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(base64_decode(text), bytes) << text;
}

TEST(Encoders, RoundTripEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    const std::string bytes = all.substr(0, n);
    EXPECT_EQ(decode_scheme_bytes("base64", base64_encode(bytes)), bytes);
    EXPECT_EQ(base64_decode(base64_encode(bytes)), bytes);
    EXPECT_EQ(decode_scheme_bytes("base32", base32_encode(bytes)), bytes);
    EXPECT_EQ(decode_scheme_bytes("crockford32", crockford32_encode(bytes)), bytes);
    EXPECT_EQ(decode_scheme_bytes("hex", hex_encode(bytes)), bytes);
  }
}

}  // namespace
}  // namespace tolvo
