// Turns one ANSI escape sequence of a compiled line into screen-control keywords.
#ifndef VORN_DECOMPILER_ESCAPE_DECODER_H_
#define VORN_DECOMPILER_ESCAPE_DECODER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace vorn {

// The line loop's hot steps are inlined whole, so that its state stays in registers;
// the rare ones stay out of it.
#if defined(__GNUC__)
#define VORN_ALWAYS_INLINE inline __attribute__((always_inline))
#define VORN_NOINLINE __attribute__((noinline))
#else
#define VORN_ALWAYS_INLINE inline
#define VORN_NOINLINE
#endif

// Number texts keep at most this many characters; further digits are still consumed.
constexpr std::size_t kNumberTextCapacity = 13;

// The byte at pos, or kNoByte past the end: a look past the line matches no test.
constexpr int kNoByte = -1;
inline int ByteAt(std::string_view line, std::size_t pos) {
  return pos < line.size() ? static_cast<unsigned char>(line[pos]) : kNoByte;
}

// Called with LinePos (0-based) on an ESC byte of CompiledLine. Appends the keywords of
// the sequence to DecodedLine and leaves LinePos on the byte at which it stopped: the
// final letter of a recognised sequence, or where an unrecognised one gave up.
void DecodeEscape(std::string_view CompiledLine, std::string& DecodedLine,
                  std::size_t& LinePos);

// The keyword of an SGR value ("[HIGH]" for 1), or empty.
std::string_view ColourKeyword(std::int16_t value);

// A number text read as an integer, truncated to 16 bits; 0 when it is no number.
std::int16_t NumberValue(std::string_view text);

// --- the decoder's output, and DecodeEscape for any output ---
//
// The decoders write through an output type with these members:
//   size()               the length of the output line so far
//   Append(data, n)      plain text, of any length
//   Reserve(n)           room for n bytes of code text, put with the two calls below
//   Put(data, n)         code text within the room reserved
//   PutPadded(data, n)   the same, where data can be read for kPaddedSize bytes
//   Split()              ends the output line here
// and it can be copied: the line loop works on a copy and hands it back at the end.
// The program's output writes straight into the output file's buffer, and copies a
// keyword in one 16-byte move; StringOutput below fills a std::string.

constexpr std::size_t kPaddedSize = 16;
// The most room one code needs: four colour keywords, or a GOTOXY with two full number
// texts, and the padding of the last copy.
constexpr std::size_t kMaxCodeText = 64;

// A keyword text in a block that can be copied whole.
struct PaddedText {
  char text[kPaddedSize] = {};
  std::size_t size = 0;
};

constexpr PaddedText Padded(std::string_view text) {
  PaddedText padded;
  for (std::size_t i = 0; i < text.size() && i < kPaddedSize; ++i) padded.text[i] = text[i];
  padded.size = text.size();
  return padded;
}

template <typename SplitFn>
class StringOutput {
 public:
  StringOutput(std::string& text, SplitFn& split) : text_(&text), split_(&split) {}
  std::size_t size() const { return text_->size(); }
  void Append(const char* data, std::size_t size) { text_->append(data, size); }
  void Reserve(std::size_t) {}
  void Put(const char* data, std::size_t size) { text_->append(data, size); }
  void PutPadded(const char* data, std::size_t size) { text_->append(data, size); }
  void Split() {
    (*split_)(static_cast<const std::string&>(*text_));
    text_->clear();
  }

 private:
  std::string* text_;
  SplitFn* split_;
};

template <typename Out>
void DecodeEscapeTo(std::string_view CompiledLine, Out& out, std::size_t& LinePos);

namespace internal {

inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// A number text of the sequence, kept as written up to its capacity. Cleared only
// where the decoder comes to it: most sequences need one or two.
struct NumberText {
  char text[kPaddedSize];
  std::size_t size;

  void Clear() {
    std::memset(text, 0, sizeof text);
    size = 0;
  }

