// The one parser of compiled lines: it cuts a line into the events of line_events.h and
// hands them to a consumer. The grammar of escape sequences lives here and nowhere else.
//
// Recognised, exactly these bytes (letter case included), each number 1 to 3 digits:
//   ESC[2J  ESC[s  ESC[u  ESC[H  ESC[m  ESC[K     their keywords
//   ESC[A ... ESC[D, ESC[nA ... ESC[nD            the moves, with or without a number
//   ESC[a;bH                                      GOTOXY
//   ESC[n1;...;nkm, k from 1 to 4                 colour keywords, each number by value
// Every other escape sequence is foreign and kept whole, to the end of its extent:
//   ESC[ then 0x30-0x3F*, 0x20-0x2F*, one 0x40-0x7E
//   ESC and 0x20-0x2F+, then one 0x30-0x7E
//   ESC] ESCP ESCX ESC^ ESC_ through the first BEL or ESC\ (or the line's end)
//   ESC and another byte 0x30-0x7E: the two bytes
//   ESC before a byte outside 0x20-0x7E, or last on the line: the ESC alone
// An extent stops before the first byte its pattern does not allow there; that byte is
// parsed as usual.
//
// Two paths read the sequences: the usual shapes (a letter, or a few short numbers) are
// taken from masks of their bytes in ParseUsualEscape; ParseEscapePlain reads any
// sequence one byte at a time. They give the same events, which the tests check.
#ifndef VORN_PARSE_LINE_PARSER_H_
#define VORN_PARSE_LINE_PARSER_H_

#include <cstddef>
#include <string_view>

#include "parse/line_events.h"
#include "text/line_file.h"

namespace vorn {

// A recognised number has at most this many digits.
constexpr std::size_t kMaxNumberDigits = 3;
// Colour numbers count by value: 0 to 999.
constexpr int kColourValues = 1000;

// Parses the whole line, calling the consumer for each event in the order of the bytes.
template <typename Consumer>
void ParseLine(std::string_view line, Consumer& consumer);
// The same with every escape sequence read by the plain path: the reference that the
// tests hold the usual path to.
template <typename Consumer>
void ParseLinePlain(std::string_view line, Consumer& consumer);

// Parses a text of whole lines (TextReader::ReadWholeLines) whose line ends are found
// by `rule`: each line's events as ParseLine gives them, then consumer.OnLineEnd(true)
// at its line end; a false from it stops the parse there. A ^F or ^K that ends its line
// makes consumer.OnLoneCode(bytes), the one byte. A Ctrl-Z ends the text, and the line
// before it, if it has a byte, with OnLineEnd(false). Before each stretch of events,
// consumer.Ready(n) says from how many of the n bytes left (at least one) they may
// start before it is asked again. A sequence that the usual path does not take is
// read by consumer.ParsePlainEscape(text, pos), which gives its event with
// ParseEscapePlain to a consumer of its own and returns where it ends: the loop's
// consumer is never handed to code outside the loop, and its members can stay in
// registers. Returns where the parse stopped: the Ctrl-Z, or the end of the last line
// end it passed. `in_line`: the text starts inside a line whose first bytes were
// parsed before (a Ctrl-Z right at its start still ends that line).
template <typename Consumer>
std::size_t ParseLines(std::string_view text, LineEndRule rule, Consumer& consumer,
                       bool in_line = false);

// Parses the escape sequence whose ESC is at line[pos] and returns the position right
// after its last byte. ParseEscape takes the usual shapes from masks first.
template <typename Consumer>
std::size_t ParseEscape(std::string_view line, std::size_t pos, Consumer& consumer);
template <typename Consumer>
std::size_t ParseEscapePlain(std::string_view line, std::size_t pos, Consumer& consumer);

// The grammar's byte classes.
constexpr bool IsParameterByte(int c) { return c >= 0x30 && c <= 0x3F; }
constexpr bool IsIntermediateByte(int c) { return c >= 0x20 && c <= 0x2F; }
constexpr bool IsCsiFinalByte(int c) { return c >= 0x40 && c <= 0x7E; }
constexpr bool IsEscapeFinalByte(int c) { return c >= 0x30 && c <= 0x7E; }
constexpr bool IsStringIntroducer(int c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}
constexpr bool IsPrivateMarker(int c) { return c >= '<' && c <= '?'; }
constexpr unsigned char kBel = 7;

}  // namespace vorn

// The tables, the byte masks and the template bodies behind these declarations.
#include "parse/line_parser_impl.h"

#endif  // VORN_PARSE_LINE_PARSER_H_
