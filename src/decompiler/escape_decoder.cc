#include "decompiler/escape_decoder.h"

#include <array>

#include "vocab/keyword_table.h"

namespace vorn {
namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// A number text of the sequence, kept as written up to its capacity.
struct NumberText {
  char text[kNumberTextCapacity];
  std::size_t size = 0;

  bool empty() const { return size == 0; }
  std::string_view view() const { return std::string_view(text, size); }
};

// Appends the character at pos to a number text, within its capacity.
void TakeInto(NumberText& number, int c) {
  if (c != kNoByte && number.size < kNumberTextCapacity) {
    number.text[number.size++] = static_cast<char>(c);
  }
}

// Takes digits into `number` from pos on, stopping on the first non-digit.
void TakeDigits(std::string_view line, std::size_t& pos, NumberText& number) {
  while (IsDigit(ByteAt(line, pos))) {
    TakeInto(number, ByteAt(line, pos));
    ++pos;
  }
}

void AppendMove(std::string& out, const char* keyword, const NumberText& number) {
  out += keyword;
  out += number.view();
  out += ")]";
}

// The colour keywords by SGR value, taken from the vocabulary once.
const std::array<std::string_view, 128> kColourKeywords = [] {
  std::array<std::string_view, 128> keywords{};
  for (int value = 0; value < 128; ++value) keywords[value] = SgrKeyword(value);
  return keywords;
}();

// NumberValue, with a short way for the usual text of a few digits.
std::int16_t ValueOf(const NumberText& number) {
  if (number.size > 9) return NumberValue(number.view());
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < number.size; ++i) {
    if (!IsDigit(number.text[i])) return NumberValue(number.view());
    value = value * 10 + static_cast<std::uint32_t>(number.text[i] - '0');
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

void AppendColour(std::string& out, const NumberText& number) {
  const std::int16_t value = ValueOf(number);
  if (value >= 0 && value < 128) {
    out += kColourKeywords[value];
  } else {
    out += ColourKeyword(value);
  }
}

}  // namespace

std::string_view ColourKeyword(std::int16_t value) { return SgrKeyword(value); }

std::int16_t NumberValue(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == ' ') ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  const bool hex = pos < text.size() && text[pos] == '$';
  if (hex) ++pos;
  if (pos == text.size()) return 0;
  const std::uint64_t limit = hex ? 0xFFFFFFFFull : 0x7FFFFFFFull;
  std::uint64_t value = 0;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (hex && Upper(c) >= 'A' && Upper(c) <= 'F') {
      digit = Upper(c) - 'A' + 10;
    } else {
      return 0;
    }
    value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    if (value > limit) return 0;
  }
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  if (negative) bits = 0u - bits;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFFu));
}

// Recognised after ESC "[" (letters in either case):
//   2J                      [CLRSCN]
//   s u h m k               [SAVECSR] [RESTCSR] [HOME] [NORMAL] [CLREOL]
//   a b c d                 [UP] [DOWN] [RIGHT] [LEFT]
//   n A, n B, n C, n D      [UP(n)] [DOWN(n)] [RIGHT(n)] [LEFT(n)], n as written
//   n m                     the colour keyword of n
//   a;b H                   [GOTOXY(a,b)], as written; b may begin with any character
//   n;n[;n[;n]] m           the colour keywords of the numbers, in their order
// Anything else is consumed up to the byte at which the steps give up, adding nothing.
void DecodeEscape(std::string_view CompiledLine, std::string& DecodedLine,
                  std::size_t& LinePos) {
  const std::string_view line = CompiledLine;
  ++LinePos;
  if (ByteAt(line, LinePos) != '[') return;
  ++LinePos;

  if (ByteAt(line, LinePos) == '2' && Upper(ByteAt(line, LinePos + 1)) == 'J') {
    ++LinePos;
    DecodedLine += "[CLRSCN]";
    return;
  }

  switch (Upper(ByteAt(line, LinePos))) {
    case 'S': DecodedLine += "[SAVECSR]"; return;
    case 'U': DecodedLine += "[RESTCSR]"; return;
    case 'H': DecodedLine += "[HOME]"; return;
    case 'M': DecodedLine += "[NORMAL]"; return;
    case 'K': DecodedLine += "[CLREOL]"; return;
    // One-step moves, as the compiler writes them for a move without a number.
    case 'A': DecodedLine += "[UP]"; return;
    case 'B': DecodedLine += "[DOWN]"; return;
    case 'C': DecodedLine += "[RIGHT]"; return;
    case 'D': DecodedLine += "[LEFT]"; return;
    default:
      if (!IsDigit(ByteAt(line, LinePos))) return;
  }

  NumberText numbers[4];
  TakeDigits(line, LinePos, numbers[0]);

  switch (Upper(ByteAt(line, LinePos))) {
    case 'A': AppendMove(DecodedLine, "[UP(", numbers[0]); return;
    case 'B': AppendMove(DecodedLine, "[DOWN(", numbers[0]); return;
    case 'C': AppendMove(DecodedLine, "[RIGHT(", numbers[0]); return;
    case 'D': AppendMove(DecodedLine, "[LEFT(", numbers[0]); return;
    case 'M': AppendColour(DecodedLine, numbers[0]); return;
    case ';': break;
    default: return;
  }

  // The byte right after the ";" always joins the second number, digit or not.
  ++LinePos;
  TakeInto(numbers[1], ByteAt(line, LinePos));
  if (ByteAt(line, LinePos) != kNoByte) ++LinePos;
  TakeDigits(line, LinePos, numbers[1]);

  if (Upper(ByteAt(line, LinePos)) == 'H') {
    DecodedLine += "[GOTOXY(";
    DecodedLine += numbers[0].view();
    DecodedLine += ',';
    DecodedLine += numbers[1].view();
    DecodedLine += ")]";
    return;
  }

  for (int index = 2; index < 4; ++index) {
    if (ByteAt(line, LinePos) == ';' && IsDigit(ByteAt(line, LinePos + 1))) {
      ++LinePos;
      TakeDigits(line, LinePos, numbers[index]);
    }
  }

  if (Upper(ByteAt(line, LinePos)) != 'M') return;
  for (const NumberText& number : numbers) {
    if (!number.empty()) AppendColour(DecodedLine, number);
  }
}

}  // namespace vorn