  bool empty() const { return size == 0; }
  std::string_view view() const { return std::string_view(text, size); }
};

// Appends a character to a number text, within its capacity.
inline void TakeInto(NumberText& number, int c) {
  if (c != kNoByte && number.size < kNumberTextCapacity) {
    number.text[number.size++] = static_cast<char>(c);
  }
}

// Takes digits into `number` from pos on, stopping on the first non-digit.
inline void TakeDigits(std::string_view line, std::size_t& pos, NumberText& number) {
  while (IsDigit(ByteAt(line, pos))) {
    TakeInto(number, ByteAt(line, pos));
    ++pos;
  }
}

// The colour keywords by SGR value, taken from the vocabulary once.
extern const std::array<PaddedText, 128> kColourTexts;
// The texts of ESC "[" and one letter, by the letter: empty for a letter with no keyword.
extern const std::array<PaddedText, 256> kEscapeLetterTexts;

// The texts the sequences with numbers are put together from.
inline constexpr PaddedText kClrScnText = Padded("[CLRSCN]");
inline constexpr PaddedText kGotoXyText = Padded("[GOTOXY(");
inline constexpr PaddedText kCommaText = Padded(",");
inline constexpr PaddedText kCloseText = Padded(")]");
// By the final letter, A to D.
inline constexpr PaddedText kMoveTexts[4] = {Padded("[UP("), Padded("[DOWN("),
                                             Padded("[RIGHT("), Padded("[LEFT(")};

// NumberValue, with a short way for the usual text of a few digits.
inline std::int16_t ValueOf(const NumberText& number) {
  if (number.size > 9) return NumberValue(number.view());
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < number.size; ++i) {
    if (!IsDigit(number.text[i])) return NumberValue(number.view());
    value = value * 10 + static_cast<std::uint32_t>(number.text[i] - '0');
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

template <typename Out>
void PutText(Out& out, const PaddedText& text) {
  out.PutPadded(text.text, text.size);
}

template <typename Out>
void PutNumber(Out& out, const NumberText& number) {
  out.PutPadded(number.text, number.size);
}

template <typename Out>
void PutMove(Out& out, const PaddedText& keyword, const NumberText& number) {
  PutText(out, keyword);
  PutNumber(out, number);
  PutText(out, kCloseText);
}

template <typename Out>
void PutColour(Out& out, const NumberText& number) {
  const std::int16_t value = ValueOf(number);
  if (value >= 0 && value < 128) {
    PutText(out, kColourTexts[value]);
  } else {
    // No row has such a value today; the vocabulary still decides.
    const std::string_view keyword = ColourKeyword(value);
    if (!keyword.empty()) out.Put(keyword.data(), keyword.size());
  }
}

// Bit i set for each digit, and for each ";", of the 16 bytes at s.
struct ByteMasks {
  unsigned digits;
  unsigned semicolons;
};

inline ByteMasks MasksOf(const unsigned char* s) {
#if defined(__SSE2__) || defined(_M_X64)
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  // Digits are the bytes above '0' - 1 and below '9' + 1, taken as signed.
  const __m128i digits = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('0' - 1)),
                                       _mm_cmplt_epi8(bytes, _mm_set1_epi8('9' + 1)));
  const __m128i semicolons = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(';'));
  return {static_cast<unsigned>(_mm_movemask_epi8(digits)),
          static_cast<unsigned>(_mm_movemask_epi8(semicolons))};
#else
  ByteMasks masks{0, 0};
  for (unsigned i = 0; i < 16; ++i) {
    masks.digits |= unsigned{IsDigit(s[i])} << i;
    masks.semicolons |= unsigned{s[i] == ';'} << i;
  }
  return masks;
#endif
}

inline unsigned LowestBit(unsigned mask) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctz(mask));
#else
  unsigned bit = 0;
  while (!(mask & 1u)) {
    mask >>= 1;
    ++bit;
  }
  return bit;
#endif
}

