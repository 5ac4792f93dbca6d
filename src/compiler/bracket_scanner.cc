#include "compiler/bracket_scanner.h"

#include <algorithm>
#include <cstring>

#include "text/fast_bytes.h"

namespace vorn {

#ifdef VORN_HAS_AVX2
namespace {

// The bytes of one 32-byte load that equal `byte`, as the low half of a map word.
VORN_AVX2_FUNCTION VORN_ALWAYS_INLINE std::uint64_t Mask32(__m256i chunk, __m256i byte) {
  return std::uint64_t{
      static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, byte)))};
}

// The same for a whole map word from its two loads.
VORN_AVX2_FUNCTION VORN_ALWAYS_INLINE std::uint64_t Mask64(__m256i low, __m256i high,
                                                           __m256i byte) {
  return Mask32(low, byte) | Mask32(high, byte) << 32;
}

}  // namespace

// Build's marking 32 bytes a load, for lines of at least 32 bytes: whole words of the
// map from two loads, the last word from 32-byte loads that end with the line, as the
// 16-byte marking does. Half the compares and masks of that: saves the compiler about
// 0.33 instructions per input byte of its benchmark.
VORN_AVX2_FUNCTION void BracketMap::BuildAvx2(const char* bytes) {
  const std::size_t size = size_, words = (size + 63) / 64;
  const __m256i open = _mm256_set1_epi8(OpenBracket);
  const __m256i close = _mm256_set1_epi8(CloseBracket);
  const __m256i lf = _mm256_set1_epi8(kLf);
  std::size_t feeds = 0, word = 0;
  for (; (word + 1) * 64 <= size; ++word) {
    const __m256i* const from = reinterpret_cast<const __m256i*>(bytes + word * 64);
    const __m256i low = _mm256_loadu_si256(from), high = _mm256_loadu_si256(from + 1);
    opens_[word] = Mask64(low, high, open);
    closes_[word] = Mask64(low, high, close);
    // LFs are rare in a source: one test for both halves.
    const __m256i lfs = _mm256_or_si256(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
    if (!_mm256_testz_si256(lfs, lfs)) {
      feeds += PopCount64(Mask64(low, high, lf));
    }
  }
  if (word < words) {
    // The rest, 1 to 63 bytes: a whole 32-byte block of it first, then one load ending
    // with the line for what is left, its bits of the bytes before shifted off.
    const std::size_t start = word * 64, rest = size - start;
    std::uint64_t opens = 0, closes = 0, lfs = 0;
    unsigned at = 0;
    if (rest >= 32) {
      const __m256i chunk = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + start));
      opens = Mask32(chunk, open);
      closes = Mask32(chunk, close);
      lfs = Mask32(chunk, lf);
      at = 32;
    }
    if (at < rest) {
      const __m256i chunk =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + size - 32));
      const unsigned drop = static_cast<unsigned>(32 - (rest - at));
      opens |= (Mask32(chunk, open) >> drop) << at;
      closes |= (Mask32(chunk, close) >> drop) << at;
      lfs |= (Mask32(chunk, lf) >> drop) << at;
    }
    opens_[word] = opens;
    closes_[word] = closes;
    if (lfs != 0) feeds += PopCount64(lfs);
  }
  line_feeds_ = feeds;
}

// Room for a line marked before its size is known: the words double. Returns how many
// there are now.
std::size_t BracketMap::Grow() {
  const std::size_t room = 2 * opens_.size() + 4;
  opens_.resize(room);
  closes_.resize(room);
  return room;
}
#endif

#ifdef VORN_HAS_AVX2
// BuildToCr's search for the CR and marking of the line in one pass, a whole word of the
// map at a time: the bytes after the CR are read too (the caller has them) and their
// bits cleared. Against a memchr for the CR and the marking of the line's last word
// apart, this saves the compiler about 0.24 instructions per input byte of its
// benchmark. Where fewer than a word's bytes are left to read before the CR, the line
// is mapped as BuildToCr maps it without AVX2.
VORN_AVX2_FUNCTION std::size_t BracketMap::BuildToCrAvx2(const char* bytes,
                                                         std::size_t readable) {
  const __m256i open = _mm256_set1_epi8(OpenBracket);
  const __m256i close = _mm256_set1_epi8(CloseBracket);
  const __m256i lf = _mm256_set1_epi8(kLf);
  const __m256i cr = _mm256_set1_epi8(kCr);
  std::size_t feeds = 0;
  std::size_t room = opens_.size();
  std::uint64_t* opens_at = opens_.data();
  std::uint64_t* closes_at = closes_.data();
  for (std::size_t word = 0; (word + 1) * 64 <= readable; ++word) {
    if (word == room) {
      room = Grow();
      opens_at = opens_.data();
      closes_at = closes_.data();
    }
    const __m256i* const from = reinterpret_cast<const __m256i*>(bytes + word * 64);
    const __m256i low = _mm256_loadu_si256(from), high = _mm256_loadu_si256(from + 1);
    std::uint64_t opens = Mask64(low, high, open);
    std::uint64_t closes = Mask64(low, high, close);
    std::uint64_t lfs = 0;
    // LFs are rare in a source: one test for both halves.
    const __m256i any_lf = _mm256_or_si256(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf));
    if (!_mm256_testz_si256(any_lf, any_lf)) lfs = Mask64(low, high, lf);
    const __m256i crs = _mm256_or_si256(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr));
    if (!_mm256_testz_si256(crs, crs)) {
      const std::uint64_t at_cr = Mask64(low, high, cr);
      const std::uint64_t before = (at_cr & (~at_cr + 1)) - 1;  // the bits below the first
      opens_at[word] = opens & before;
      closes_at[word] = closes & before;
      lfs &= before;
      if (lfs != 0) feeds += PopCount64(lfs);
      size_ = word * 64 + LowestBit64(at_cr);
      line_feeds_ = feeds;
      return size_;
    }
    opens_at[word] = opens;
    closes_at[word] = closes;
    if (lfs != 0) feeds += PopCount64(lfs);
  }
  return BuildToCr(bytes, readable, Marking::kSixteen);
}
#endif

