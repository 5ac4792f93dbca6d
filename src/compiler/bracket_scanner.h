// Takes a source line apart: plain text is copied, and each bracket pair's token goes
// to the keyword translator, which replaces it by its code or leaves it as written.
#ifndef VORN_COMPILER_BRACKET_SCANNER_H_
#define VORN_COMPILER_BRACKET_SCANNER_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/colour_merge.h"
#include "compiler/compile_driver.h"
#include "compiler/keyword_translator.h"
#include "compiler/source_review.h"
#include "text/fast_bytes.h"

namespace vorn {

constexpr char OpenBracket = '[';
constexpr char CloseBracket = ']';

// Where the brackets of a line are. One pass marks them in bit sets, so the search for
// each pair costs a few word operations instead of a scan of the line.
class BracketMap {
 public:
  // How the brackets are marked: byte by byte (as a processor without vector
  // instructions does), 16 bytes a step, or 32 where the processor has AVX2; the tests
  // hold the three to the same map.
  enum class Marking { kBytes, kSixteen, kWidest };
  void Build(std::string_view line, Marking marking = Marking::kWidest);
  // Maps the line at `bytes` that ends at its first CR, of which there is one within
  // the `readable` bytes there, and returns its size (the position of that CR). The
  // choice of marking is inlined into the caller's loop: a call less a line saves the
  // compiler about 0.1 instructions per input byte of its benchmark.
  std::size_t BuildToCr(const char* bytes, std::size_t readable,
                        Marking marking = Marking::kWidest) {
#ifdef VORN_HAS_AVX2
    if (marking == Marking::kWidest && avx2_) return BuildToCrAvx2(bytes, readable);
#endif
    return SearchAndBuildToCr(bytes, readable, marking);
  }
  // The same for a line that ends at its first LF after a CR, or at its first LF when
  // `bare_lf_ends`, without the CR: sets *lf to where that LF is.
  std::size_t BuildToLf(const char* bytes, std::size_t readable, bool bare_lf_ends,
                        std::size_t* lf, Marking marking = Marking::kWidest) {
#ifdef VORN_HAS_AVX2
    if (marking == Marking::kWidest && avx2_) {
      return BuildToLfAvx2(bytes, readable, bare_lf_ends, lf);
    }
#endif
    return SearchAndBuildToLf(bytes, readable, bare_lf_ends, lf, marking);
  }
  // The words of the map: bit i of word w stands for byte 64 * w + i.
  std::size_t words() const { return (size_ + 63) / 64; }
  std::uint64_t OpenWord(std::size_t word) const { return opens_[word]; }
  std::uint64_t CloseWord(std::size_t word) const { return closes_[word]; }
  // The line feeds of the line (every LF, for lines as an editor counts them).
  std::size_t line_feeds() const { return line_feeds_; }
  // The first close (open) bracket at or after `from`, or kNoPos.
  std::size_t NextClose(std::size_t from) const { return Next(closes_.data(), from); }
  std::size_t NextOpen(std::size_t from) const { return Next(opens_.data(), from); }
  // The last open bracket at or after `from` and before `to`, or kNoPos.
  std::size_t LastOpen(std::size_t from, std::size_t to) const {
    if (to <= from) return kNoPos;
    const std::size_t first = from / 64;
    std::size_t word = (to - 1) / 64;
    std::uint64_t found = opens_[word] & (~std::uint64_t{0} >> (63 - (to - 1) % 64));
    for (;;) {
      if (word == first) found &= ~std::uint64_t{0} << (from % 64);
      if (found != 0) return word * 64 + static_cast<std::size_t>(HighestBit64(found));
      if (word == first) return kNoPos;
      found = opens_[--word];
    }
  }
  // Whether an open bracket stands at or after `from` and before `to`.
  bool AnyOpen(std::size_t from, std::size_t to) const {
    if (to <= from) return false;
    const std::size_t first = from / 64, last = (to - 1) / 64;
    const std::uint64_t head = ~std::uint64_t{0} << (from % 64);
    const std::uint64_t tail = ~std::uint64_t{0} >> (63 - (to - 1) % 64);
    if (first == last) return (opens_[first] & head & tail) != 0;
    if (opens_[first] & head) return true;
    for (std::size_t word = first + 1; word < last; ++word) {
      if (opens_[word] != 0) return true;
    }
    return (opens_[last] & tail) != 0;
  }

