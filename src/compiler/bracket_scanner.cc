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
  std::fill_n(opens_.begin(), words, 0);
  std::fill_n(closes_.begin(), words, 0);
  const char* const bytes = line.data();
  std::size_t i = 0;
#ifdef VORN_HAS_SSE2
  // 16 bytes at a time, and the last few from a load that ends with the line, shifted
  // past the bytes already marked: the byte loop for them cost the compiler about one
  // instruction per input byte. A load never crosses one of the map's words.
  const __m128i open = _mm_set1_epi8(OpenBracket);
  const __m128i close = _mm_set1_epi8(CloseBracket);
  const auto mark = [this, open, close](std::size_t at, const char* from, unsigned shift) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const unsigned opens = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, open)));
    const unsigned closes =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, close)));
    opens_[at / 64] |= std::uint64_t{opens >> shift} << (at % 64);
    closes_[at / 64] |= std::uint64_t{closes >> shift} << (at % 64);
  };
  for (; i + 16 <= size_; i += 16) mark(i, bytes + i, 0);
  if (i < size_ && size_ >= 16) {
    mark(i, bytes + size_ - 16, static_cast<unsigned>(16 - (size_ - i)));
    i = size_;
  }
#endif
  for (; i < size_; ++i) {
    const char c = bytes[i];
    opens_[i / 64] |= static_cast<std::uint64_t>(c == OpenBracket) << (i % 64);
    closes_[i / 64] |= static_cast<std::uint64_t>(c == CloseBracket) << (i % 64);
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
