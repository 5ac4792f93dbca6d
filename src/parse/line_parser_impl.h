// The parser's insides, included at the end of line_parser.h: the tables built from the
// vocabulary, the masks of the usual path and the template bodies. Callers include
// line_parser.h; only tests look at the tables.
#ifndef VORN_PARSE_LINE_PARSER_IMPL_H_
#define VORN_PARSE_LINE_PARSER_IMPL_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "parse/line_events.h"
#include "parse/line_parser.h"
#include "text/fast_bytes.h"
#include "text/line_file.h"
#include "vocab/keyword_table.h"

namespace vorn {

// The vocabulary's codes by byte, as the parser needs them; built once from the keyword
// table.
struct ParseTables {
  // The twelve bytes that start a code.
  std::array<bool, 256> starts_code{};
  std::array<std::uint8_t, 256> single_byte{};      // keyword of a single-byte code
  std::array<std::uint8_t, 256> after_control_f{};  // keyword of ^F and this byte
  std::array<std::uint8_t, 256> after_control_k{};
  // ESC[ and a final byte with no parameter: [HOME], [NORMAL], [UP] ...
  std::array<std::uint8_t, 256> letter_form{};
  // ESC[ n final: the moves.
  std::array<std::uint8_t, 256> one_number_form{};
  // ESC[ a;b final: GOTOXY.
  std::array<std::uint8_t, 256> two_number_form{};
  // A sequence with fixed parameters: ESC[2J.
  struct Fixed {
    char parameters[4];
    std::uint8_t size;
    unsigned char final_byte;
    std::uint8_t keyword;
  };
  Fixed fixed[4]{};
  std::uint8_t fixed_count = 0;
  // The colour keyword of an SGR value, 0 for none.
  std::array<std::uint8_t, kColourValues> colour{};
  // The same by the value's three decimal digits, four bits each (0x123 for 123).
  std::array<std::uint8_t, 1u << 12> colour_by_digits{};
  // The final bytes of the fixed sequences.
  std::array<bool, 256> ends_fixed{};
  // For a text of whole lines: the bytes that start a code or may end a line (CR,
  // Ctrl-Z), and the same with LF, for the rule by which a bare LF ends one too.
  std::array<bool, 256> stops_at_cr{};
  std::array<bool, 256> stops_at_cr_or_lf{};
};
// Built before main, from constant tables only.
extern const ParseTables kParseTables;
inline const ParseTables& Tables() { return kParseTables; }

namespace parse_internal {

constexpr int kNoByte = -1;
inline int ByteAt(std::string_view line, std::size_t pos) {
  return pos < line.size() ? static_cast<unsigned char>(line[pos]) : kNoByte;
}
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// The numbers of ESC[ n;n...: by the bit set of where each ends (its ";" or the final
// byte, bits 0 to kLayoutBits - 1), their count in bits 0-2, then for each its start
// (4 bits) and size (2 bits); 0 where the set is no list of one to four numbers of one
// to three digits. Made by the compiler: built at start-up it cost more than
// converting a 4 KiB file.
constexpr unsigned kLayoutBits = 12;
using NumberLayouts = std::array<std::uint32_t, 1u << kLayoutBits>;
constexpr NumberLayouts BuildNumberLayouts() {
  NumberLayouts layouts{};
  for (unsigned ends = 1; ends < layouts.size(); ++ends) {
    std::uint32_t layout = 0;
    unsigned count = 0, start = 0;
    bool valid = true;
    for (unsigned bit = 0; bit < kLayoutBits && valid; ++bit) {
      if (!(ends >> bit & 1u)) continue;
      const unsigned size = bit - start;
      valid = size != 0 && size <= kMaxNumberDigits && count < ScreenEvent::kMaxKeywords;
      layout |= (start | size << 4) << (3 + 6 * count);
      ++count;
      start = bit + 1;
    }
    layouts[ends] = valid ? layout | count : 0;
  }
  return layouts;
}
inline constexpr NumberLayouts kNumberLayouts = BuildNumberLayouts();

// Bit i set for each digit, and for each ";", of the 16 bytes at s.
struct ByteMasks {
  unsigned digits;
  unsigned semicolons;
};

inline ByteMasks MasksOf(const unsigned char* s) {
#ifdef VORN_HAS_SSE2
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

}  // namespace parse_internal

namespace parse_internal {

// The size of the number of one or two digits at p (three bytes readable), or 0 for any
// other.
VORN_ALWAYS_INLINE unsigned ShortNumberSize(const unsigned char* p) {
  if (!IsDigit(p[0])) return 0;
  if (!IsDigit(p[1])) return 1;
  return IsDigit(p[2]) ? 0 : 2;
}

// ESC[ and `end` digits and ";"s (1 to 11) that are no recognised sequence: a foreign
// one, unless the byte after them goes on with the sequence (another parameter byte or
// an intermediate), which the plain path reads. Taken here, the foreign sequences of
// numbers (ESC[2j, ESC[3Q, a cut ESC[12;5) cost an eighth of what the plain path's
// second reading did.
template <typename Consumer>
VORN_ALWAYS_INLINE std::size_t ParseForeignNumbers(const unsigned char* body, const char* line,
                                                   unsigned end, Consumer& consumer) {
  const unsigned char after = body[end];
  // A fixed sequence's final byte is left to the plain path too, which reads its
  // parameters whatever they are.
  if ((after >= 0x20 && after <= 0x3F) || Tables().ends_fixed[after]) return 0;
  const bool has_final = IsCsiFinalByte(after);
  ForeignEvent event{};
  event.kind = ForeignKind::kCsi;
  event.parameters = std::string_view(line + 2, end);
  event.intermediates = std::string_view(line + 2 + end, 0);
  event.final_byte = has_final ? static_cast<char>(after) : 0;
  event.bytes = std::string_view(line, 2 + end + (has_final ? 1 : 0));
  consumer.OnForeign(event);
  return event.bytes.size();
}

}  // namespace parse_internal

// The numbers of a move or a GOTOXY, as offsets from the byte after ESC[: the first
// starts there; `second_size` is 0 for a move.
struct NumberPlaces {
  unsigned first_size;
  unsigned second_start;
  unsigned second_size;
};

// The usual sequences, from ESC at s[0] with 32 bytes readable (zeros past the line's
// end): ESC "[" and a letter, or one to four numbers of one to three digits that end in
// a recognised final byte. The numbers are found from the masks of their bytes, without
// a branch on their count or lengths, which vary from one sequence to the next. What it
// finds goes to `sink`:
//   Keyword(keyword, length)            a letter form or a fixed sequence
//   Colour(keyword) ... Colours(length) a colour list: a keyword per number, in order,
//                                       then the end (Restart, or a Foreign, may come
//                                       instead: the keywords so far are dropped)
//   Numbers(keyword, places, length)    a move with its number, or a GOTOXY
//   Foreign(end)                        ESC[ and `end` digits and ";"s that are no
//                                       recognised sequence
// each of which but Colour returns the sequence's length (Foreign may return 0).
// Returns that length, or 0 for any other shape: the plain path decides those. The
// events' parser and the decompiler's own loop both read the sequences here.
template <typename Sink>
VORN_ALWAYS_INLINE std::size_t ReadUsualEscape(const unsigned char* s, Sink& sink) {
  using namespace parse_internal;
  if (s[1] != '[') return 0;
  const ParseTables& tables = Tables();
  const unsigned char* const body = s + 2;
  if (!IsDigit(body[0])) {
    const unsigned keyword = tables.letter_form[body[0]];
    if (keyword == 0) return 0;
    return sink.Keyword(keyword, 3);
  }
  // The commonest lists, of numbers of one or two digits, are read a number at a time
  // without the masks: that took a tenth off the decompiler's instructions. Any other
  // shape, and a list with a number that is no colour, goes on to the masks, which
  // decide from the start.
  // First the commonest of all, one colour: ESC[1m, ESC[31m.
  if (body[1] == 'm' || (body[2] == 'm' && IsDigit(body[1]))) {
    const unsigned two = body[1] != 'm';
    const unsigned digits = two ? (body[0] & 15u) << 4 | (body[1] & 15u) : body[0] & 15u;
    const unsigned keyword = tables.colour_by_digits[digits];
    if (keyword != 0) {
      sink.Colour(keyword);
      return sink.Colours(4 + two);
    }
  }
  const unsigned char* number = body;
  for (int count = 1;; ++count) {
    const unsigned char second = number[1];
    unsigned digits = number[0] & 15u;
    unsigned char after = second;
    if (second != ';' && second != 'm') {
      after = number[2];
      if (!IsDigit(second) || (after != ';' && after != 'm')) break;
      digits = digits << 4 | (second & 15u);
    }
    const unsigned keyword = tables.colour_by_digits[digits];
    if (keyword == 0) break;
    sink.Colour(keyword);
    number += second == after ? 2 : 3;
    if (after == 'm') return sink.Colours(static_cast<unsigned>(number - s));
    // At most four numbers, and each starts with a digit.
    if (count == ScreenEvent::kMaxKeywords || !IsDigit(number[0])) break;
  }
  sink.Restart();
  // A move or a GOTOXY of numbers of one or two digits (ESC[5C, ESC[12;40H), unless the
  // final byte is a fixed sequence's, without the masks either (a hundredth of the
  // decompiler's instructions). The masks read the rest.
  if (const unsigned first = ShortNumberSize(body)) {
    const unsigned char after = body[first];
    if (after == ';') {
      const unsigned char* const second = body + first + 1;
      const unsigned second_size = ShortNumberSize(second);
      const unsigned char final_byte = second[second_size];
      if (second_size != 0 && final_byte != ';' && final_byte != 'm' &&
          !tables.ends_fixed[final_byte]) {
        const unsigned keyword = tables.two_number_form[final_byte];
        if (keyword != 0) {
          return sink.Numbers(keyword, NumberPlaces{first, first + 1, second_size},
                              4 + first + second_size);
        }
      }
    } else if (after != 'm' && !tables.ends_fixed[after]) {
      const unsigned keyword = tables.one_number_form[after];
      if (keyword != 0) return sink.Numbers(keyword, NumberPlaces{first, 0, 0}, 3 + first);
    }
  }
  const ByteMasks masks = MasksOf(body);
  // The first byte that is neither a digit nor ";" ends the numbers. Their layout comes
  // from a table by the bit set of their ends, the ";"s and `end`: which lists are one
  // to four numbers of one to three digits, and where each starts. Longer lists are
  // left to the plain path. The table took the place of bit tests on the masks, and
  // saves a tenth of the decompiler's instructions.
  const unsigned end = LowestBit(~(masks.digits | masks.semicolons));
  if (end >= kLayoutBits) return 0;
  const unsigned semicolons = masks.semicolons & ((1u << end) - 1);
  const unsigned ends = semicolons | (1u << end);
  const std::uint32_t layout = kNumberLayouts[ends];
  const unsigned char final_byte = body[end];
  if (layout == 0) return sink.Foreign(end);
  const unsigned length = 3 + end;
  if (final_byte == 'm') {
    // The numbers of a valid layout, one at each bit of `ends`, lowest first: that
    // costs a third of reading each one's place from the layout.
    unsigned start = 0;
    for (unsigned rest = ends; rest != 0; rest &= rest - 1) {
      const unsigned stop = LowestBit(rest);
#ifdef VORN_LITTLE_ENDIAN
      // The number's digits from one load that ends with them (from s on, which is
      // readable); the low halves of their bytes, put side by side by one
      // multiplication, index the colours by decimal digits. A tenth of the
      // decompiler's instructions went to these numbers' values before.
      std::uint32_t word;
      std::memcpy(&word, body + stop - 3, sizeof word);
      static constexpr std::uint32_t kDigitsOfSize[4] = {0, 0x0F0000, 0x0F0F00, 0x0F0F0F};
      const std::uint64_t digits = word & kDigitsOfSize[stop - start];
      const unsigned keyword =
          tables.colour_by_digits[static_cast<unsigned>(digits * 0x1001001u >> 16) & 0xFFFu];
#else
      const unsigned size = stop - start;
      const unsigned first = body[start] - unsigned{'0'};
      const unsigned two = first * 10 + (body[start + 1] - unsigned{'0'});
      const unsigned three = two * 10 + (body[start + 2] - unsigned{'0'});
      // Past a shorter number the bytes are a ";" or the final byte; the size picks.
      const unsigned value = size == 1 ? first : size == 2 ? two : three;
      const unsigned keyword = tables.colour[value];
#endif
      if (keyword == 0) return sink.Foreign(end);
      sink.Colour(keyword);
      start = stop + 1;
    }
    return sink.Colours(length);
  }
  // A sequence with fixed numbers (ESC[2J) comes before the moves, as on the plain
  // path.
  for (std::size_t i = 0; tables.ends_fixed[final_byte] && i < tables.fixed_count; ++i) {
    const ParseTables::Fixed& fixed = tables.fixed[i];
    if (final_byte == fixed.final_byte && end == fixed.size &&
        std::memcmp(body, fixed.parameters, end) == 0) {
      return sink.Keyword(fixed.keyword, length);
    }
  }
  // A move has one number, GOTOXY two.
  const unsigned count = layout & 7u;
  if (count > 2) return sink.Foreign(end);
  const unsigned keyword =
      (count == 2 ? tables.two_number_form : tables.one_number_form)[final_byte];
  if (keyword == 0) return sink.Foreign(end);
  const NumberPlaces places{(layout >> 7) & 3u, count == 2 ? (layout >> 9) & 15u : 0,
                            count == 2 ? (layout >> 13) & 3u : 0};
  return sink.Numbers(keyword, places, length);
}

namespace parse_internal {

// ReadUsualEscape's findings as the consumer's events; `line` holds the bytes from the
// ESC on, which the events view.
template <typename Consumer>
struct EventSink {
  const unsigned char* body;
  const char* line;
  Consumer& consumer;
  // Its texts start empty by their own constructors; zeroing the whole event besides
  // cost a fiftieth of the decompiler's instructions.
  ScreenEvent event;
  unsigned count = 0;

