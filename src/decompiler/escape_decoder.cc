#include "decompiler/escape_decoder.h"

#include "vocab/keyword_table.h"

namespace vorn {
namespace {

bool IsDigit(int c) { return c >= '0' && c <= '9'; }

int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Appends the character at pos to a number text, within its capacity.
void TakeInto(std::string& number, int c) {
  if (c != kNoByte && number.size() < kNumberTextCapacity) {
    number.push_back(static_cast<char>(c));
  }
}

// Takes digits into `number` from pos on, stopping on the first non-digit.
void TakeDigits(std::string_view line, std::size_t& pos, std::string& number) {
  while (IsDigit(ByteAt(line, pos))) {
    TakeInto(number, ByteAt(line, pos));
    ++pos;
  }
}

void AppendMove(std::string& out, const char* keyword, const std::string& number) {
  out += keyword;
  out += number;
  out += ")]";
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

  std::string numbers[4];
  TakeDigits(line, LinePos, numbers[0]);

  switch (Upper(ByteAt(line, LinePos))) {
    case 'A': AppendMove(DecodedLine, "[UP(", numbers[0]); return;
    case 'B': AppendMove(DecodedLine, "[DOWN(", numbers[0]); return;
    case 'C': AppendMove(DecodedLine, "[RIGHT(", numbers[0]); return;
    case 'D': AppendMove(DecodedLine, "[LEFT(", numbers[0]); return;
    case 'M': DecodedLine += ColourKeyword(NumberValue(numbers[0])); return;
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
    DecodedLine += numbers[0];
    DecodedLine += ',';
    DecodedLine += numbers[1];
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
  for (const std::string& number : numbers) {
    if (!number.empty()) DecodedLine += ColourKeyword(NumberValue(number));
  }
}

}  // namespace vorn
