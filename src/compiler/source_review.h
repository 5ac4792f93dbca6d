// What the compiler tells the sysop about a source: keywords that were probably meant,
// parts of keywords it ignores, words an include file loses, and file-wide faults. It
// only reads the source; the compiled bytes do not depend on it.
#ifndef VORN_COMPILER_SOURCE_REVIEW_H_
#define VORN_COMPILER_SOURCE_REVIEW_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "compiler/compile_driver.h"
#include "diag/diagnostics.h"

namespace vorn {

// Reports at the place the compiler is reading (state.where_file, and the editor line
// of state.where_pos in state.where_text, counted from state.where_line).
void Warn(CompilerState& state, WarningKind kind, std::string text);
// Puts the place of the next warnings at `pos` of `line`, which starts at where_line.
inline void WarnAt(CompilerState& state, std::string_view line, std::size_t pos) {
  state.where_text = line;
  state.where_pos = pos;
}

// A bracket pair's token that the translator did not take as a plain keyword: a name
// close to a keyword, a keyword with parts it ignores, a word an include file drops.
// `in_include`: the token is in an include file. `after_esc`: its "[" follows an ESC
// byte, where it more likely belongs to an escape sequence typed into the source.
void ReviewToken(CompilerState& state, std::string_view token, bool in_include,
                 bool after_esc);

// A piece of line[pos...] that held a bracket pair at OpenPos and ClosePos (counted from
// pos): its token when the translator asked for a closer look (state.review_token),
// and the brackets without a partner in the text before it, when `unpaired` tells that
// an open bracket stands there.
void ReviewPiece(CompilerState& state, std::string_view line, std::size_t pos,
                 std::size_t OpenPos, std::size_t ClosePos, bool in_include, bool unpaired);

// Brackets without a partner in the plain text line[begin, end): "[USERNAME" and
// "USERNAME]" where a keyword was meant.
void ReviewUnpairedBrackets(CompilerState& state, std::string_view line, std::size_t begin,
                            std::size_t end);

// The first line of a file: a UTF-8 byte-order mark in front of it, and LF line ends
// in a file without CR (the line did not end, holds an LF and no CR).
void ReviewFirstLine(CompilerState& state, std::string_view line, bool ended);

}  // namespace vorn

#endif  // VORN_COMPILER_SOURCE_REVIEW_H_
