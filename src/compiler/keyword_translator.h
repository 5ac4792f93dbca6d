// Decides what one bracketed token becomes: a host code, an escape sequence, nothing,
// or (when it names no keyword) the token as written.
#ifndef VORN_COMPILER_KEYWORD_TRANSLATOR_H_
#define VORN_COMPILER_KEYWORD_TRANSLATOR_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "compiler/compile_driver.h"
#include "vocab/keyword_table.h"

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

// The file name of an INCLUDE token whose argument list has been removed.
std::string IncludeNameOf(std::string_view split_token);

}  // namespace vorn

#endif  // VORN_COMPILER_KEYWORD_TRANSLATOR_H_