// The usual sequences, from ESC at s[0] with 32 bytes readable (zeros past the line's
// end): ESC "[" and a letter, or one to four numbers of one or two digits that end in a
// recognised letter. The numbers are found from the masks of their bytes, without a
// branch on their count or lengths, which vary from one sequence to the next. Returns
// the offset from s of the byte it stopped at, or 0, with nothing put, for any other
// sequence; the steps decide those.
template <typename Out>
VORN_ALWAYS_INLINE std::size_t DecodeUsualEscape(const unsigned char* s, Out& out) {
  if (s[1] != '[') return 0;
  const unsigned char* const body = s + 2;
  if (!IsDigit(body[0])) {
    PutText(out, kEscapeLetterTexts[body[0]]);
    return 2;
  }
  const ByteMasks masks = MasksOf(body);
  // The first byte that is neither a digit nor ";" ends the numbers.
  const unsigned end = LowestBit(~(masks.digits | masks.semicolons));
  if (end > 11) return 0;
  const unsigned inside = (1u << end) - 1;
  const unsigned digits = masks.digits & inside;
  const unsigned semicolons = masks.semicolons & inside;
  // Each ";" between digits, no number longer than two digits, at most four numbers.
  unsigned fourth = semicolons & (semicolons - 1);
  fourth &= fourth - 1;
  fourth &= fourth - 1;
  if ((semicolons & ((semicolons >> 1) | (1u << (end - 1)))) != 0 ||
      (digits & (digits >> 1) & (digits >> 2)) != 0 || fourth != 0) {
    return 0;
  }
  // Each number ends at a set bit of `stops`: the ";"s, then every bit from `end` up, so
  // that the numbers past the last one come out empty.
  unsigned stops = semicolons | ~inside;
  unsigned start = 0;
  unsigned sizes[4];
  unsigned values[4];
  for (int index = 0; index < 4; ++index) {
    const unsigned stop = LowestBit(stops);
    stops &= stops - 1;
    const unsigned size = stop - start;
    const unsigned first = body[start] - unsigned{'0'};
    const unsigned second = body[start + 1] - unsigned{'0'};
    const unsigned two = size >> 1;
    sizes[index] = size;
    // Past the last number `first` is any byte; the mask keeps it inside the table,
    // and the size of 0 puts nothing.
    values[index] = (first + two * (first * 9 + second)) & 127u;
    start = stop + 1;
  }
  const int last = Upper(body[end]);
  if (last == 'M') {
    for (int index = 0; index < 4; ++index) {
      const PaddedText& text = kColourTexts[values[index]];
      out.PutPadded(text.text, text.size & (std::size_t{0} - (sizes[index] != 0)));
    }
    return 2 + end;
  }
  if (sizes[2] != 0) return 0;
  char texts[2][kPaddedSize] = {};
  std::memcpy(texts[0], body, 2);
  std::memcpy(texts[1], body + sizes[0] + 1, 2);
  if (sizes[1] != 0) {
    if (last != 'H') return 0;
    PutText(out, kGotoXyText);
    out.PutPadded(texts[0], sizes[0]);
    PutText(out, kCommaText);
    out.PutPadded(texts[1], sizes[1]);
    PutText(out, kCloseText);
  } else if (last >= 'A' && last <= 'D') {
    PutText(out, kMoveTexts[last - 'A']);
    out.PutPadded(texts[0], sizes[0]);
    PutText(out, kCloseText);
  } else if (last == 'J' && sizes[0] == 1 && values[0] == 2) {
    PutText(out, kClrScnText);
  } else {
    return 0;
  }
  return 2 + end;
}

}  // namespace internal

