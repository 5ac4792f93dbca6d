/*
 * Turns the keyword tables into byte-indexed lookup tables before main, and reads single escape
 * sequences one byte at a time. ScanEscape finds where a sequence ends and offers a complete CSI
 * without intermediates to Recognise, which matches it against those tables. Whatever Recognise
 * refuses is described as a foreign event instead, so each scan yields exactly one event. Nothing
 * here calls a consumer: ParseEscapePlain passes the returned event on.
 */
#include "parse/line_parser.h"

#include <cstdlib>
#include <string_view>

namespace vorn {
namespace {

// Table cells are one byte wide and use 0 for no keyword, so an id has to lie between 1 and 255.
std::uint8_t Id(KeywordId id) { return static_cast<std::uint8_t>(id); }

// The parameters of a recognisable CSI (digits and ";" only) as a screen event, or false.
bool Recognise(std::string_view parameters, unsigned char final_byte,
               ScreenEvent& event) {
  const ParseTables& tables = kParseTables;
  // A refusal can leave keywords filled in below, so the event means something only when the
  // result is true.
  event = ScreenEvent{};
  if (parameters.empty()) {
    event.keywords[0] = tables.letter_form[final_byte];
    event.count = 1;
    return event.keywords[0] != 0;
  }
  // Fixed sequences are compared as text before the numbers are split, so ESC[2J matches here and
  // ESC[02J does not.
  for (std::size_t i = 0; i < tables.fixed_count; ++i) {
    const ParseTables::Fixed& fixed = tables.fixed[i];
    if (final_byte == fixed.final_byte &&
        parameters == std::string_view(fixed.parameters, fixed.size)) {
      event.keywords[0] = fixed.keyword;
      event.count = 1;
      return true;
    }
  }
  std::string_view numbers[ScreenEvent::kMaxKeywords];
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    // A fifth number is refused before it could be written past the end of the array.
    if (count == ScreenEvent::kMaxKeywords) return false;
    std::size_t stop = start;
    while (stop < parameters.size() && parse_internal::IsDigit(parameters[stop])) ++stop;
    const std::size_t size = stop - start;
    // An empty number refuses the whole sequence, as in "1;" or "1;;2". The digit limit also keeps
    // a colour value at 999 or less, inside the colour table.
    if (size == 0 || size > kMaxNumberDigits) return false;
    numbers[count++] = parameters.substr(start, size);
    if (stop == parameters.size()) break;
    if (parameters[stop] != ';') return false;
    start = stop + 1;
  }
  if (final_byte == 'm') {
    for (std::size_t i = 0; i < count; ++i) {
      int value = 0;
      // Colours go by value, so "1" and "01" find the same keyword.
      for (const char digit : numbers[i]) value = value * 10 + (digit - '0');
      event.keywords[i] = tables.colour[value];
      // One number without a keyword makes the whole list foreign; no part of it is kept.
      if (event.keywords[i] == 0) return false;
    }
    event.count = static_cast<std::uint8_t>(count);
    return true;
  }
  const std::uint8_t keyword = count == 1   ? tables.one_number_form[final_byte]
                               : count == 2 ? tables.two_number_form[final_byte]
                                            : 0;
  if (keyword == 0) return false;
  event.keywords[0] = keyword;
  event.count = 1;
  event.numbers[0] = numbers[0];
  if (count == 2) event.numbers[1] = numbers[1];
  return true;
}

ParseTables BuildTables() {
  ParseTables tables;
  tables.starts_code[kControlF] = tables.starts_code[kControlK] = true;
  tables.starts_code[kEsc] = true;
  for (const KeywordEntry& row : ControlKeywordTable) {
    const std::string_view code = row.code;
    const unsigned char first = static_cast<unsigned char>(code[0]);
    if (code.size() == 1) {
      tables.single_byte[first] = Id(row.id);
      tables.starts_code[first] = true;
      continue;
    }
    // A two-byte code that does not begin with ^F is filed under ^K.
    auto& after = first == kControlF ? tables.after_control_f : tables.after_control_k;
    const unsigned char letter = static_cast<unsigned char>(code[1]);
    after[letter] = Id(row.id);
    // The host reads the letter in either case.
    if (letter >= 'A' && letter <= 'Z') after[letter - 'A' + 'a'] = Id(row.id);
  }
  for (const KeywordEntry& row : ScreenKeywordTable) {
    // The sequence after ESC: "[", its parameters (with \x01 and \x02 standing for
    // the numbers), and the final byte.
    std::string_view code = row.code;
    if (code.empty()) continue;  // INCLUDE
    if (code.size() < 2 || code[0] != '[') std::abort();
    // For "[2J" the final byte is J and the parameters are "2".
    const unsigned char final_byte = static_cast<unsigned char>(code.back());
    const std::string_view parameters = code.substr(1, code.size() - 2);
    if (row.sgr >= 0) {
      tables.colour[static_cast<std::size_t>(row.sgr)] = Id(row.id);
    } else if (parameters.empty()) {
      tables.letter_form[final_byte] = Id(row.id);
    } else if (parameters == "\x01") {
      // A move without its number is written ESC[A, and read back so.
      tables.one_number_form[final_byte] = Id(row.id);
      tables.letter_form[final_byte] = Id(row.id);
    } else if (parameters == "\x01;\x02") {
      tables.two_number_form[final_byte] = Id(row.id);
    } else {
      // A fixed sequence that finds no free slot, or whose parameters exceed a slot's four bytes,
      // stops the program at start-up.
      if (tables.fixed_count == sizeof tables.fixed / sizeof tables.fixed[0] ||
          parameters.size() > sizeof tables.fixed[0].parameters) {
        std::abort();
      }
      ParseTables::Fixed& fixed = tables.fixed[tables.fixed_count++];
      parameters.copy(fixed.parameters, parameters.size());
      fixed.size = static_cast<std::uint8_t>(parameters.size());
      fixed.final_byte = final_byte;
      fixed.keyword = Id(row.id);
      tables.ends_fixed[final_byte] = true;
    }
  }
  for (unsigned value = 0; value < kColourValues; ++value) {
    // Value 31 lands at index 0x031, which the usual path forms straight from the digits without
    // multiplying by ten.
    tables.colour_by_digits[value / 100 << 8 | value / 10 % 10 << 4 | value % 10] =
        tables.colour[value];
  }
  // No code starts with a byte that can end a line.
  for (const char end : {kCr, kLf, kCtrlZ}) {
    // ParseLines tests for codes before line ends, so such a code would hide the end of its line.
    if (tables.starts_code[static_cast<unsigned char>(end)]) std::abort();
  }
  // These copies must come after the keyword loops, or they would miss the codes added there.
  tables.stops_at_cr = tables.starts_code;
  tables.stops_at_cr[static_cast<unsigned char>(kCr)] = true;
  tables.stops_at_cr[static_cast<unsigned char>(kCtrlZ)] = true;
  tables.stops_at_cr_or_lf = tables.stops_at_cr;
  tables.stops_at_cr_or_lf[static_cast<unsigned char>(kLf)] = true;
  return tables;
}

}  // namespace

