#include <array>
#include <cstddef>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "parse/line_parser.h"
#include "text/fast_bytes.h"

namespace vorn {
namespace {

// The scans by 16 bytes and by words, and their plain form: one byte at a time; with
// the table of the codes, and with that of a text of whole lines (CR, LF, Ctrl-Z too).
const std::array<bool, 256>* const kStops[] = {&Tables().starts_code,
                                               &Tables().stops_at_cr_or_lf};

std::size_t PlainRunEndByBytes(const std::string& data, std::size_t pos,
                               const std::array<bool, 256>& stops) {
  while (pos < data.size() && !stops[static_cast<unsigned char>(data[pos])]) ++pos;
  return pos;
}

void CheckScans(const std::string& data, std::size_t start, const std::string& where) {
  for (const std::array<bool, 256>* stops : kStops) {
    const std::size_t expected = PlainRunEndByBytes(data, start, *stops);
    ASSERT_EQ(expected, parse_internal::PlainRunEnd(data.data(), start, data.size(), *stops))
        << where;
    ASSERT_EQ(expected,
              parse_internal::PlainRunEnd<true>(data.data(), start, data.size(), *stops))
        << where << " (words)";
  }
}

// Every start in lines where each byte value stands at each place of a word: code
// bytes, the bytes just above and below the word test's limit of 28, and high bytes.
TEST(PlainRunEnd, AgreesWithAByteLoop) {
  std::string line(56, 'a');
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < 36; ++at) {
      std::string data = line;
      data[at] = static_cast<char>(value);
      data[at + 9] = static_cast<char>(255 - value);
      for (std::size_t start = 0; start <= data.size(); ++start) {
        CheckScans(data, start,
                   "byte " + std::to_string(value) + " at " + std::to_string(at) +
                       ", start " + std::to_string(start));
        if (testing::Test::HasFatalFailure()) return;
      }
    }
  }
  std::mt19937 random(3);
  const std::string bytes = std::string("\x01\x06\x0b\x1b\x1a\x1b\x1c\x00\x7f\x80\xff\r\n", 13) +
                            "plain text";
  for (int i = 0; i < 20000; ++i) {
    std::string data(random() % 90, ' ');
    for (char& c : data) {
      c = random() % 4 == 0 ? bytes[random() % bytes.size()] : static_cast<char>(random());
    }
    const std::size_t start = data.empty() ? 0 : random() % (data.size() + 1);
    CheckScans(data, start, testing::PrintToString(data) + " from " + std::to_string(start));
    if (testing::Test::HasFatalFailure()) return;
  }
}

// The copy of a block with its low bytes flagged, by 16 bytes at once and one byte at
// a time, against a byte loop: each byte value at each place, and random blocks.
TEST(CopyBlockFlaggingLow, AgreesWithAByteLoop) {
  std::mt19937 random(5);
  const auto check = [](const std::string& block) {
    unsigned expected = 0;
    for (unsigned i = 0; i < 16; ++i) {
      expected |= unsigned{static_cast<unsigned char>(block[i]) < 28} << i;
    }
    char copies[2][16] = {};
    EXPECT_EQ(expected, CopyBlockFlaggingLow(block.data(), copies[0]))
        << testing::PrintToString(block);
    EXPECT_EQ(expected, CopyBlockFlaggingLow<true>(block.data(), copies[1]))
        << testing::PrintToString(block) << " (bytes)";
    EXPECT_EQ(block, std::string(copies[0], 16));
    EXPECT_EQ(block, std::string(copies[1], 16));
  };
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < 16; ++at) {
      std::string block(16, 'a');
      block[at] = static_cast<char>(value);
      block[15 - at] = static_cast<char>(255 - value);
      check(block);
    }
  }
  for (int i = 0; i < 2000; ++i) {
    std::string block(16, ' ');
    for (char& c : block) c = static_cast<char>(random() % 3 == 0 ? random() % 32 : random());
    check(block);
  }
}

}  // namespace
}  // namespace vorn
