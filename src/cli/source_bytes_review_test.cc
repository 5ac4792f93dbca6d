/*
 * Checks the two warnings that SourceBytesReview can give: text after the Ctrl-Z, and UTF-8 read
 * as CP437. Two tables run small sources through the static Review and compare the kind, line and
 * text of the single warning expected, or expect none. A third test builds pseudo-random sources
 * and requires the block-skipping path and the plain byte loop to report the same.
 */
#include "cli/source_bytes_review.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <string>

namespace vorn {
namespace {

using namespace std::string_literals;

// A SAUCE record with `comments` comment lines announced.
std::string Record(int comments = 0) {
  // 7 + 35 + 86 makes the 128 bytes of a record. Offset 104, which the review reads as the number
  // of comment lines, falls among the zeros, so no comments are announced unless it is set.
  std::string record = "SAUCE00" + std::string(35, ' ') + std::string(86, '\0');
  record[104] = static_cast<char>(comments);
  return record;
}

// The block is 5 + 64 * count bytes long. The review accepts it only when the record after it
// announces the same count.
std::string Comments(int count) {
  return "COMNT" + std::string(64 * static_cast<std::size_t>(count), 'c');
}

TEST(SourceBytesReview, TextAfterCtrlZ) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t line;  // 0: no warning
    bool after_record;
  };
  const Case cases[] = {
      {"no Ctrl-Z", "one\r\ntwo\r\n", 0, false},
      {"a lone Ctrl-Z", "one\r\n\x1A", 0, false},
      {"padding", "one\r\n\x1A\x1A\0\0\x1A"s, 0, false},
      {"a record", "one\r\n\x1A" + Record(), 0, false},
      {"a record and its comments", "one\r\n\x1A" + Comments(2) + Record(2), 0, false},
      {"padding before the record", "a\r\n\x1A\0\0\x1A"s + Record(), 0, false},
      {"a line typed after the record", "a\r\nb\r\n\x1A" + Record() + "\r\nnew line\r\n", 4,
       true},
      {"a line typed after the Ctrl-Z", "a\r\n\x1A\r\nnew\r\n", 3, false},
      {"only a line end after the record", "a\r\n\x1A" + Record() + "\r\n", 2, true},
      {"text between the Ctrl-Z and the record", "a\r\n\x1Ax\n" + Record(), 2, false},
      {"comments the record does not announce", "a\r\n\x1A" + Comments(1) + Record(), 2,
       false},
      {"a record that is cut", "a\r\n\x1A" + Record().substr(0, 100), 2, false},
      {"bare LF lines before it", "a\nb\nc\n\x1Ajunk", 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Warning> warnings = SourceBytesReview::Review(c.bytes, "m.src", false);
    if (c.line == 0) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    // An ASSERT, since the checks below index warnings[0], which must exist.
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ(WarningKind::kTextAfterEnd, warnings[0].kind);
    EXPECT_EQ(c.line, warnings[0].line);
    EXPECT_EQ(TextAfterEndText(c.after_record), warnings[0].text);
  }
}

TEST(SourceBytesReview, Utf8SourceWithoutUtf8) {
  struct Case {
    const char* name;
    std::string bytes;
    bool utf8;
    std::size_t line;  // 0: no warning
    unsigned code;
  };
  const Case cases[] = {
      {"plain ASCII", "Hello [USERNAME]\r\n", false, 0, 0},
      {"blocks in UTF-8", "top\r\n\u2580\u2580\u2584 art\r\n", false, 2, 0x2580},
      {"read with --utf8", "top\r\n\u2580\u2580\u2584 art\r\n", true, 0, 0},
      {"a control picture", "\u00e9t\u00e9\r\n\u241b[0m\r\n", false, 2, 0x241B},
      {"two characters only", "\u2588\u2588\r\n", false, 0, 0},
      {"accents but no drawing", "\u00e9t\u00e9 \u00e0\r\n", false, 0, 0},
      {"CP437 bytes, no UTF-8", "\xDB\xDB\xB0\xB1\xB2\r\n", false, 0, 0},
      {"UTF-8 then a CP437 byte", "\u2588\u2588\u2588 \xDB\r\n", false, 0, 0},
      {"a character cut at the end", "\u2588\u2588\u2588\xE2\x96", false, 0, 0},
      {"an overlong form", "\u2588\u2588\u2588\xC0\xAF", false, 0, 0},
      {"UTF-8 in the SAUCE record only", "a\r\n\x1A" + Record(), false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Warning> warnings = SourceBytesReview::Review(c.bytes, "m.src", c.utf8);
    if (c.line == 0) {
      EXPECT_TRUE(warnings.empty());
      continue;
    }
    ASSERT_EQ(1u, warnings.size());
    EXPECT_EQ(WarningKind::kUtf8Source, warnings[0].kind);
    EXPECT_EQ(c.line, warnings[0].line);
    // Only the hint and the character's code are checked here, not the whole wording.
    EXPECT_NE(std::string::npos, warnings[0].text.find("did you mean --utf8?"));
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", c.code);
    EXPECT_NE(std::string::npos, warnings[0].text.find(number)) << warnings[0].text;
  }
}

// The skip of uneventful 16-byte blocks against the review of every byte, on sources of
// ASCII, UTF-8 drawing characters, CP437 bytes, LFs, Ctrl-Zs and records, cut at every
// place around the blocks.
TEST(SourceBytesReview, SkipsBlocksAsTheByteLoopReadsThem) {
  const std::string pieces[] = {"text ", "\r\n", "\n", "\xe2\x94\x80", "\xe2\x94",
                                "\xc3\xa9", "\xb0\xb1", "\x1a", Record(), "xxxxxxxxxxxxxxxxxx"};
  // A fixed seed gives the same sources on each run, so a failure can be repeated. The shift drops
  // the low bits, which vary least in such a generator.
  unsigned seed = 7;
  const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  for (int i = 0; i < 4000; ++i) {
    std::string bytes;
    for (unsigned count = next() % 40; count > 0; --count) {
      // The pieces include a character without its last byte. What follows decides the reading: E2
      // 94 before B0 completes U+2530, but before plain text it makes the UTF-8 invalid.
      const std::string& piece = pieces[next() % std::size(pieces)];
      // A Ctrl-Z or record is rare, so that most sources have text to skip.
      if ((piece == "\x1a" || piece.size() > 20) && next() % 4 != 0) continue;
      bytes += piece;
    }
    // With utf8 true only the text after the Ctrl-Z can give a warning; with false both kinds are
    // compared.
    for (const bool utf8 : {false, true}) {
      const auto shown = [](const std::vector<Warning>& warnings) {
        std::string text;
        for (const Warning& w : warnings) {
          text += std::to_string(static_cast<int>(w.kind)) + " " + FormatWarning(w) + "\n";
        }
        return text;
      };
      // The first review looks at every byte, the second may skip blocks. Without VORN_HAS_SSE2
      // both run the same byte loop, so the comparison tests the skipping only where that is
      // defined.
      ASSERT_EQ(shown(SourceBytesReview::Review(bytes, "f.src", utf8, true)),
                shown(SourceBytesReview::Review(bytes, "f.src", utf8)))
          << testing::PrintToString(bytes);
    }
  }
}

}  // namespace
}  // namespace vorn
