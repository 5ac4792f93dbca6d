// The speed machinery of the hot loops, in one place: the one test for vector
// instructions, the inlining attributes, and the bit tricks on words and masks of bytes.
// Every path here gives the same results as the plain one beside it; only the time
// differs.
#ifndef VORN_TEXT_FAST_BYTES_H_
#define VORN_TEXT_FAST_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

// SSE2: 16 bytes compared at once. Every x86-64 processor has it.
#if defined(__SSE2__) || defined(_M_X64)
#define VORN_HAS_SSE2 1
#include <emmintrin.h>
#endif

// AVX2: 32 bytes compared at once, in functions built for it and called only where the
// processor has it (HasAvx2). Not on Windows: MinGW's GCC does not keep the stack aligned
// for its registers.
#if defined(VORN_HAS_SSE2) && defined(__GNUC__) && !defined(_WIN32) && \
    (defined(__x86_64__) || defined(__i386__))
#define VORN_HAS_AVX2 1
#define VORN_AVX2_FUNCTION __attribute__((target("avx2")))
#include <immintrin.h>
#endif

// Words read from memory hold their first byte lowest.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define VORN_LITTLE_ENDIAN 1
#endif

// The line loops' hot steps are inlined whole, so that their state stays in registers;
// the rare ones stay out of them.
#if defined(__GNUC__)
#define VORN_ALWAYS_INLINE inline __attribute__((always_inline))
#define VORN_NOINLINE __attribute__((noinline))
#else
#define VORN_ALWAYS_INLINE inline
#define VORN_NOINLINE
#endif

namespace vorn {

#ifdef VORN_HAS_AVX2
// Whether the processor runs AVX2 instructions, asked once.
inline bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

// The byte 0x01, and the byte 0x80, in every byte of a word: times a byte value, the
// value in every byte.
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
constexpr std::uint64_t kEveryHighBit = 0x8080808080808080ull;

// The number of the lowest (highest) set bit; the mask must not be 0.
inline unsigned LowestBit(unsigned mask) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctz(mask));
#else
  unsigned bit = 0;
  while (!(mask & 1u)) mask >>= 1, ++bit;
  return bit;
#endif
}

inline unsigned LowestBit64(std::uint64_t mask) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_ctzll(mask));
#else
  unsigned bit = 0;
  while (!(mask & 1u)) mask >>= 1, ++bit;
  return bit;
#endif
}

inline unsigned HighestBit64(std::uint64_t mask) {
#if defined(__GNUC__)
  return 63u - static_cast<unsigned>(__builtin_clzll(mask));
#else
  unsigned bit = 63;
  while (!(mask >> 63)) mask <<= 1, --bit;
  return bit;
#endif
}

// The number of set bits.
inline unsigned PopCount64(std::uint64_t mask) {
#if defined(__GNUC__)
  return static_cast<unsigned>(__builtin_popcountll(mask));
#else
  unsigned count = 0;
  for (; mask != 0; mask &= mask - 1) ++count;
  return count;
#endif
}

// The high bit of each byte of `word` below `limit` (1 to 128), as in the test for a
// zero byte: exact for the lowest such byte, and a byte above it may be flagged too
// (a borrow only runs upwards). 0 when there is none.
constexpr std::uint64_t BytesBelow(std::uint64_t word, unsigned limit) {
  return (word - kEveryByte * limit) & ~word & kEveryHighBit;
}

// The high bit of exactly the bytes of `word` equal to `c`.
constexpr std::uint64_t BytesEqual(std::uint64_t word, unsigned char c) {
  const std::uint64_t x = word ^ (kEveryByte * c);
  // (x | (x & 0x7F.. + 0x7F..)) has bit 7 clear only for zero bytes.
  const std::uint64_t low = x & (kEveryByte * 0x7F);
  return ~((low + kEveryByte * 0x7F) | x) & kEveryHighBit;
}

// Letters a to z in the word's bytes become A to Z, all at once: the low seven bits of
// each byte are compared with the range, and bytes from 128 on are left alone.
constexpr std::uint64_t UpperCasedWord(std::uint64_t word) {
  const std::uint64_t low = word & (kEveryByte * 0x7F);
  const std::uint64_t from_a = low + kEveryByte * (0x80 - 'a');
  const std::uint64_t past_z = low + kEveryByte * (0x80 - 'z' - 1);
  const std::uint64_t lower = from_a & ~past_z & ~word & (kEveryByte * 0x80);
  return word - (lower >> 2);
}

// Copies the 16 bytes at `from` to `to` and returns the bit set of those below 28
// (bit i for from[i]): every byte that starts a code or may end a line is one. A plain
// run is so copied as it is scanned, with one load a block for both. kBytes: one byte
// at a time, the only way without SSE2.
template <bool kBytes = false>
inline unsigned CopyBlockFlaggingLow(const char* from, char* to) {
#ifdef VORN_HAS_SSE2
  if (!kBytes) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes);
    // The bytes up to 27 are the ones that their unsigned minimum with 27 keeps.
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(27)), bytes)));
  }
#endif
  std::memcpy(to, from, 16);
  unsigned low = 0;
  for (unsigned i = 0; i < 16; ++i) {
    low |= unsigned{static_cast<unsigned char>(from[i]) < 28} << i;
  }
  return low;
}

// Whether `size` bytes at `a` and `b` are the same: up to 16 bytes from two loads of
// each that meet or overlap, instead of a call to memcmp. The warnings' remembered
// reviews compare their tokens so, which saves the compiler about 0.12 instructions per
// input byte of its benchmark.
inline bool SameBytes(const char* a, const char* b, std::size_t size) {
  const auto same = [a, b](std::size_t at, auto word) {
    decltype(word) x, y;
    std::memcpy(&x, a + at, sizeof x);
    std::memcpy(&y, b + at, sizeof y);
    return x == y;
  };
  if (size > 2 * sizeof(std::uint64_t)) return std::memcmp(a, b, size) == 0;
  if (size >= sizeof(std::uint64_t)) {
    return same(0, std::uint64_t{}) && same(size - sizeof(std::uint64_t), std::uint64_t{});
  }
  if (size >= 4) return same(0, std::uint32_t{}) && same(size - 4, std::uint32_t{});
  // Up to three bytes: the first, the middle and the last are all of them.
  return size == 0 || (a[0] == b[0] && a[size / 2] == b[size / 2] && a[size - 1] == b[size - 1]);
}

// The length of `data` through its last byte `c`, 0 when there is none; eight bytes at
// a time from the end. The reader finds the last whole line of its buffer so, which is
// most often within a line's length of the end.
inline std::size_t EndOfLastByte(const char* data, std::size_t size, char c) {
#ifdef VORN_LITTLE_ENDIAN
  while (size >= 8) {
    std::uint64_t word;
    std::memcpy(&word, data + size - 8, sizeof word);
    const std::uint64_t equal = BytesEqual(word, static_cast<unsigned char>(c));
    if (equal != 0) return size - 8 + HighestBit64(equal) / 8 + 1;
    size -= 8;
  }
#endif
  while (size != 0 && data[size - 1] != c) --size;
  return size;
}

}  // namespace vorn

#endif  // VORN_TEXT_FAST_BYTES_H_