std::size_t BracketMap::SearchAndBuildToCr(const char* bytes, std::size_t readable,
                                           Marking marking) {
  const std::size_t size = static_cast<std::size_t>(
      static_cast<const char*>(std::memchr(bytes, kCr, readable)) - bytes);
  Build(std::string_view(bytes, size), marking);
  return size;
}

#ifdef VORN_HAS_AVX2
// BuildToLf as BuildToCrAvx2 does it: an LF ends the line where the CR before it (the
// top bit of the word before, for its first byte) or `bare_lf_ends` lets it. CR and LF
// are no brackets, so the bits from the LF on are the ones cleared. Saves vorn compile
// about 0.31 instructions per input byte of its benchmark.
VORN_AVX2_FUNCTION std::size_t BracketMap::BuildToLfAvx2(const char* bytes,
                                                         std::size_t readable,
                                                         bool bare_lf_ends, std::size_t* lf_at) {
  const __m256i open = _mm256_set1_epi8(OpenBracket);
  const __m256i close = _mm256_set1_epi8(CloseBracket);
  const __m256i lf = _mm256_set1_epi8(kLf);
  const __m256i cr = _mm256_set1_epi8(kCr);
  std::size_t feeds = 0;
  std::uint64_t cr_carry = 0;  // 1 when the word before ends with a CR
  std::size_t room = opens_.size();
  std::uint64_t* opens_at = opens_.data();
  std::uint64_t* closes_at = closes_.data();
  for (std::size_t word = 0; (word + 1) * 64 <= readable; ++word) {
    if (word == room) {
      room = Grow();
      opens_at = opens_.data();
      closes_at = closes_.data();
    }
    const __m256i* const from = reinterpret_cast<const __m256i*>(bytes + word * 64);
    const __m256i low = _mm256_loadu_si256(from), high = _mm256_loadu_si256(from + 1);
    const std::uint64_t opens = Mask64(low, high, open);
    const std::uint64_t closes = Mask64(low, high, close);
    const __m256i ends = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(low, lf), _mm256_cmpeq_epi8(high, lf)),
        _mm256_or_si256(_mm256_cmpeq_epi8(low, cr), _mm256_cmpeq_epi8(high, cr)));
    if (!_mm256_testz_si256(ends, ends)) {
      const std::uint64_t lfs = Mask64(low, high, lf);
      const std::uint64_t crs = Mask64(low, high, cr);
      const std::uint64_t after_cr = crs << 1 | cr_carry;
      const std::uint64_t line_ends = bare_lf_ends ? lfs : lfs & after_cr;
      if (line_ends != 0) {
        const unsigned at = LowestBit64(line_ends);
        const std::uint64_t before = (std::uint64_t{1} << at) - 1;
        opens_at[word] = opens & before;
        closes_at[word] = closes & before;
        if ((lfs & before) != 0) feeds += PopCount64(lfs & before);
        *lf_at = word * 64 + at;
        size_ = *lf_at - ((after_cr >> at) & 1);
        line_feeds_ = feeds;
        return size_;
      }
      if (lfs != 0) feeds += PopCount64(lfs);
      cr_carry = crs >> 63;
    } else {
      cr_carry = 0;
    }
    opens_at[word] = opens;
    closes_at[word] = closes;
  }
  return BuildToLf(bytes, readable, bare_lf_ends, lf_at, Marking::kSixteen);
}
#endif

std::size_t BracketMap::SearchAndBuildToLf(const char* bytes, std::size_t readable,
                                           bool bare_lf_ends, std::size_t* lf_at,
                                           Marking marking) {
  std::size_t lf = 0, size = 0;
  for (;; ++lf) {
    lf = static_cast<std::size_t>(
        static_cast<const char*>(std::memchr(bytes + lf, kLf, readable - lf)) - bytes);
    const bool after_cr = lf != 0 && bytes[lf - 1] == kCr;
    if (after_cr || bare_lf_ends) {
      size = after_cr ? lf - 1 : lf;
      break;
    }
  }
  *lf_at = lf;
  Build(std::string_view(bytes, size), marking);
  return size;
}