  EventSink(const unsigned char* s, const char* line, Consumer& consumer)
      : body(s + 2), line(line), consumer(consumer) {}

  VORN_ALWAYS_INLINE std::size_t Screen(unsigned length) {
    for (unsigned i = count; i < ScreenEvent::kMaxKeywords; ++i) event.keywords[i] = 0;
    event.count = static_cast<std::uint8_t>(count);
    event.bytes = std::string_view(line, length);
    consumer.OnScreen(event);
    return length;
  }
  VORN_ALWAYS_INLINE std::size_t Keyword(unsigned keyword, unsigned length) {
    event.keywords[0] = static_cast<KeywordId>(keyword);
    count = 1;
    return Screen(length);
  }
  VORN_ALWAYS_INLINE void Colour(unsigned keyword) {
    event.keywords[count++] = static_cast<KeywordId>(keyword);
  }
  VORN_ALWAYS_INLINE std::size_t Colours(unsigned length) { return Screen(length); }
  VORN_ALWAYS_INLINE void Restart() { count = 0; }
  VORN_ALWAYS_INLINE std::size_t Numbers(unsigned keyword, const NumberPlaces& places,
                                         unsigned length) {
    event.numbers[0] = std::string_view(line + 2, places.first_size);
    if (places.second_size != 0) {
      event.numbers[1] = std::string_view(line + 2 + places.second_start, places.second_size);
    }
    return Keyword(keyword, length);
  }
  VORN_ALWAYS_INLINE std::size_t Foreign(unsigned end) {
    return ParseForeignNumbers(body, line, end, consumer);
  }
};

}  // namespace parse_internal

// The usual sequences as events: ReadUsualEscape's shapes, each given to the consumer.
// `line` holds the same bytes as s from s on; the events' texts view it.
template <typename Consumer>
VORN_ALWAYS_INLINE std::size_t ParseUsualEscape(const unsigned char* s, const char* line,
                                                Consumer& consumer) {
  parse_internal::EventSink<Consumer> sink(s, line, consumer);
  return ReadUsualEscape(s, sink);
}

// What the plain path found: one event, and where the sequence ends.
struct EscapeEvent {
  bool recognised;
  ScreenEvent screen;    // when recognised
  ForeignEvent foreign;  // otherwise
  std::size_t end;
};

// The plain path's reading of the sequence at line[pos], one byte at a time. Apart
// from the line loop, so that the loop's code stays small and its state in registers.
EscapeEvent ScanEscape(std::string_view line, std::size_t pos);

template <typename Consumer>
std::size_t ParseEscapePlain(std::string_view line, std::size_t pos, Consumer& consumer) {
  const EscapeEvent event = ScanEscape(line, pos);
  if (event.recognised) {
    consumer.OnScreen(event.screen);
  } else {
    consumer.OnForeign(event.foreign);
  }
  return event.end;
}

namespace parse_internal {

// Where the plain run that goes on at `pos` ends. Every code byte is below 28 (and so
// is every byte that may end a line), so 16 bytes at a time (SSE2; kWords: eight, in a
// word) are tested for one below 28 first; the table decides on those. Sixteen at a
// time took a twentieth off the decompiler's instructions.
template <bool kWords = false>
inline std::size_t PlainRunEnd(const char* data, std::size_t pos, std::size_t length,
                               const std::array<bool, 256>& starts_code) {
#ifdef VORN_HAS_SSE2
  if (!kWords) {
    const __m128i highest_low = _mm_set1_epi8(27);
    while (pos + 16 <= length) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + pos));
      // The bytes up to 27 are the ones that their unsigned minimum with 27 keeps.
      unsigned low = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, highest_low), bytes)));
      for (; low != 0; low &= low - 1) {
        const std::size_t at = pos + LowestBit(low);
        if (starts_code[static_cast<unsigned char>(data[at])]) return at;
      }
      pos += 16;
    }
  }
