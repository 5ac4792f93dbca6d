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

// The usual token, inlined into the piece loop: a name of 1 to 8 bytes without "(" that
// names a keyword other than INCLUDE, with 8 bytes readable from its start (`readable`
// as for TranslateTokenView). Then sets *code as TranslateTokenView does and returns
// true; returns false for any other token and leaves the state alone, and
// TranslateTokenView reads it. Taking these tokens here, with the name lookup inlined,
// saves the compiler about 4 instructions per input byte of its benchmark.
VORN_ALWAYS_INLINE bool TranslateUsualName(const CompilerState& state, std::string_view token,
                                           std::size_t readable, std::string_view* code) {
#ifdef VORN_LITTLE_ENDIAN
  const std::size_t size = token.size();
  if (size - 1 >= kKeywordNameCapacity || readable < sizeof(std::uint64_t)) return false;
  std::uint64_t packed;
  std::memcpy(&packed, token.data(), sizeof packed);
  // Bytes past the token are cleared.
  const std::uint64_t keep =
      size == sizeof packed ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
  packed &= keep;
  if ((BytesEqual(packed, OpenParen) & keep) != 0) return false;
  const PackedKeyword* const slot = FindPackedKeyword(UpperCasedWord(packed), size);
  if (slot == nullptr || slot->id == kIncludeKeyword) return false;
  *code = YieldsCode(state, slot->id) ? std::string_view(slot->code, slot->code_size)
                                      : std::string_view();
  return true;
#else
  // The plain path reads every token.
  (void)state, (void)token, (void)readable, (void)code;
  return false;
#endif
}

// The file name of an INCLUDE token whose argument list has been removed.
std::string IncludeNameOf(std::string_view split_token);

}  // namespace vorn

#endif  // VORN_COMPILER_KEYWORD_TRANSLATOR_H_