 private:
  std::size_t Next(const std::uint64_t* bits, std::size_t from) const {
    if (from >= size_) return kNoPos;
    const std::size_t words = (size_ + 63) / 64;
    std::size_t word = from / 64;
    std::uint64_t found = bits[word] & (~std::uint64_t{0} << (from % 64));
    while (found == 0) {
      if (++word == words) return kNoPos;
      found = bits[word];
    }
    return word * 64 + static_cast<std::size_t>(LowestBit64(found));
  }

#ifdef VORN_HAS_AVX2
  void BuildAvx2(const char* bytes);
  std::size_t BuildToCrAvx2(const char* bytes, std::size_t readable);
  VORN_NOINLINE std::size_t Grow();
#endif
  // BuildToCr and BuildToLf by a search for the line end, then Build.
  std::size_t SearchAndBuildToCr(const char* bytes, std::size_t readable, Marking marking);
  std::size_t SearchAndBuildToLf(const char* bytes, std::size_t readable, bool bare_lf_ends,
                                 std::size_t* lf, Marking marking);
#ifdef VORN_HAS_AVX2
  std::size_t BuildToLfAvx2(const char* bytes, std::size_t readable, bool bare_lf_ends,
                            std::size_t* lf);
#endif

  std::vector<std::uint64_t> opens_;
  std::vector<std::uint64_t> closes_;
#ifdef VORN_HAS_AVX2
  bool avx2_ = HasAvx2();
#endif
  std::size_t size_ = 0;
  std::size_t line_feeds_ = 0;
};

// The first close bracket of `remainder` and the last open bracket before it. Sets both
// positions (kNoPos for none) and answers whether they enclose a pair.
bool FindBracketPair(std::string_view remainder, std::size_t& OpenPos,
                     std::size_t& ClosePos);
// The same for the remainder of a mapped line that starts at `from`; the positions
// count from there. Inlined into the piece loop with the map's searches: as calls they
// took a sixth of the compiler's instructions.
inline bool FindBracketPair(const BracketMap& map, std::size_t from, std::size_t& OpenPos,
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
  OpenPos = relative(map.NextOpen(close + 1));
  return false;
}

// Moves the next piece of `remainder` to OutputLine: plain text, or plain text and one
// token. Removes at least one character from a non-empty remainder.
void TakeNextPiece(CompilerState& state, SourceText& remainder);

// Appends to a std::string.
class StringOut {
 public:
  explicit StringOut(std::string& text) : text_(text) {}
  void Append(const char* data, std::size_t size) { text_.append(data, size); }
  void AppendPadded(const char* data, std::size_t size, std::size_t) { Append(data, size); }
  // The text so far, for a merge made as it is written.
  char* data() { return &text_[0]; }
  std::size_t size() const { return text_.size(); }
  void Shrink(std::size_t size) { text_.resize(size); }

