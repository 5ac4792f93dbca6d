// Decides what one bracketed token becomes: a host code, an escape sequence, nothing,
// or (when it names no keyword) the token as written.
#ifndef VORN_COMPILER_KEYWORD_TRANSLATOR_H_
#define VORN_COMPILER_KEYWORD_TRANSLATOR_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/compile_driver.h"
#include "text/fast_bytes.h"
#include "vocab/keyword_table.h"
#include "vocab/packed_keywords.h"

namespace vorn {

constexpr char OpenParen = '(';
constexpr char CloseParen = ')';
// A keyword argument keeps its first three digits.
constexpr std::size_t kArgumentCapacity = 3;

// Removes the argument list from `token` (when it holds both parentheses) and returns
// the upper-cased keyword name: the whole token when it is at most 8 characters long,
// else its first word.
std::string SplitKeyword(std::string& token, std::string* first_argument,
                         std::string* second_argument);

// Translates a token: true when it counts as a keyword, with its code text (possibly
// empty) in TokenCode; false when it is to be copied as written. An INCLUDE directive
// sets IncludePending and IncludeName; while an include is pending every token counts.
bool TranslateToken(CompilerState& state, std::string_view token, std::string& TokenCode);

// The same without a copy of the code text: *code views it in a table of the texts,
// where kPaddedCodeSize bytes may be read from its start, or in `built` for a keyword
// with arguments. TranslateToken is this plus the copy.
// `readable` bytes from the token's start may be read (at least the token's size).
constexpr std::size_t kPaddedCodeSize = 8;
bool TranslateTokenView(CompilerState& state, std::string_view token, std::string_view* code,
                        std::string& built, std::size_t readable);

// Whether a found keyword yields its code text: screen keywords only with ANSI output.
inline bool YieldsCode(const CompilerState& state, KeywordId id) {
  return id != kIncludeKeyword && (id < kFirstScreenKeyword || state.AnsiEnabled);
}

// How many numbers of its argument list a keyword reads: UP, DOWN, RIGHT and LEFT
// one, GOTOXY two.
constexpr KeywordId kUpKeyword = 71;
constexpr KeywordId kLeftKeyword = 74;
constexpr KeywordId kGotoXyKeyword = 79;
constexpr int NumbersRead(KeywordId id) {
  return id >= kUpKeyword && id <= kLeftKeyword ? 1 : id == kGotoXyKeyword ? 2 : 0;
}

// Room for the code text of a screen keyword with numbers: ESC, a row code of up to
// three parts of 4 bytes around two numbers of three digits, and the 8-byte copies
// that put it together (kPaddedCodeSize bytes stay readable from its start).
constexpr std::size_t kNumberedCodeRoom = 24;
// Puts that code text at `text` and returns its size; each number has 1 to 3 digits.
std::size_t PutNumberedCode(KeywordId id, std::string_view first_argument,
                            std::string_view second_argument, char* text);

// The tokens of nearly every source, inlined into the piece loop: a name of up to 8
// bytes without "(" (a keyword or not), a longer token without "(" ("USERNAME please",
// "Press any key"), and a name of 1 to 7 bytes with a list of one or two numbers of 1 to
// 3 digits, "UP(5)", "gotoxy(40,2)", and nothing else. Reads
// such a token as TranslateTokenView does: *accepted, *code and state.review_token as
// it sets them, a code text with numbers put together at `numbered`
// (kNumberedCodeRoom bytes). Returns false for any other token (INCLUDE, a control
// keyword with numbers, fewer than 8 bytes readable) and leaves the state alone.
// Tokens that name no keyword, and keywords with numbers, had cost the compiler about
// 200 instructions each in TranslateTokenView; here they cost about 40 and 70.
// The reading itself takes the state's fields as values and sets *review where the
// translator sets review_token, so that a loop keeps them in registers; `names` is
// PackedNames(ansi), which the loop fetches once.
VORN_ALWAYS_INLINE bool ReadUsualToken(std::string_view token, std::size_t readable,
                                       bool ansi, bool include_pending, std::string_view* code,
                                       bool* accepted, bool* review, char* numbered,
                                       const PackedNameIndex& names) {
#ifdef VORN_LITTLE_ENDIAN
  const std::size_t size = token.size();
  if (size == 0) {
    *review = true;
    *code = {};
    *accepted = include_pending;
    return true;
  }
  if (readable < sizeof(std::uint64_t)) return false;
  std::uint64_t packed;
  std::memcpy(&packed, token.data(), sizeof packed);
  // Bytes past the token are cleared.
  const std::uint64_t keep =
      size >= sizeof packed ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
  packed &= keep;
  const char* const bytes = token.data();
  if (size <= kKeywordNameCapacity) {
    // No name holds "(": a name found needs no look for one.
    const PackedKeyword* const slot = names.FindAnyCase(packed, size);
    if (slot != nullptr) {
      if (slot->id == kIncludeKeyword) return false;
      *code = std::string_view(slot->code, slot->code_size);
      *accepted = true;
      return true;
    }
  }
  const std::uint64_t parens = BytesEqual(packed, OpenParen) & keep;
  if (parens == 0) {
    if (size <= kKeywordNameCapacity) {
      *review = true;
      *code = {};
      *accepted = include_pending;
      return true;
    }
    // Longer than a name, and no "(" in it: its name is the part before its first space,
    // which must be 1 to 8 bytes long.
    if (std::memchr(bytes + sizeof packed, OpenParen, size - sizeof packed) != nullptr) {
      return false;
    }
    const std::uint64_t spaces = BytesEqual(packed, ' ');
    const std::size_t word =
        spaces != 0 ? LowestBit64(spaces) / 8 : bytes[sizeof packed] == ' ' ? sizeof packed : 0;
    const PackedKeyword* const slot =
        word == 0 ? nullptr
                  : names.FindAnyCase(packed & (~std::uint64_t{0} >> (64 - 8 * word)), word);
    if (slot != nullptr && slot->id == kIncludeKeyword) return false;
    *review = true;
    *code = {};
    *accepted = include_pending;
    if (slot != nullptr) {
      *code = std::string_view(slot->code, slot->code_size);
      *accepted = true;
    }
    return true;
  }
  // NAME(n) or NAME(a,b): the list, then the name.
  const std::size_t open = LowestBit64(parens) / 8;
  if (open == 0) return false;
  const auto digits_from = [bytes, size](std::size_t pos) {
    std::size_t end = pos;
    while (end < size && end < pos + 4 && bytes[end] >= '0' && bytes[end] <= '9') ++end;
    return end - pos;
  };
  std::size_t pos = open + 1;
  const std::size_t first_size = digits_from(pos);
  if (first_size == 0 || first_size > kArgumentCapacity) return false;
  pos += first_size;
  std::size_t second_size = 0;
  if (pos < size && bytes[pos] == ',') {
    second_size = digits_from(++pos);
    if (second_size == 0 || second_size > kArgumentCapacity) return false;
    pos += second_size;
  }
  if (pos + 1 != size || bytes[pos] != CloseParen) return false;
  const PackedKeyword* const slot =
      names.FindAnyCase(packed & ((std::uint64_t{1} << (8 * open)) - 1), open);
  if (slot == nullptr) {
    *review = true;
    *code = {};
    *accepted = include_pending;
    return true;
  }
  const KeywordId id = slot->id;
  if (id < kFirstScreenKeyword || id == kIncludeKeyword) return false;
  if (NumbersRead(id) < (second_size == 0 ? 1 : 2)) *review = true;
  *code = {};
  if (ansi) {
    const std::string_view first(bytes + open + 1, first_size);
    const std::string_view second(bytes + pos - second_size, second_size);
    *code = std::string_view(numbered, PutNumberedCode(id, first, second, numbered));
  }
  *accepted = true;
  return true;
#else
  // The plain path reads every token.
  (void)token, (void)readable, (void)ansi, (void)include_pending, (void)code;
  (void)accepted, (void)review, (void)numbered, (void)names;
  return false;
#endif
}

VORN_ALWAYS_INLINE bool TranslateUsualToken(CompilerState& state, std::string_view token,
                                            std::size_t readable, std::string_view* code,
                                            bool* accepted, char* numbered) {
  bool review = false;
  if (!ReadUsualToken(token, readable, state.AnsiEnabled, state.IncludePending, code, accepted,
                      &review, numbered, PackedNames(state.AnsiEnabled))) {
    return false;
  }
  if (review) state.review_token = true;
  return true;
}

// The file name of an INCLUDE token whose argument list has been removed.
std::string IncludeNameOf(std::string_view split_token);

}  // namespace vorn

#endif  // VORN_COMPILER_KEYWORD_TRANSLATOR_H_