#endif
  while (pos + 8 <= length) {
    std::uint64_t word;
    std::memcpy(&word, data + pos, sizeof word);
    // The high bit of each byte below 28 (and of none above it), as in a test for a
    // zero byte.
    const std::uint64_t low = BytesBelow(word, 28);
    if (low == 0) {
      pos += 8;
      continue;
    }
#ifdef VORN_LITTLE_ENDIAN
    // The lowest flag is the first byte below 28 (a borrow only runs upwards).
    pos += static_cast<std::size_t>(LowestBit64(low)) / 8;
    if (starts_code[static_cast<unsigned char>(data[pos])]) return pos;
    ++pos;
#else
    for (const std::size_t stop = pos + 8; pos < stop; ++pos) {
      if (starts_code[static_cast<unsigned char>(data[pos])]) return pos;
    }
#endif
  }
  while (pos < length && !starts_code[static_cast<unsigned char>(data[pos])]) ++pos;
  return pos;
}

}  // namespace parse_internal

namespace parse_internal {

// The usual shapes of the sequence at here, of which rest bytes are there: its length,
// or 0 for any other shape. Near the text's end they are read from a copy with zeros
// after it; a zero ends every shape, so no event reaches past the text.
template <typename Consumer>
VORN_ALWAYS_INLINE std::size_t ParseUsualEscapeAt(const char* here, std::size_t rest,
                                                  Consumer& consumer) {
  if (rest >= 32)
    return ParseUsualEscape(reinterpret_cast<const unsigned char*>(here), here, consumer);
  unsigned char copy[32] = {};
  std::memcpy(copy, here, rest);
  return ParseUsualEscape(copy, here, consumer);
}

}  // namespace parse_internal

