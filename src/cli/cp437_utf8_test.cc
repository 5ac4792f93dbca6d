#include "cli/cp437_utf8.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vorn {
namespace {

// Encodes `bytes`, handing them to the sink in pieces of `piece` bytes.
std::string Encoded(const std::string& bytes, std::size_t piece) {
  std::string out;
  Utf8EncodingSink sink(std::make_unique<StringSink>(&out));
  for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
    EXPECT_EQ(0, sink.Write(bytes.data() + pos, std::min(piece, bytes.size() - pos)));
  }
  EXPECT_EQ(0, sink.Close());
  return out;
}

// Decodes `utf8` read `chunk` bytes at a time; the error number of the first failure,
// with its line and text, else 0.
struct Decoded {
  std::string bytes;
  int error = 0;
  std::uint64_t line = 0;
  std::string text;
};

Decoded Decode(const std::string& utf8, std::size_t chunk = 1 << 16) {
  auto owned = std::make_unique<Utf8DecodingSource>(std::make_unique<MemorySource>(utf8, chunk));
  Utf8DecodingSource& source = *owned;
  Decoded result;
  char buffer[7];  // small, so that output ends fall inside characters too
  for (;;) {
    std::size_t count = 0;
    result.error = source.Read(buffer, sizeof buffer, &count);
    if (result.error != 0) {
      result.line = source.error_line();
      result.text = source.error_text();
      return result;
    }
    if (count == 0) return result;
    result.bytes.append(buffer, count);
  }
}

TEST(Cp437Utf8, EncodesGlyphsPicturesAndLineEnds) {
  EXPECT_EQ("A\u2591\u2588\u00e9\u2302\u00a0", Encoded("A\xb0\xdb\x82\x7f\xff", 64));
  // Control bytes show as pictures, but TAB, LF and a CR LF line end stay.
  EXPECT_EQ("\u2400\u2401\u241b\t\n\u241a", Encoded(std::string("\0\x01\x1b\t\n\x1a", 6), 64));
  EXPECT_EQ("a\r\nb", Encoded("a\r\nb", 64));
  EXPECT_EQ("a\u240db\u240d", Encoded("a\rb\r", 64));
  EXPECT_EQ("\u240d\r\n", Encoded("\r\r\n", 64));
}

TEST(Cp437Utf8, EveryByteStringComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string samples[] = {all, "\r\n\r\r\n\n\r", "x\r", "\r", std::string(1, '\0'),
                                 "[RED]\x1b[1;31m\xb0\r\n\x1aSAUCE00\r"};
  for (const std::string& bytes : samples) {
    // Every way of cutting the writes and the reads; a CR LF pair split included.
    for (std::size_t piece : {1, 2, 3, 5, 64}) {
      const std::string utf8 = Encoded(bytes, piece);
      for (std::size_t chunk : {1, 2, 3, 4, 1 << 16}) {
        const Decoded back = Decode(utf8, chunk);
        EXPECT_EQ(0, back.error);
        EXPECT_EQ(bytes, back.bytes) << "piece " << piece << ", chunk " << chunk;
      }
    }
  }
}

TEST(Cp437Utf8, ReadsGlyphsAndPicturesAsTheirBytes) {
  EXPECT_EQ(1, Cp437ByteOf(U'\u263a'));
  EXPECT_EQ(1, Cp437ByteOf(U'\u2401'));
  EXPECT_EQ(27, Cp437ByteOf(U'\u241b'));
  EXPECT_EQ(127, Cp437ByteOf(U'\u2302'));
  EXPECT_EQ(127, Cp437ByteOf(U'\u2421'));
  EXPECT_EQ(0xB0, Cp437ByteOf(U'\u2591'));
  EXPECT_EQ(0xE1, Cp437ByteOf(U'\u00df'));
  EXPECT_EQ(-1, Cp437ByteOf(U'\u20ac'));
  EXPECT_EQ(-1, Cp437ByteOf(U'\U0001F600'));
  EXPECT_EQ("\x01\x7f\x1b", Decode("\u263a\u2302\u241b").bytes);
}

TEST(Cp437Utf8, ByteOrderMarkOnlyAtTheStart) {
  EXPECT_EQ("ab", Decode("\ufeffab").bytes);
  const Decoded later = Decode("a\ufeff");
  EXPECT_EQ(kErrorNoCp437Form, later.error);
  EXPECT_EQ("U+FEFF '\ufeff' has no CP437 form", later.text);
}

TEST(Cp437Utf8, FailuresNameTheirLine) {
  struct Case {
    const char* input;
    std::uint64_t line;
    const char* text;
  };
  const Case cases[] = {
      {"\u20ac", 1, "U+20AC '\u20ac' has no CP437 form"},
      // Every LF ends a line, as an editor counts them; a bare CR does not.
      {"a\r\nb\nc\rd\r\n\u20ac", 4, "U+20AC '\u20ac' has no CP437 form"},
      {"a\rb\rc\u20ac", 1, "U+20AC '\u20ac' has no CP437 form"},
      {"1\n2\n3\n4\n5\n6\n7\n8\n9\n\u20ac\n", 10, "U+20AC '\u20ac' has no CP437 form"},
      {"ok\r\n\xe9t\xe9", 2, "invalid UTF-8 (byte E9)"},
      {"\xc0\xaf", 1, "invalid UTF-8 (byte C0)"},          // overlong
      {"\xed\xa0\x80", 1, "invalid UTF-8 (byte ED)"},      // a surrogate
      {"\xf4\x90\x80\x80", 1, "invalid UTF-8 (byte F4)"},  // past U+10FFFF
      {"\x80", 1, "invalid UTF-8 (byte 80)"},
      {"ab\xe2\x94", 1, "invalid UTF-8 (a character cut off at the end)"},
  };
  for (const Case& c : cases) {
    for (std::size_t chunk : {1, 2, 1 << 16}) {
      const Decoded result = Decode(c.input, chunk);
      EXPECT_EQ(kErrorNoCp437Form, result.error) << c.input;
      EXPECT_EQ(c.line, result.line) << c.input;
      EXPECT_EQ(c.text, result.text) << c.input;
    }
  }
}

}  // namespace
}  // namespace vorn
