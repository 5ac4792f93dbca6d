/*
 * Marks the brackets of a line in two bit sets, one bit per byte, and answers pair searches from
 * them. Build comes first, since the searches read the words it filled. FindBracketPair fixes the
 * close bracket, then looks backwards for its open bracket. TakeNextPiece maps the remainder
 * afresh on each call and leaves the piece rule to TakePieceOf.
 */
#include "compiler/bracket_scanner.h"

#include <algorithm>

#include "text/fast_bytes.h"

namespace vorn {

void BracketMap::Build(std::string_view line) {
  size_ = line.size();
  const std::size_t words = (size_ + 63) / 64;
  // The vectors only grow, so a reused map may hold stale words of a longer line; size_ keeps Next
  // out of them.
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
    // Takes the bytes that fill no 16-byte block, so no load reads past the line; without SSE2 it
    // takes them all.
    for (; i < count; ++i) {
      const char c = bytes[base + i];
      opens |= static_cast<std::uint64_t>(c == OpenBracket) << i;
      closes |= static_cast<std::uint64_t>(c == CloseBracket) << i;
    }
    opens_[word] = opens;
    closes_[word] = closes;
  }
}

std::size_t BracketMap::Next(const std::vector<std::uint64_t>& bits, std::size_t from) const {
  if (from >= size_) return kNoPos;
  const std::size_t words = (size_ + 63) / 64;
  std::size_t word = from / 64;
  // Drops the bits below `from`: for 70, word 1 loses its lowest 6 bits.
  std::uint64_t found = bits[word] & (~std::uint64_t{0} << (from % 64));
  while (found == 0) {
    if (++word == words) return kNoPos;
    found = bits[word];
  }
  return word * 64 + static_cast<std::size_t>(LowestBit64(found));
}

std::size_t BracketMap::LastOpen(std::size_t from, std::size_t to) const {
  if (to <= from) return kNoPos;
  const std::size_t first = from / 64;
  std::size_t word = (to - 1) / 64;
  // Working from to - 1 keeps an end on a word boundary in range: 64 gives word 0 with all its
  // bits, 65 gives word 1 with bit 0 alone.
  std::uint64_t found = opens_[word] & (~std::uint64_t{0} >> (63 - (to - 1) % 64));
  for (;;) {
    if (word == first) found &= ~std::uint64_t{0} << (from % 64);
    if (found != 0) return word * 64 + static_cast<std::size_t>(HighestBit64(found));
    if (word == first) return kNoPos;
    found = opens_[--word];
  }
}

bool FindBracketPair(const BracketMap& map, std::size_t from, std::size_t& OpenPos,
                     std::size_t& ClosePos) {
  const auto relative = [from](std::size_t pos) { return pos == kNoPos ? kNoPos : pos - from; };
  const std::size_t close = map.NextClose(from);
  ClosePos = relative(close);
  if (close == kNoPos) {
    OpenPos = relative(map.NextOpen(from));
    return false;
  }
  // The open bracket of a pair is the last one before the close bracket. Without one,
  // the first open bracket past the close bracket is what the caller needs.
  const std::size_t open = map.LastOpen(from, close);
  if (open != kNoPos) {
    OpenPos = open - from;
    return true;
  }
  // In "x]y[RED]" the close bracket at 1 has no partner, so OpenPos becomes 3 and the answer is
  // false.
  OpenPos = relative(map.NextOpen(close + 1));
  return false;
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
  // The map was built on the rest alone, so `pos` counts from there and is added.
  remainder.pos += pos;
}

}  // namespace vorn