template <typename Consumer>
VORN_ALWAYS_INLINE std::size_t ParseEscape(std::string_view line, std::size_t pos,
                                           Consumer& consumer) {
  const std::size_t length =
      parse_internal::ParseUsualEscapeAt(line.data() + pos, line.size() - pos, consumer);
  if (length != 0) return pos + length;
  return ParseEscapePlain(line, pos, consumer);
}

namespace parse_internal {

// The host code of lead byte b at data[pos], whose letter is data[pos + 1].
template <typename Consumer>
VORN_ALWAYS_INLINE void EmitHostCode(const ParseTables& tables, const char* data,
                                     std::size_t pos, unsigned char b, Consumer& consumer) {
  const unsigned char letter = static_cast<unsigned char>(data[pos + 1]);
  HostCodeEvent event;
  event.keyword = (b == kControlF ? tables.after_control_f : tables.after_control_k)[letter];
  event.lead = b;
  event.letter = letter;
  event.bytes = std::string_view(data + pos, 2);
  consumer.OnHostCode(event);
}

// The control byte b at data[pos].
template <typename Consumer>
VORN_ALWAYS_INLINE void EmitControl(const ParseTables& tables, const char* data,
                                    std::size_t pos, unsigned char b, Consumer& consumer) {
  ControlEvent event;
  event.keyword = tables.single_byte[b];
  event.byte = b;
  event.bytes = std::string_view(data + pos, 1);
  consumer.OnControl(event);
}

template <bool kUsualShapes, typename Consumer>
VORN_ALWAYS_INLINE void ParseLineWith(std::string_view line, Consumer& consumer) {
  const ParseTables& tables = Tables();
  const char* const data = line.data();
  const std::size_t length = line.size();
  std::size_t pos = 0;
  while (pos < length) {
    const unsigned char b = static_cast<unsigned char>(data[pos]);
    if (!tables.starts_code[b]) {
      const std::size_t run_end = PlainRunEnd(data, pos + 1, length, tables.starts_code);
      consumer.OnText(std::string_view(data + pos, run_end - pos));
      pos = run_end;
      continue;
    }
    if (b == kEsc) {
      pos = kUsualShapes ? ParseEscape(line, pos, consumer)
                         : ParseEscapePlain(line, pos, consumer);
      continue;
    }
    if (b == kControlF || b == kControlK) {
      // A ^F or ^K that ends its line makes no event.
      if (pos + 1 < length) EmitHostCode(tables, data, pos, b, consumer);
      pos += 2;
      continue;
    }
    EmitControl(tables, data, pos, b, consumer);
    ++pos;
  }
}

}  // namespace parse_internal

