#include "compiler/colour_merge.h"

#include <cstdint>
#include <cstring>

#include "text/fast_bytes.h"
#include "vocab/keyword_table.h"

namespace vorn {
namespace {

// The first ESC at or after `from`, or `size`. A line's sequences are a few bytes
// apart, so a library call per search costs more than the search itself.
VORN_ALWAYS_INLINE std::size_t NextEscape(const char* bytes, std::size_t from, std::size_t size) {
#ifdef VORN_HAS_SSE2
  const __m128i escape = _mm_set1_epi8(kEsc);
  for (; from + 16 <= size; from += 16) {
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from)), escape)));
    if (mask != 0) return from + static_cast<std::size_t>(LowestBit(mask));
  }
  if (from >= size) return size;
  if (size >= 16) {
    // The last bytes in one load that ends at the line's end, without the bits of the
    // bytes before `from`: a byte loop over every line's tail cost 0.3 instructions
    // per input byte of vorncom /a.
    const std::size_t last = size - 16;
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
                              _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + last)),
                              escape))) >>
                          (from - last);
    return mask != 0 ? from + static_cast<std::size_t>(LowestBit(mask)) : size;
  }
  for (; from < size; ++from) {
    if (bytes[from] == kEsc) return from;
  }
  return size;
#else
  if (from >= size) return size;
  const void* hit = std::memchr(bytes + from, kEsc, size - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - bytes) : size;
#endif
}

// Moves `count` bytes from `from` down to `to`. Short moves load all their bytes before
// they store any, so the overlap of a compaction cannot spoil them.
VORN_ALWAYS_INLINE void MoveDown(char* bytes, std::size_t to, std::size_t from, std::size_t count) {
  if (count < 4) {
    // One to three bytes: the first, the middle and the last, without a loop.
    if (count != 0) {
      const char first = bytes[from], middle = bytes[from + count / 2];
      const char last = bytes[from + count - 1];
      bytes[to] = first;
      bytes[to + count / 2] = middle;
      bytes[to + count - 1] = last;
    }
  } else if (count < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, bytes + from, 4);
    std::memcpy(&tail, bytes + from + count - 4, 4);
    std::memcpy(bytes + to, &head, 4);
    std::memcpy(bytes + to + count - 4, &tail, 4);
  } else if (count <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, bytes + from, 8);
    std::memcpy(&tail, bytes + from + count - 8, 8);
    std::memcpy(bytes + to, &head, 8);
    std::memcpy(bytes + to + count - 8, &tail, 8);
  } else {
    std::memmove(bytes + to, bytes + from, count);
  }
}

}  // namespace

// The scan looks at fixed positions only: a first sequence is ESC "[" with an "m" two
// or three bytes further on (so one or two bytes of parameters, whatever they are);
// a second one must start right after its "m". A join replaces the first "m" and the
// second ESC "[" by ";", and the scan goes on behind the ";", so only pairs join.
//
// The line is compacted in place: `write` never passes `read`, and every test looks at
// bytes at or after `read`, which no join has touched yet.
std::size_t MergeColourSequences(char* const bytes, const std::size_t size, std::size_t& resume) {
  if (resume >= size) return size;
  const auto at = [bytes, size](std::size_t k) -> int {
    return k < size ? static_cast<unsigned char>(bytes[k]) : -1;
  };
  // The first scan position whose tests reach past the end: text appended later may
  // change their outcome, so the next call starts there.
  std::size_t next_resume = std::string::npos;
  std::size_t read = resume;
  std::size_t write = resume;
  const auto copy = [bytes, &read, &write](std::size_t count) {
    if (write != read) MoveDown(bytes, write, read, count);
    write += count;
    read += count;
  };
  for (;;) {
    if (next_resume == std::string::npos && read + 5 >= size) next_resume = write;
    if (at(read) != kEsc) {
      // No sequence can start before the next ESC: copy up to it in one go.
      const std::size_t stop = NextEscape(bytes, read + 1, size);
      if (next_resume == std::string::npos) {
        const std::size_t first = size > 5 && size - 5 > read ? size - 5 : read;
        if (first < stop) next_resume = write + (first - read);
      }
      copy(stop - read);
    } else if (at(read + 1) == '[' && (at(read + 3) == 'm' || at(read + 4) == 'm')) {
      const std::size_t m = at(read + 2) == 'm' ? read + 2 : at(read + 3) == 'm' ? read + 3 : read + 4;
      const std::size_t first_start = write;
      copy(m - read);
      if (at(m + 1) == kEsc && at(m + 2) == '[' && (at(m + 4) == 'm' || at(m + 5) == 'm')) {
        bytes[write++] = ';';
        read = m + 3;
      } else {
        // A second sequence that the line's end cuts short may still be completed by
        // text appended later: the next call must test this first sequence again.
        if (next_resume == std::string::npos && m + 5 >= size) next_resume = first_start;
        copy(1);
      }
    } else {
      copy(1);
    }
    if (read + 1 >= size) break;
  }
  if (read < size) copy(size - read);
  if (next_resume == std::string::npos) next_resume = write;
  resume = next_resume;
  return write;
}