 private:
  std::string& text_;
};

// The piece rule of TakeNextPiece on the remainder of `line` from `pos`, whose brackets
// `map` holds; the output goes to `out`, and `pos` moves past the piece. With `merge`,
// the code text is written through it.
template <class Out>
VORN_ALWAYS_INLINE void TakePieceOf(CompilerState& state, std::string_view line, std::size_t& pos,
                 const BracketMap& map, Out& out, MergeAtWrite* merge = nullptr) {
  if (pos >= line.size()) return;
  const char* const rest = line.data() + pos;
  std::size_t OpenPos, ClosePos;
  if (FindBracketPair(map, pos, OpenPos, ClosePos)) {
    const std::string_view token(rest + OpenPos + 1, ClosePos - OpenPos - 1);
    std::string_view code;
    bool accepted = false;
    const bool in_include = state.IncludePending;
    state.review_token = false;
    char numbered[kNumberedCodeRoom];
    if (state.translate == TranslateToken) {
      // The usual translator, without copying each code text through TokenCode.
      const std::size_t token_readable =
          static_cast<std::size_t>(line.data() + line.size() - token.data());
      if (!TranslateUsualToken(state, token, token_readable, &code, &accepted, numbered)) {
        accepted = TranslateTokenView(state, token, &code, state.TokenCode, token_readable);
      }
    } else {
      accepted = state.translate(state, token, state.TokenCode);
      code = state.TokenCode;
    }
    // The line's bytes can be read up to its end, and a table code text 8 bytes on.
    const std::size_t readable = line.size() - pos;
    if (accepted) {
      out.AppendPadded(rest, OpenPos, readable);
      if (code.empty()) {
        // An empty code text may view no bytes at all.
      } else if (code.data() != state.TokenCode.data()) {
        if (merge != nullptr) {
          merge->PutCode(out, code.data(), code.size());
        } else {
          out.AppendPadded(code.data(), code.size(), kPaddedCodeSize);
        }
      } else if (merge != nullptr) {
        merge->Mark(out.size());
        out.Append(code.data(), code.size());
        out.Shrink(merge->Wrote(out.data(), out.size()));
      } else {
        out.Append(code.data(), code.size());
      }
    } else {
      out.AppendPadded(rest, ClosePos + 1, readable);
    }
    // Most pieces give the warnings nothing to look at: a plain keyword, no unpaired
    // bracket in front of it.
    if (state.diagnostics != nullptr) {
      const bool unpaired = OpenPos != 0 && map.AnyOpen(pos, pos + OpenPos);
      if (state.review_token || unpaired) {
        ReviewPiece(state, line, pos, OpenPos, ClosePos, in_include, unpaired);
      }
    }
    pos += ClosePos + 1;
  } else if (OpenPos != kNoPos && ClosePos != kNoPos && ClosePos < OpenPos) {
    // Close brackets before the first open bracket are plain text.
    if (state.diagnostics != nullptr) ReviewUnpairedBrackets(state, line, pos, pos + OpenPos);
    out.AppendPadded(rest, OpenPos, line.size() - pos);
    pos += OpenPos;
  } else {
    if (state.diagnostics != nullptr && (OpenPos != kNoPos || ClosePos != kNoPos)) {
      ReviewUnpairedBrackets(state, line, pos, line.size());
    }
    out.Append(rest, line.size() - pos);
    pos = line.size();
  }
  state.OpenPos = OpenPos;
  state.ClosePos = ClosePos;
}

// TakePieceOf's rule for the pieces of a main-file line that are plain text and one
// bracket pair whose token the inlined reading takes (TranslateUsualToken), with the
// usual translator and no include pending: the pieces go to `out` and `pos` moves past
// them. Stops at the line's end or at the first piece it leaves to TakePieceOf (no
// close bracket ahead, a close bracket before any open one, an INCLUDE or any other
// token for the full reading), with nothing of that piece taken. Against TakePieceOf
// for every piece, the state's fields stay in registers, the checks that only the rare
// pieces need are left out, and the pair is found in the close bracket's word of the
// map: this saves the compiler about 2.9 instructions per input byte of its benchmark
// (vorncom 22.7 -> 19.8). With `merge`, the code texts are written through it.
template <class Out>
VORN_ALWAYS_INLINE void TakeUsualPieces(CompilerState& state, std::string_view line,
                                        std::size_t& pos, const BracketMap& map, Out& out,
                                        MergeAtWrite* merge = nullptr) {
  const bool review = state.diagnostics != nullptr;
  const bool ansi = state.AnsiEnabled;
  const PackedNameIndex& names = PackedNames(ansi);
  const char* const bytes = line.data();
  const std::size_t size = line.size();
  const std::size_t words = map.words();
  std::size_t at = pos;
  while (at < size) {
    // The next close bracket, and the open brackets before it in its word of the map;
    // the earlier words are looked at only when that gives none.
    const std::size_t at_word = at / 64;
    std::size_t word = at_word;
    std::uint64_t closes = map.CloseWord(word) & (~std::uint64_t{0} << (at % 64));
    while (closes == 0 && ++word < words) closes = map.CloseWord(word);
    if (closes == 0) break;
    const std::uint64_t close_bit = closes & (~closes + 1);
    const std::size_t close = word * 64 + LowestBit64(closes);
    std::uint64_t opens = map.OpenWord(word) & (close_bit - 1);
    if (word == at_word) opens &= ~std::uint64_t{0} << (at % 64);
    std::size_t open;
    bool unpaired;  // an open bracket between `at` and the pair's
    if (opens != 0) {
      const unsigned open_bit = HighestBit64(opens);
      open = word * 64 + open_bit;
      unpaired = (opens & (opens - 1)) != 0 ||  // another open bracket below the last
                 (word != at_word && map.AnyOpen(at, word * 64));
    } else {
      open = map.LastOpen(at, word * 64);
      if (open == kNoPos) break;
      unpaired = open != at && map.AnyOpen(at, open);
    }
    const std::string_view token(bytes + open + 1, close - open - 1);
    std::string_view code;
    bool accepted = false, review_token = false;
    char numbered[kNumberedCodeRoom];
    if (!ReadUsualToken(token, size - open - 1, ansi, false, &code, &accepted, &review_token,
                        numbered, names)) {
      break;
    }
    const char* const rest = bytes + at;
    const std::size_t readable = size - at;
    if (accepted) {
      out.AppendPadded(rest, open - at, readable);
      if (code.empty()) {
      } else if (merge != nullptr) {
        merge->PutCode(out, code.data(), code.size());
      } else {
        out.AppendPadded(code.data(), code.size(), kPaddedCodeSize);
      }
    } else {
      out.AppendPadded(rest, close + 1 - at, readable);
    }
    if (review && (review_token || unpaired)) {
      state.review_token = review_token;
      ReviewPiece(state, line, at, open - at, close - at, false, unpaired);
    }
    at = close + 1;
  }
  pos = at;
}

}  // namespace vorn

#endif  // VORN_COMPILER_BRACKET_SCANNER_H_