namespace parse_internal {

// The length of the line end that starts at data[pos] by `rule` (a Ctrl-Z is none), or 0.
VORN_ALWAYS_INLINE std::size_t LineEndSize(const char* data, std::size_t pos,
                                           std::size_t length, LineEndRule rule) {
  const char c = data[pos];
  const bool lf_next = pos + 1 < length && data[pos + 1] == kLf;
  if (c == kCr) {
    if (rule == LineEndRule::kCr) return lf_next ? 2 : 1;
    return lf_next ? 2 : 0;
  }
  return c == kLf && rule == LineEndRule::kCrLfOrLf ? 1 : 0;
}

// Whether the line ends at data[pos]: a line end, a Ctrl-Z, or the text's end.
VORN_ALWAYS_INLINE bool LineEndsAt(const char* data, std::size_t pos, std::size_t length,
                                   LineEndRule rule) {
  if (pos >= length) return true;
  // Most often a code letter: no byte above Ctrl-Z ends a line.
  if (static_cast<unsigned char>(data[pos]) > static_cast<unsigned char>(kCtrlZ)) return false;
  return data[pos] == kCtrlZ || LineEndSize(data, pos, length, rule) != 0;
}

// The escape sequence at text[pos] of a text of whole lines. The usual shapes, and
// every plain one but a string, stop at a byte that ends a line as at the line's end
// (none of them holds a byte below 0x20); a string is read within its line.
template <typename Consumer>
VORN_ALWAYS_INLINE std::size_t ParseEscapeInLines(std::string_view text, std::size_t pos,
                                                  LineEndRule rule, Consumer& consumer) {
  const std::size_t rest = text.size() - pos;
  const char* const here = text.data() + pos;
  const std::size_t length = ParseUsualEscapeAt(here, rest, consumer);
  if (length != 0) return pos + length;
  if (rest >= 2 && IsStringIntroducer(static_cast<unsigned char>(here[1]))) {
    std::size_t line_end = pos + 2;
    while (!LineEndsAt(text.data(), line_end, text.size(), rule)) ++line_end;
    return consumer.ParsePlainEscape(text.substr(0, line_end), pos);
  }
  return consumer.ParsePlainEscape(text, pos);
}

}  // namespace parse_internal

