// The colour merge's rule one byte at a time into a new string, without the vector search
// for ESC and the in-place compaction: the plain form that the unit tests and the fuzz
// target hold MergeColourSequences to.
#ifndef VORN_COMPILER_COLOUR_MERGE_PLAIN_H_
#define VORN_COMPILER_COLOUR_MERGE_PLAIN_H_

#include <cstddef>
#include <string>

#include "vocab/keyword_table.h"

namespace vorn {

inline std::string PlainColourMerge(const std::string& line) {
  const std::size_t size = line.size();
  const auto at = [&line, size](std::size_t k) {
    return k < size ? static_cast<unsigned char>(line[k]) : -1;
  };
  std::string merged;
  std::size_t i = 0;
  while (i < size) {
    if (at(i) == kEsc && at(i + 1) == '[' && (at(i + 3) == 'm' || at(i + 4) == 'm')) {
      const std::size_t m = at(i + 2) == 'm' ? i + 2 : at(i + 3) == 'm' ? i + 3 : i + 4;
      merged.append(line, i, m - i);
      if (at(m + 1) == kEsc && at(m + 2) == '[' && (at(m + 4) == 'm' || at(m + 5) == 'm')) {
        merged += ';';
        i = m + 3;
      } else {
        merged += line[m];
        i = m + 1;
      }
    } else {
      merged += line[i++];
    }
  }
  return merged;
}

}  // namespace vorn

#endif  // VORN_COMPILER_COLOUR_MERGE_PLAIN_H_