void BracketMap::Build(std::string_view line, Marking marking) {
  size_ = line.size();
  line_feeds_ = 0;
  const std::size_t words = (size_ + 63) / 64;
  if (opens_.size() < words) {
    opens_.resize(words);
    closes_.resize(words);
  }
  const char* const bytes = line.data();
  std::size_t word = 0;
#ifdef VORN_HAS_AVX2
  if (marking == Marking::kWidest && size_ >= 32 && avx2_) {
    BuildAvx2(bytes);
    return;
  }
#endif
#ifdef VORN_HAS_SSE2
  if (marking != Marking::kBytes && size_ >= 16) {
    // A whole word of the map from four 16-byte loads, stored once, the line feeds
    // counted from the same loads; the last word from 16-byte loads that end with the
    // line, shifted past the bytes marked already. Against one load a step with the
    // word or-ed in memory, and a memchr pass for the line feeds, this saves the compiler
    // about 2 instructions per input byte.
    const __m128i open = _mm_set1_epi8(OpenBracket);
    const __m128i close = _mm_set1_epi8(CloseBracket);
    const __m128i lf = _mm_set1_epi8(kLf);
    std::size_t feeds = 0;
    struct Masks {
      std::uint64_t opens = 0, closes = 0, feeds = 0;
    };
    const auto mark16 = [open, close, lf](const char* from, unsigned at, Masks& masks) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      masks.opens |= std::uint64_t{static_cast<unsigned>(
                         _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, open)))}
                     << at;
      masks.closes |= std::uint64_t{static_cast<unsigned>(
                          _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, close)))}
                      << at;
      masks.feeds |= std::uint64_t{static_cast<unsigned>(
                         _mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lf)))}
                     << at;
    };
    const auto mask_of = [](__m128i chunk, __m128i byte) {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, byte)));
    };
    for (; (word + 1) * 64 <= size_; ++word) {
      const __m128i* const from = reinterpret_cast<const __m128i*>(bytes + word * 64);
      const __m128i b0 = _mm_loadu_si128(from), b1 = _mm_loadu_si128(from + 1);
      const __m128i b2 = _mm_loadu_si128(from + 2), b3 = _mm_loadu_si128(from + 3);
      opens_[word] = std::uint64_t{mask_of(b0, open)} | std::uint64_t{mask_of(b1, open)} << 16 |
                     std::uint64_t{mask_of(b2, open)} << 32 | std::uint64_t{mask_of(b3, open)} << 48;
      closes_[word] = std::uint64_t{mask_of(b0, close)} |
                      std::uint64_t{mask_of(b1, close)} << 16 |
                      std::uint64_t{mask_of(b2, close)} << 32 |
                      std::uint64_t{mask_of(b3, close)} << 48;
      // LFs are rare in a source: one test for all four blocks.
      const __m128i lfs = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(b0, lf), _mm_cmpeq_epi8(b1, lf)),
          _mm_or_si128(_mm_cmpeq_epi8(b2, lf), _mm_cmpeq_epi8(b3, lf)));
      if (_mm_movemask_epi8(lfs) != 0) {
        feeds += PopCount64(std::uint64_t{mask_of(b0, lf)} | std::uint64_t{mask_of(b1, lf)} << 16 |
                            std::uint64_t{mask_of(b2, lf)} << 32 |
                            std::uint64_t{mask_of(b3, lf)} << 48);
      }
    }
    if (word < words) {
      // The rest, 1 to 63 bytes, as bits 0 to rest-1 of the last word: whole 16-byte
      // blocks of it first, then one load ending with the line for what is left.
      const std::size_t start = word * 64, rest = size_ - start;
      Masks masks;
      unsigned at = 0;
      for (; at + 16 <= rest; at += 16) mark16(bytes + start + at, at, masks);
      if (at < rest) {
        // Bits of the bytes before `at` land below it and are cut off by the shift.
        Masks last;
        mark16(bytes + size_ - 16, 0, last);
        const unsigned drop = static_cast<unsigned>(16 - (rest - at));
        masks.opens |= (last.opens >> drop) << at;
        masks.closes |= (last.closes >> drop) << at;
        masks.feeds |= (last.feeds >> drop) << at;
      }
      opens_[word] = masks.opens;
      closes_[word] = masks.closes;
      if (masks.feeds != 0) feeds += PopCount64(masks.feeds);
    }
    line_feeds_ = feeds;
    return;
  }
#endif
  (void)marking;
  std::fill_n(opens_.begin(), words, 0);
  std::fill_n(closes_.begin(), words, 0);
  for (std::size_t i = 0; i < size_; ++i) {
    const char c = bytes[i];
    opens_[i / 64] |= static_cast<std::uint64_t>(c == OpenBracket) << (i % 64);
    closes_[i / 64] |= static_cast<std::uint64_t>(c == CloseBracket) << (i % 64);
    line_feeds_ += c == kLf;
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
  // The map was built on the rest alone, so `pos` counts from there and is added.
  remainder.pos += pos;
}

}  // namespace vorn