// One loop over the whole buffer instead of one call a line: the line framing (two
// searches a line and the calls around them) cost a seventh of the decompiler's time.
template <typename Consumer>
VORN_ALWAYS_INLINE std::size_t ParseLines(std::string_view text, LineEndRule rule,
                                          Consumer& consumer, bool in_line) {
  using namespace parse_internal;
  const ParseTables& tables = Tables();
  const std::array<bool, 256>& stops =
      rule == LineEndRule::kCrLfOrLf ? tables.stops_at_cr_or_lf : tables.stops_at_cr;
  const char* const data = text.data();
  const std::size_t length = text.size();
  std::size_t pos = 0;
  // No position is the start of a line that began before the text.
  std::size_t line_start = in_line ? length + 1 : 0;
  while (pos < length) {
    const std::size_t stretch_end = pos + consumer.Ready(length - pos);
    while (pos < stretch_end) {
      unsigned char b = static_cast<unsigned char>(data[pos]);
      if (!stops[b]) {
        const std::size_t run_end = PlainRunEnd(data, pos + 1, length, stops);
        consumer.OnText(std::string_view(data + pos, run_end - pos));
        pos = run_end;
        // A plain run ends at a byte of the table, or at the stretch's end.
        if (pos >= stretch_end) break;
        b = static_cast<unsigned char>(data[pos]);
      }
      if (b == kEsc) {
        pos = ParseEscapeInLines(text, pos, rule, consumer);
        continue;
      }
      if (b == kControlF || b == kControlK) {
        if (LineEndsAt(data, pos + 1, length, rule)) {
          consumer.OnLoneCode(std::string_view(data + pos, 1));
          ++pos;
          continue;
        }
        EmitHostCode(tables, data, pos, b, consumer);
        pos += 2;
        continue;
      }
      if (tables.starts_code[b]) {
        EmitControl(tables, data, pos, b, consumer);
        ++pos;
        continue;
      }
      if (b == static_cast<unsigned char>(kCtrlZ)) {
        if (pos != line_start) consumer.OnLineEnd(false);
        return pos;
      }
      const std::size_t end_size = LineEndSize(data, pos, length, rule);
      if (end_size == 0) {
        // A CR that ends no line by this rule is a byte of its line.
        const std::size_t run_end = PlainRunEnd(data, pos + 1, length, stops);
        consumer.OnText(std::string_view(data + pos, run_end - pos));
        pos = run_end;
        continue;
      }
      pos += end_size;
      line_start = pos;
      if (!consumer.OnLineEnd(true)) return pos;
    }
  }
  return pos;
}

// Inlined whole, so that a consumer's state (the decompiler's output position) can
// stay in registers through the loop.
template <typename Consumer>
VORN_ALWAYS_INLINE void ParseLine(std::string_view line, Consumer& consumer) {
  parse_internal::ParseLineWith<true>(line, consumer);
}

template <typename Consumer>
void ParseLinePlain(std::string_view line, Consumer& consumer) {
  parse_internal::ParseLineWith<false>(line, consumer);
}

}  // namespace vorn

#endif  // VORN_PARSE_LINE_PARSER_IMPL_H_
