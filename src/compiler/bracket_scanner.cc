#include "compiler/bracket_scanner.h"

#include <algorithm>

#include "text/fast_bytes.h"

namespace vorn {

void BracketMap::Build(std::string_view line) {
  size_ = line.size();
  const std::size_t words = (size_ + 63) / 64;
  if (opens_.size() < words) {
    opens_.resize(words);
    closes_.resize(words);
  }
  const char* const bytes = line.data();
  for (std::size_t word = 0; word < words; ++word) {
    const std::size_t base = word * 64;
    const std::size_t count = std::min<std::size_t>(64, size_ - base);
    std::uint64_t opens = 0, closes = 0;
    std::size_t i = 0;
#ifdef VORN_HAS_SSE2
    const __m128i open = _mm_set1_epi8(OpenBracket);
    const __m128i close = _mm_set1_epi8(CloseBracket);
    for (; i + 16 <= count; i += 16) {
      const __m128i chunk =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + base + i));
      opens |= static_cast<std::uint64_t>(
                   static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, open))))
               << i;
      closes |= static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, close))))
                << i;
    }
#endif
    for (; i < count; ++i) {
      const char c = bytes[base + i];
      opens |= static_cast<std::uint64_t>(c == OpenBracket) << i;
      closes |= static_cast<std::uint64_t>(c == CloseBracket) << i;
    }
    opens_[word] = opens;
    closes_[word] = closes;
  }
}

bool FindBracketPair(std::string_view remainder, std::size_t& OpenPos,
                     std::size_t& ClosePos) {
  BracketMap map;
  map.Build(remainder);
  return FindBracketPair(map, 0, OpenPos, ClosePos);
}

void TakeNextPiece(CompilerState& state, SourceText& remainder) {
  if (remainder.empty()) return;
  const std::string_view rest = remainder.rest();
  BracketMap map;
  map.Build(rest);
  std::size_t pos = 0;
  StringOut out(state.OutputLine);
  TakePieceOf(state, rest, pos, map, out);
  remainder.pos += pos;
}

}  // namespace vorn
