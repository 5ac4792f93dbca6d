// Takes a source line apart: plain text is copied, and each bracket pair's token goes
// to the keyword translator, which replaces it by its code or leaves it as written.
#ifndef VORN_COMPILER_BRACKET_SCANNER_H_
#define VORN_COMPILER_BRACKET_SCANNER_H_

#include <cstddef>
#include <string_view>

#include "compiler/compile_driver.h"

namespace vorn {

constexpr char OpenBracket = '[';
constexpr char CloseBracket = ']';

// The first close bracket of `remainder` and the last open bracket before it. Sets both
// positions (kNoPos for none) and answers whether they enclose a pair.
bool FindBracketPair(std::string_view remainder, std::size_t& OpenPos,
                     std::size_t& ClosePos);

// Moves the next piece of `remainder` to OutputLine: plain text, or plain text and one
// token. Removes at least one character from a non-empty remainder.
void TakeNextPiece(CompilerState& state, SourceText& remainder);

}  // namespace vorn

#endif  // VORN_COMPILER_BRACKET_SCANNER_H_
