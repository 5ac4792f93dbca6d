#include "compiler/bracket_scanner.h"

#include <cstring>

#include "compiler/keyword_translator.h"

namespace vorn {
namespace {

std::size_t Find(std::string_view text, char c, std::size_t from, std::size_t to) {
  if (from >= to) return kNoPos;
  const void* hit = std::memchr(text.data() + from, c, to - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - text.data())
             : kNoPos;
}

}  // namespace

bool FindBracketPair(std::string_view remainder, std::size_t& OpenPos,
                     std::size_t& ClosePos) {
  ClosePos = Find(remainder, CloseBracket, 0, remainder.size());
  if (ClosePos == kNoPos) {
    OpenPos = Find(remainder, OpenBracket, 0, remainder.size());
    return false;
  }
  // The open bracket of a pair is the last one before the close bracket: a token is
  // short, so a backward scan from there finds it in a few steps. Without one, the
  // first open bracket past the close bracket is what the caller needs.
  for (std::size_t pos = ClosePos; pos > 0; --pos) {
    if (remainder[pos - 1] == OpenBracket) {
      OpenPos = pos - 1;
      return true;
    }
  }
  OpenPos = Find(remainder, OpenBracket, ClosePos + 1, remainder.size());
  return false;
}

void TakeNextPiece(CompilerState& state, SourceText& remainder) {
  if (remainder.empty()) return;
  const std::string_view rest = remainder.rest();
  std::size_t& OpenPos = state.OpenPos;
  std::size_t& ClosePos = state.ClosePos;
  if (FindBracketPair(rest, OpenPos, ClosePos)) {
    const std::string_view token = rest.substr(OpenPos + 1, ClosePos - OpenPos - 1);
    if (state.translate(state, token, state.TokenCode)) {
      state.OutputLine.append(rest.data(), OpenPos);
      state.OutputLine += state.TokenCode;
    } else {
      state.OutputLine.append(rest.data(), ClosePos + 1);
    }
    remainder.pos += ClosePos + 1;
  } else if (OpenPos != kNoPos && ClosePos != kNoPos && ClosePos < OpenPos) {
    // Close brackets before the first open bracket are plain text.
    state.OutputLine.append(rest.data(), OpenPos);
    remainder.pos += OpenPos;
  } else {
    state.OutputLine.append(rest.data(), rest.size());
    remainder.pos = remainder.text.size();
  }
}

}  // namespace vorn