// Static initialisers in other source files may run before this one, so they must not parse
// anything.
const ParseTables kParseTables = BuildTables();

// Expects an ESC at line[pos] without checking it. The returned end is at least pos + 1, so a
// caller's loop advances; reads past the line give kNoByte, which belongs to no byte class.
EscapeEvent ScanEscape(std::string_view line, std::size_t pos) {
  EscapeEvent result{};
  using parse_internal::ByteAt;
  const int introducer = ByteAt(line, pos + 1);
  ForeignEvent& foreign = result.foreign;
  std::size_t end;
  if (introducer == '[') {
    std::size_t k = pos + 2;
    const std::size_t parameters = k;
    while (IsParameterByte(ByteAt(line, k))) ++k;
    const std::size_t intermediates = k;
    while (IsIntermediateByte(ByteAt(line, k))) ++k;
    const std::size_t final_at = k;
    const int final_byte = ByteAt(line, k);
    const bool has_final = IsCsiFinalByte(final_byte);
    // A byte that cannot end the sequence stays outside it: in ESC[1 2m the extent stops after the
    // space, and "2m" is parsed as text.
    end = has_final ? k + 1 : k;
    if (has_final && intermediates == final_at) {
      if (Recognise(line.substr(parameters, intermediates - parameters),
                                    static_cast<unsigned char>(final_byte), result.screen)) {
        result.screen.bytes = line.substr(pos, end - pos);
        result.recognised = true;
        result.end = end;
        return result;
      }
    }
    foreign.kind = ForeignKind::kCsi;
    std::size_t first = parameters;
    // ESC[?25h gives the marker "?", the parameters "25" and the final byte "h".
    if (first < intermediates && IsPrivateMarker(ByteAt(line, first))) {
      foreign.private_marker = line[first];
      ++first;
    }
    foreign.parameters = line.substr(first, intermediates - first);
    foreign.intermediates = line.substr(intermediates, final_at - intermediates);
    foreign.final_byte = has_final ? static_cast<char>(final_byte) : 0;
  } else if (IsIntermediateByte(introducer)) {
    std::size_t k = pos + 2;
    while (IsIntermediateByte(ByteAt(line, k))) ++k;
    const int final_byte = ByteAt(line, k);
    const bool has_final = IsEscapeFinalByte(final_byte);
    foreign.kind = ForeignKind::kEscape;
    foreign.intermediates = line.substr(pos + 1, k - pos - 1);
    foreign.final_byte = has_final ? static_cast<char>(final_byte) : 0;
    end = has_final ? k + 1 : k;
  } else if (IsStringIntroducer(introducer)) {
    // Only BEL or ESC "\" ends the string; any other byte, an ESC too, belongs to it.
    std::size_t k = pos + 2;
    // Without a terminator both the body and the sequence run to the end of the line.
    std::size_t body_end = line.size();
    end = line.size();
    for (; k < line.size(); ++k) {
      const unsigned char c = static_cast<unsigned char>(line[k]);
      if (c == kBel) {
        body_end = k;
        end = k + 1;
        break;
      }
      if (c == kEsc && ByteAt(line, k + 1) == '\\') {
        body_end = k;
        end = k + 2;
        break;
      }
    }
    foreign.kind = ForeignKind::kString;
    foreign.parameters = line.substr(pos + 2, body_end - pos - 2);
  } else if (IsEscapeFinalByte(introducer)) {
    // The string introducers and "[" also count as escape final bytes, so this test has to follow
    // theirs.
    foreign.kind = ForeignKind::kEscape;
    foreign.final_byte = static_cast<char>(introducer);
    end = pos + 2;
  } else {
    foreign.kind = ForeignKind::kLoneEsc;
    // Only the ESC is consumed, so in ESC ESC[1m the second ESC still starts a colour sequence.
    end = pos + 1;
  }
  foreign.bytes = line.substr(pos, end - pos);
  result.end = end;
  return result;
}

}  // namespace vorn
