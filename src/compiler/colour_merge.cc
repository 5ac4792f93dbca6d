#include "compiler/colour_merge.h"

#include <cstring>

namespace vorn {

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
  constexpr int kEscape = 27;
  // The first scan position whose tests reach past the end: text appended later may
  // change their outcome, so the next call starts there.
  std::size_t next_resume = std::string::npos;
  std::size_t read = resume;
  std::size_t write = resume;
  const auto copy = [bytes, &read, &write](std::size_t count) {
    if (write != read) std::memmove(bytes + write, bytes + read, count);
    write += count;
    read += count;
  };
  for (;;) {
    if (next_resume == std::string::npos && read + 5 >= size) next_resume = write;
    if (at(read) != kEscape) {
      // No sequence can start before the next ESC: copy up to it in one go.
      const void* hit = std::memchr(bytes + read + 1, kEscape, size - read - 1);
      const std::size_t stop =
          hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - bytes) : size;
      if (next_resume == std::string::npos) {
        const std::size_t first = size > 5 && size - 5 > read ? size - 5 : read;
        if (first < stop) next_resume = write + (first - read);
      }
      copy(stop - read);
    } else if (at(read + 1) == '[' && (at(read + 3) == 'm' || at(read + 4) == 'm')) {
      const std::size_t m = at(read + 2) == 'm' ? read + 2 : at(read + 3) == 'm' ? read + 3 : read + 4;
      const std::size_t first_start = write;
      copy(m - read);
      if (at(m + 1) == kEscape && at(m + 2) == '[' && (at(m + 4) == 'm' || at(m + 5) == 'm')) {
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

void MergeColourSequences(std::string& line, std::size_t& resume) {
  line.resize(MergeColourSequences(&line[0], line.size(), resume));
}

}  // namespace vorn