// The decoder's steps one byte at a time, for every sequence; DecodeEscapeTo below
// leaves them only the unusual ones.
template <typename Out>
void DecodeEscapeSteps(std::string_view CompiledLine, Out& out, std::size_t& LinePos) {
  using namespace internal;
  const std::string_view line = CompiledLine;
  ++LinePos;
  if (ByteAt(line, LinePos) != '[') return;
  ++LinePos;

  if (ByteAt(line, LinePos) == '2' && Upper(ByteAt(line, LinePos + 1)) == 'J') {
    ++LinePos;
    PutText(out, kClrScnText);
    return;
  }

  // A letter with a keyword of its own (the one-step moves among them, as the compiler
  // writes a move without a number), or the first number.
  const int first = ByteAt(line, LinePos);
  if (first == kNoByte) return;
  if (kEscapeLetterTexts[first].size != 0) {
    PutText(out, kEscapeLetterTexts[first]);
    return;
  }
  if (!IsDigit(first)) return;

  NumberText numbers[4];
  numbers[0].Clear();
  TakeDigits(line, LinePos, numbers[0]);

  const int after = Upper(ByteAt(line, LinePos));
  if (after >= 'A' && after <= 'D') {
    PutMove(out, kMoveTexts[after - 'A'], numbers[0]);
    return;
  }
  if (after == 'M') {
    PutColour(out, numbers[0]);
    return;
  }
  if (after != ';') return;

  // The byte right after the ";" always joins the second number, digit or not.
  ++LinePos;
  numbers[1].Clear();
  TakeInto(numbers[1], ByteAt(line, LinePos));
  if (ByteAt(line, LinePos) != kNoByte) ++LinePos;
  TakeDigits(line, LinePos, numbers[1]);

  if (Upper(ByteAt(line, LinePos)) == 'H') {
    PutText(out, kGotoXyText);
    PutNumber(out, numbers[0]);
    PutText(out, kCommaText);
    PutNumber(out, numbers[1]);
    PutText(out, kCloseText);
    return;
  }

  numbers[2].Clear();
  numbers[3].Clear();
  for (int index = 2; index < 4; ++index) {
    if (ByteAt(line, LinePos) == ';' && IsDigit(ByteAt(line, LinePos + 1))) {
      ++LinePos;
      TakeDigits(line, LinePos, numbers[index]);
    }
  }

  if (Upper(ByteAt(line, LinePos)) != 'M') return;
  for (const NumberText& number : numbers) {
    if (!number.empty()) PutColour(out, number);
  }
}

namespace internal {

// Room for the keywords of one sequence, put by the steps.
struct BlockOutput {
  char text[kMaxCodeText];
  std::size_t size = 0;
  void Put(const char* data, std::size_t n) {
    std::memcpy(text + size, data, n);
    size += n;
  }
  void PutPadded(const char* data, std::size_t n) { Put(data, n); }
};

// The steps into a block of their own, apart from the line loop's output.
VORN_NOINLINE inline std::size_t DecodeEscapeStepsAt(std::string_view line, std::size_t pos,
                                                     BlockOutput& block) {
  DecodeEscapeSteps(line, block, pos);
  return pos;
}

// DecodeEscapeTo for the line loop: the position it stopped at is returned, so that the
// loop's position and output never pass through memory.
template <typename Out>
VORN_ALWAYS_INLINE std::size_t DecodeEscapeAt(std::string_view line, Out& out,
                                              std::size_t pos) {
  const std::size_t rest = line.size() - pos;
  const auto* here = reinterpret_cast<const unsigned char*>(line.data() + pos);
  std::size_t stop;
  if (rest >= 32) {
    stop = DecodeUsualEscape(here, out);
  } else {
    // Near the line's end the usual shapes are read from a copy with zeros after it.
    unsigned char copy[32] = {};
    std::memcpy(copy, here, rest);
    stop = DecodeUsualEscape(copy, out);
  }
  if (stop != 0) return pos + stop;
  BlockOutput block;
  pos = DecodeEscapeStepsAt(line, pos, block);
  out.Put(block.text, block.size);
  return pos;
}

}  // namespace internal

// Recognised after ESC "[" (letters in either case):
//   2J                      [CLRSCN]
//   s u h m k               [SAVECSR] [RESTCSR] [HOME] [NORMAL] [CLREOL]
//   a b c d                 [UP] [DOWN] [RIGHT] [LEFT]
//   n A, n B, n C, n D      [UP(n)] [DOWN(n)] [RIGHT(n)] [LEFT(n)], n as written
//   n m                     the colour keyword of n
//   a;b H                   [GOTOXY(a,b)], as written; b may begin with any character
//   n;n[;n[;n]] m           the colour keywords of the numbers, in their order
// Anything else is consumed up to the byte at which the steps give up, adding nothing.
// The caller has reserved kMaxCodeText bytes of room.
template <typename Out>
void DecodeEscapeTo(std::string_view CompiledLine, Out& out, std::size_t& LinePos) {
  LinePos = internal::DecodeEscapeAt(CompiledLine, out, LinePos);
}

}  // namespace vorn

#endif  // VORN_DECOMPILER_ESCAPE_DECODER_H_
