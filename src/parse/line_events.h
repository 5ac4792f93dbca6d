// The events that the one parser of compiled lines cuts a line into. The decompiler
// turns them into keyword texts; the screen model of the viewer applies them. Neither
// looks at an escape sequence's bytes again.
//
// A consumer is any type with these members (called in the order of the bytes, each
// event's `bytes` views the line and is valid during the call only):
//   void OnText(std::string_view run);            plain bytes, control bytes < 32 that
//                                                 start no code, bytes above 127, a
//                                                 bare LF
//   void OnControl(const ControlEvent& e);        a single-byte host code (^A ...)
//   void OnHostCode(const HostCodeEvent& e);      ^F or ^K and the byte after it
//   void OnScreen(const ScreenEvent& e);          a recognised screen sequence
//   void OnForeign(const ForeignEvent& e);        any other escape sequence, whole
// The parser calls them through a template, so a consumer costs no virtual call.
#ifndef VORN_PARSE_LINE_EVENTS_H_
#define VORN_PARSE_LINE_EVENTS_H_

#include <cstdint>
#include <string_view>

#include "vocab/keyword_table.h"

namespace vorn {

// A single control byte with a keyword: pause, abort off/on, more on/off, bell, clear
// screen, wait, shell.
struct ControlEvent {
  KeywordId keyword;
  unsigned char byte;
  std::string_view bytes;  // the one byte
};

// ^F or ^K and the byte after it, as written (either letter case). `keyword` is 0 when
// no row has that byte. A ^F or ^K that ends its line makes no event.
struct HostCodeEvent {
  KeywordId keyword;
  unsigned char lead;    // kControlF or kControlK
  unsigned char letter;  // the byte after it, as written
  std::string_view bytes;
};

// A sequence that compiles back from keywords with the same effect. A colour list
// (`ESC[1;31m`) is one event with a keyword per number, in order; cursor moves and
// GOTOXY carry their number texts as written (empty when omitted: `ESC[A`).
struct ScreenEvent {
  static constexpr int kMaxKeywords = 4;
  KeywordId keywords[kMaxKeywords];
  std::uint8_t count;             // keywords used: 1, or 1 to 4 for a colour list
  std::string_view numbers[2];    // the argument texts of UP(n) ... and GOTOXY(a,b)
  std::string_view bytes;         // ESC to the final byte
};

enum class ForeignKind : std::uint8_t {
  kCsi,     // ESC [ parameters intermediates final
  kString,  // ESC ] P X ^ _ ... through BEL or ESC backslash (or the line's end)
  kEscape,  // ESC and intermediates and a final byte, or ESC and one byte
  kLoneEsc, // an ESC copied alone (before a byte outside 0x20-0x7E, or last on a line)
};

// An escape sequence outside the vocabulary, kept whole. For kCsi: the private marker
// (one of < = > ? right after ESC[, else 0), the parameter bytes 0x30-0x3F after it,
// the intermediates 0x20-0x2F, and the final byte (0 when the line or a disallowed
// byte cut the sequence short). For kEscape: the intermediates after the ESC and the
// final byte, as for kCsi. For kString: `parameters` is the string's body, between its
// introducer (bytes[1]) and the BEL or ESC backslash that ends it.
struct ForeignEvent {
  ForeignKind kind;
  char private_marker;
  std::string_view parameters;
  std::string_view intermediates;
  char final_byte;
  std::string_view bytes;  // ESC to its last byte
};

}  // namespace vorn

#endif  // VORN_PARSE_LINE_EVENTS_H_
