// Joins two short colour sequences that touch (ESC[1m ESC[31m) into one (ESC[1;31m).
#ifndef VORN_COMPILER_COLOUR_MERGE_H_
#define VORN_COMPILER_COLOUR_MERGE_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "text/fast_bytes.h"
#include "vocab/keyword_table.h"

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

// What a code text can do in the merge of its line, by its own bytes.
enum class CodeShape : std::uint8_t {
  kNoEscape,  // no ESC: the merge passes over it
  // ESC "[", one or two bytes other than "m", and "m": joins a colour sequence that it
  // follows at once, and may join what follows it
  kColour,
  // ESC first and only there, without "[" after it or without "m" at its 4th and 5th
  // byte: neither joins nor is joined
  kInert,
  // ESC "[" and at most two more bytes, not a colour: whether it joins or is joined
  // depends on the one or two bytes after it
  kShort,
  kOther,  // anything else with an ESC
};

// The shape of a code text whose only ESC is its first byte.
VORN_ALWAYS_INLINE CodeShape ShapeAfterEscape(const char* code, std::size_t size) {
  if (size < 2) return CodeShape::kOther;
  if (code[1] != '[') return CodeShape::kInert;
  if (size == 4 && code[2] != 'm' && code[3] == 'm') return CodeShape::kColour;
  if (size == 5 && code[2] != 'm' && code[3] != 'm' && code[4] == 'm') return CodeShape::kColour;
  if (size < 5) return CodeShape::kShort;
  return code[3] != 'm' && code[4] != 'm' ? CodeShape::kInert : CodeShape::kOther;
}

// The shape of any code text.
CodeShape CodeShapeOf(const char* code, std::size_t size);

// The merge of a main-file line made while its pieces are written, for a line whose
// source holds no ESC, so that every ESC of the output is the start of a code text: a
// colour sequence written right after another is joined to it as it is written, and
// the rare shapes are left to MergeColourSequences from the point where they start.
// Against a pass over the line after it is written (MergeWholeLine), this saves the
// search from ESC to ESC and the compaction behind each join: vorncom /a 21.5 -> 20.7
// instructions per input byte of its benchmark.
//
// Positions count from the line's start. `Out` is the line's writer: data(), size(),
// AppendPadded, Shrink.
class MergeAtWrite {
 public:
  void Start() { state_ = kClean; }

  // Writes a code text, of which 8 bytes may be read, to the end of `out`: the control
  // bytes without ESC, or ESC "[", digits and ";", and a final letter, as the keyword
  // table's code texts and the numbered ones are. For these the shape follows from the
  // size and the final letter: a colour is 4 or 5 bytes long and ends with "m", a
  // sequence of 5 bytes or more that is not a colour has no "m" at its 4th and 5th byte.
  template <class Out>
  VORN_ALWAYS_INLINE void PutCode(Out& out, const char* code, std::size_t size) {
    if (static_cast<unsigned char>(code[0]) != kEsc) {
      out.AppendPadded(code, size, 8);
      return;
    }
    const std::size_t at = out.size();
    const bool colour = (size == 4 || size == 5) && code[size - 1] == 'm';
    if (colour && state_ == kColour && tail_ == at) {
      // The colour sequence before it ends the output: its "m" and this one's ESC "["
      // become one ";".
      char rest[8] = {};
      std::memcpy(rest, code + 2, 6);
      out.data()[at - 1] = ';';
      out.AppendPadded(rest, size - 2, sizeof rest);
      state_ = kClean;
      return;
    }
    out.AppendPadded(code, size, 8);
    if (state_ == kShort) {
      // The short sequence before it is passed over unless an "m" is at its 4th or 5th
      // byte.
      const char* const bytes = out.data();
      if (out.size() < tail_ + 5 || bytes[tail_ + 3] == 'm' || bytes[tail_ + 4] == 'm') {
        state_ = kOpen;
        return;
      }
      state_ = kClean;
    } else if (state_ == kOpen) {
      return;
    }
    if (colour) {
      state_ = kColour;
      resume_ = at;
      tail_ = at + size;
    } else if (size >= 5) {
      state_ = kClean;
    } else {
      // A short sequence right after a colour sequence keeps that one open too.
      if (state_ != kColour || tail_ != at) resume_ = at;
      state_ = kShort;
      tail_ = at;
    }
  }

  // Bytes from the size given to Mark to `size` were written by another piece rule:
  // plain text of the source, and maybe a code text at their end. Returns the line's
  // new size.
  void Mark(std::size_t size) { mark_ = size; }
  std::size_t Wrote(char* bytes, std::size_t size);

  // Where a staged merge of the line must go on from (MergeColourSequences' `resume`),
  // for a line of `size` bytes so far.
  std::size_t Resume(std::size_t size) const { return state_ == kClean ? size : resume_; }

  // Finishes the merge of a line of `size` bytes at `bytes`; returns its new size.
  std::size_t Finish(char* bytes, std::size_t size) {
    return state_ == kClean || state_ == kColour ? size : FinishOpen(bytes, size);
  }

 private:
  enum State : std::uint8_t {
    kClean,   // the line is merged up to its end
    kColour,  // a colour sequence from resume_ to tail_ may join what follows
    kShort,   // a short sequence at tail_ waits for the bytes after it; merged up to resume_
    kOpen,    // merged up to resume_, the rest is left to MergeColourSequences
  };

  // A code text of `shape` was written from `at` to `size`; no ESC since the last call.
  void After(const char* bytes, std::size_t at, std::size_t size, CodeShape shape);
  std::size_t FinishOpen(char* bytes, std::size_t size);

  State state_ = kClean;
  std::size_t resume_ = 0;
  std::size_t tail_ = 0;
  std::size_t mark_ = 0;
};

}  // namespace vorn

#endif  // VORN_COMPILER_COLOUR_MERGE_H_
