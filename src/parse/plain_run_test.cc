#include <array>
#include <cstddef>
#include <random>
#include <string>

#include "gtest/gtest.h"
#include "parse/line_parser.h"

namespace vorn {
namespace {

// The word-at-a-time scan, and its plain form: one byte at a time.
std::size_t ScannedRunEnd(const std::string& data, std::size_t pos) {
  return parse_internal::PlainRunEnd(data.data(), pos, data.size(), Tables().starts_code);
}

std::size_t PlainRunEndByBytes(const std::string& data, std::size_t pos) {
  const std::array<bool, 256>& starts_code = Tables().starts_code;
  while (pos < data.size() && !starts_code[static_cast<unsigned char>(data[pos])]) ++pos;
  return pos;
}

// Every start in lines where each byte value stands at each place of a word: code
// bytes, the bytes just above and below the word test's limit of 28, and high bytes.
TEST(PlainRunEnd, AgreesWithAByteLoop) {
  std::string line(40, 'a');
  for (int value = 0; value < 256; ++value) {
    for (std::size_t at = 0; at < 20; ++at) {
      std::string data = line;
      data[at] = static_cast<char>(value);
      data[at + 9] = static_cast<char>(255 - value);
      for (std::size_t start = 0; start <= data.size(); ++start) {
        ASSERT_EQ(PlainRunEndByBytes(data, start), ScannedRunEnd(data, start))
            << "byte " << value << " at " << at << ", start " << start;
      }
    }
  }
  std::mt19937 random(3);
  const std::string bytes = std::string("\x01\x06\x0b\x1b\x1a\x1b\x1c\x00\x7f\x80\xff", 11) +
                            "plain text";
  for (int i = 0; i < 20000; ++i) {
    std::string data(random() % 70, ' ');
    for (char& c : data) {
      c = random() % 4 == 0 ? bytes[random() % bytes.size()] : static_cast<char>(random());
    }
    const std::size_t start = data.empty() ? 0 : random() % (data.size() + 1);
    ASSERT_EQ(PlainRunEndByBytes(data, start), ScannedRunEnd(data, start));
  }
}

}  // namespace
}  // namespace vorn
