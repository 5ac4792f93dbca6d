// Joins two short colour sequences that touch (ESC[1m ESC[31m) into one (ESC[1;31m).
#ifndef VORN_COMPILER_COLOUR_MERGE_H_
#define VORN_COMPILER_COLOUR_MERGE_H_

#include <cstddef>
#include <string>

namespace vorn {

// Merges `line` in place from `resume` on, and moves `resume` to where the next call
// must start once more text has been appended. Merging a growing line in stages this
// way gives the same text as one merge of the whole line, at the cost of the new part.
void MergeColourSequences(std::string& line, std::size_t& resume);
// The same on `size` bytes in place; returns their new size.
std::size_t MergeColourSequences(char* bytes, std::size_t size, std::size_t& resume);

// The same on a whole line, for callers that merge once: without the bookkeeping of
// where to resume, and with unchecked reads away from the line's end.
std::size_t MergeWholeLine(char* bytes, std::size_t size);
inline void MergeColourSequences(std::string& line) {
  line.resize(MergeWholeLine(&line[0], line.size()));
}

}  // namespace vorn

#endif  // VORN_COMPILER_COLOUR_MERGE_H_