// The rule of the function above on a whole line. The scan goes from ESC to ESC, found
// 16 bytes at a time; the pattern's bytes are read straight from the line while ten
// bytes are left, which holds for all but the last sequence or two. Against the
// function above this takes the merge from 5.4 to 3.4 instructions per input byte of
// vorncom /a on its benchmark.
std::size_t MergeWholeLine(char* const bytes, const std::size_t size) {
  const auto at = [bytes, size](std::size_t k) -> int {
    return k < size ? static_cast<unsigned char>(bytes[k]) : -1;
  };
  std::size_t read = 0;
  std::size_t write = 0;
  for (;;) {
    const std::size_t escape = NextEscape(bytes, read, size);
    if (write != read) MoveDown(bytes, write, read, escape - read);
    write += escape - read;
    read = escape;
    if (read == size) return write;
    // ESC "[", one or two bytes and "m" at the fixed places (see above).
    const unsigned char* const s = reinterpret_cast<const unsigned char*>(bytes) + read;
    std::size_t m;
    if (read + 10 <= size) {
      if (s[1] != '[' || (s[3] != 'm' && s[4] != 'm')) {
        bytes[write++] = bytes[read++];
        continue;
      }
      m = s[2] == 'm' ? 2 : s[3] == 'm' ? 3 : 4;
      const bool joins =
          s[m + 1] == kEsc && s[m + 2] == '[' && (s[m + 4] == 'm' || s[m + 5] == 'm');
      MoveDown(bytes, write, read, m);
      write += m;
      if (joins) {
        bytes[write++] = ';';
        read += m + 3;
      } else {
        bytes[write++] = 'm';
        read += m + 1;
      }
      continue;
    }
    if (at(read + 1) != '[' || (at(read + 3) != 'm' && at(read + 4) != 'm')) {
      bytes[write++] = bytes[read++];
      continue;
    }
    m = at(read + 2) == 'm' ? read + 2 : at(read + 3) == 'm' ? read + 3 : read + 4;
    const bool joins =
        at(m + 1) == kEsc && at(m + 2) == '[' && (at(m + 4) == 'm' || at(m + 5) == 'm');
    if (write != read) MoveDown(bytes, write, read, m - read);
    write += m - read;
    if (joins) {
      bytes[write++] = ';';
      read = m + 3;
    } else {
      bytes[write++] = 'm';
      read = m + 1;
    }
  }
}

CodeShape CodeShapeOf(const char* code, std::size_t size) {
  if (size == 0) return CodeShape::kNoEscape;
  if (size > 1 && std::memchr(code + 1, kEsc, size - 1) != nullptr) return CodeShape::kOther;
  if (static_cast<unsigned char>(code[0]) != kEsc) return CodeShape::kNoEscape;
  return ShapeAfterEscape(code, size);
}

namespace {

// Whether a short sequence at `at` (ESC "[" and up to two bytes) is a first sequence or
// the second of a pair: an "m" at its 4th or 5th byte, where the line has them.
bool ShortSequenceJoins(const char* bytes, std::size_t at, std::size_t size) {
  return (at + 3 < size && bytes[at + 3] == 'm') || (at + 4 < size && bytes[at + 4] == 'm');
}

}  // namespace

// The colour sequence at resume_ joins the code text at once after it when that is a
// colour (PutCode) and never when it is inert; a short sequence after it joins when and
// only when the short one would be a first sequence itself, so both wait for its bytes.
// A short sequence that does not join is passed over as inert.
void MergeAtWrite::After(const char* bytes, std::size_t at, std::size_t size, CodeShape shape) {
  switch (state_) {
    case kColour:
      if (tail_ == at) {
        if (shape == CodeShape::kInert) {
          state_ = kClean;
        } else if (shape == CodeShape::kShort) {
          state_ = kShort;
          tail_ = at;
        } else {
          state_ = kOpen;
        }
        return;
      }
      break;  // plain text came between
    case kShort:
      if (size >= tail_ + 5 && !ShortSequenceJoins(bytes, tail_, size)) break;
      state_ = kOpen;
      return;
    case kOpen:
      return;
    case kClean:
      break;
  }
  // The code text's ESC is where the merge looks next.
  switch (shape) {
    case CodeShape::kColour:
      state_ = kColour;
      resume_ = at;
      tail_ = size;
      break;
    case CodeShape::kShort:
      state_ = kShort;
      resume_ = tail_ = at;
      break;
    case CodeShape::kInert:
    case CodeShape::kNoEscape:
      state_ = kClean;
      break;
    case CodeShape::kOther:
      state_ = kOpen;
      resume_ = at;
      break;
  }
}

std::size_t MergeAtWrite::Wrote(char* const bytes, const std::size_t size) {
  const std::size_t from = mark_;
  if (from >= size || state_ == kOpen) return size;
  const void* const hit = std::memchr(bytes + from, kEsc, size - from);
  if (hit == nullptr) return size;
  const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
  const CodeShape shape = CodeShapeOf(bytes + at, size - at);
  if (shape == CodeShape::kColour && state_ == kColour && tail_ == at) {
    bytes[at - 1] = ';';
    std::memmove(bytes + at, bytes + at + 2, size - at - 2);
    state_ = kClean;
    return size - 2;
  }
  After(bytes, at, size, shape);
  return size;
}

std::size_t MergeAtWrite::FinishOpen(char* bytes, std::size_t size) {
  if (state_ == kShort && !ShortSequenceJoins(bytes, tail_, size)) return size;
  std::size_t resume = resume_;
  return MergeColourSequences(bytes, size, resume);
}

void MergeColourSequences(std::string& line, std::size_t& resume) {
  line.resize(MergeColourSequences(&line[0], line.size(), resume));
}

}  // namespace vorn
