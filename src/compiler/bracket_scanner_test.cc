#include "compiler/bracket_scanner.h"

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

#define ESC "\x1b"
#define RED ESC "[31m"

// One call of TakeNextPiece: what it appended to OutputLine, and what it left.
using Piece = std::pair<std::string, std::string>;

// Calls TakeNextPiece until the line is used up and records every call.
std::vector<Piece> Pieces(const std::string& line, bool ansi = true,
                          bool include_pending = false) {
  CompilerState state;
  state.AnsiEnabled = ansi;
  state.IncludePending = include_pending;
  SourceText remainder;
  remainder.text = line;
  std::vector<Piece> pieces;
  do {
    const std::size_t before = state.OutputLine.size();
    TakeNextPiece(state, remainder);
    pieces.emplace_back(state.OutputLine.substr(before), std::string(remainder.rest()));
  } while (!remainder.empty() && pieces.size() < 100);
  return pieces;
}

TEST(TakeNextPiece, TakesOnePieceAtATime) {
  const struct {
    const char* line;
    std::vector<Piece> pieces;
  } kCases[] = {
      {"a[RED]b", {{"a" RED, "b"}, {"b", ""}}},
      // The pair is the first close bracket and the last open bracket before it.
      {"a[b[RED]c", {{"a[b" RED, "c"}, {"c", ""}}},
      {"[[RED]]", {{"[" RED, "]"}, {"]", ""}}},
      // Close brackets in front of the first open bracket are plain text.
      {"x]y[RED]", {{"x]y", "[RED]"}, {RED, ""}}},
      {"a]b[c", {{"a]b", "[c"}, {"[c", ""}}},
      {"ab[cd", {{"ab[cd", ""}}},
      {"]]", {{"]]", ""}}},
      {"no brackets at all", {{"no brackets at all", ""}}},
      // Tokens that name no keyword are copied as written.
      {"[HELLO]", {{"[HELLO]", ""}}},
      {"x[]y", {{"x[]", "y"}, {"y", ""}}},
      {"[RED X]!", {{"[RED X]", "!"}, {"!", ""}}},
      {"[PAUSE][USERNAME]", {{"\x01", "[USERNAME]"}, {"\x06" "A", ""}}},
      // An empty remainder: the one call appends nothing.
      {"", {{"", ""}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.pieces, Pieces(c.line));
  }
}

TEST(TakeNextPiece, ScreenKeywordsVanishWithoutAnsi) {
  EXPECT_EQ((std::vector<Piece>{{"a", "b"}, {"b", ""}}), Pieces("a[RED]b", false));
  EXPECT_EQ((std::vector<Piece>{{"\x01", ""}}), Pieces("[PAUSE]", false));
  EXPECT_EQ((std::vector<Piece>{{"[HELLO]", ""}}), Pieces("[HELLO]", false));
}

TEST(TakeNextPiece, UnknownTokensVanishWhileAnIncludeIsPending) {
  const struct {
    const char* line;
    std::vector<Piece> pieces;
  } kCases[] = {
      {"x[HELLO]y", {{"x", "y"}, {"y", ""}}},
      {"[]", {{"", ""}}},
      {"[RED X]", {{"", ""}}},
      {"a[RED]", {{"a" RED, ""}}},
      {"[PAUSE]", {{"\x01", ""}}},
      // Unpaired brackets stay plain text.
      {"a]b[c", {{"a]b", "[c"}, {"[c", ""}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.pieces, Pieces(c.line, true, true));
  }
}

TEST(TakeNextPiece, LongLinesAreKeptWhole) {
  const std::string text(300, 'x');
  const std::vector<Piece> pieces = Pieces(text + "[GOTOXY(10,20)]" + text);
  ASSERT_EQ(2u, pieces.size());
  EXPECT_EQ(text + ESC "[10;20H", pieces[0].first);
  EXPECT_EQ(text, pieces[1].first);
}

TEST(TakeNextPiece, StopsAfterAnIncludeDirective) {
  CompilerState state;
  SourceText remainder;
  remainder.text = "A[INCLUDE f]B[INCLUDE g]";
  TakeNextPiece(state, remainder);
  EXPECT_EQ("A", state.OutputLine);
  EXPECT_EQ("B[INCLUDE g]", remainder.rest());
  EXPECT_TRUE(state.IncludePending);
  EXPECT_EQ("f", state.IncludeName);
}

TEST(FindBracketPair, SetsBothPositions) {
  const struct {
    const char* remainder;
    bool pair;
    std::size_t open, close;
  } kCases[] = {
      {"a[RED]b", true, 1, 5},
      {"a[b[RED]c", true, 3, 7},
      {"[[[x]", true, 2, 4},
      {"x]y[RED]", false, 3, 1},
      {"a]b[c", false, 3, 1},
      {"ab[cd", false, 2, kNoPos},
      {"]]", false, kNoPos, 0},
      {"plain", false, kNoPos, kNoPos},
      {"[]", true, 0, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.remainder);
    std::size_t open = 42, close = 42;
    EXPECT_EQ(c.pair, FindBracketPair(c.remainder, open, close));
    EXPECT_EQ(c.open, open);
    EXPECT_EQ(c.close, close);
  }
}

// AnyOpen against a plain scan, on a line whose brackets sit at the edges of the map's
// 64-bit words.
// Every marking, each test holding it to the byte loop (the widest is the 16-byte one
// where the processor lacks AVX2).
constexpr BracketMap::Marking kMarkings[] = {
    BracketMap::Marking::kBytes, BracketMap::Marking::kSixteen, BracketMap::Marking::kWidest};

// Whether `map` holds the words and line feeds of `expected`.
testing::AssertionResult SameMap(const BracketMap& expected, const BracketMap& map) {
  if (expected.words() != map.words()) {
    return testing::AssertionFailure() << map.words() << " words, expected " << expected.words();
  }
  for (std::size_t word = 0; word < map.words(); ++word) {
    if (expected.OpenWord(word) != map.OpenWord(word) ||
        expected.CloseWord(word) != map.CloseWord(word)) {
      return testing::AssertionFailure() << "word " << word << " differs";
    }
  }
  if (expected.line_feeds() != map.line_feeds()) {
    return testing::AssertionFailure()
           << map.line_feeds() << " line feeds, expected " << expected.line_feeds();
  }
  return testing::AssertionSuccess();
}

TEST(BracketMap, AnyOpenAgreesWithAScan) {
  std::string line(300, 'x');
  for (const std::size_t at : {0, 1, 63, 64, 65, 127, 128, 200, 299}) line[at] = '[';
  line[100] = ']';
  BracketMap map;
  map.Build(line);
  for (std::size_t from = 0; from <= line.size(); ++from) {
    for (std::size_t to = from; to <= line.size(); ++to) {
      const bool scan = line.substr(from, to - from).find('[') != std::string::npos;
      ASSERT_EQ(scan, map.AnyOpen(from, to)) << from << " " << to;
    }
  }
}

// The bracket map's vector and word scans against a byte loop, on lines whose brackets
// stand at every place around the 16-byte and 64-bit ends, from every start.
// The ways of building the map (32 bytes at a time where the processor has AVX2, 16 at
// a time, and byte by byte) against searches of the line itself, at every length up to
// five words of the map.
TEST(BracketMap, AgreesWithAByteLoop) {
  std::mt19937 random(5);
  for (int i = 0; i < 1200; ++i) {
    std::string line(random() % 330, 'x');
    for (char& c : line) {
      const unsigned pick = random() % 9;
      c = pick == 0 ? '[' : pick == 1 ? ']' : pick == 2 ? static_cast<char>(random())
          : pick == 3 ? kLf : 'x';
    }
    // The bytes after the line are brackets: the map must not take them in.
    const std::string memory = line + "[][][][][][][][][][][][][][][][]\n\n";
    for (const BracketMap::Marking marking : kMarkings) {
      SCOPED_TRACE("marking " + std::to_string(static_cast<int>(marking)));
      BracketMap map;
      // A map built before for a longer line first, as the compiler reuses its map.
      map.Build(std::string(400, '['), marking);
      map.Build(std::string_view(memory.data(), line.size()), marking);
      const auto next = [&line](char bracket, std::size_t from) {
        const std::size_t at = from < line.size() ? line.find(bracket, from) : std::string::npos;
        return at == std::string::npos ? kNoPos : at;
      };
      ASSERT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), kLf)),
                map.line_feeds()) << line;
      for (std::size_t from = 0; from <= line.size() + 1; ++from) {
        ASSERT_EQ(next('[', from), map.NextOpen(from)) << line << " from " << from;
        ASSERT_EQ(next(']', from), map.NextClose(from)) << line << " from " << from;
        std::size_t last = kNoPos;  // the last open bracket from `from` to before `to`
        for (std::size_t to = from; to <= line.size(); ++to) {
          if (to > from && line[to - 1] == '[') last = to - 1;
          ASSERT_EQ(last, map.LastOpen(from, to)) << line << " from " << from << " to " << to;
          ASSERT_EQ(last != kNoPos, map.AnyOpen(from, to)) << line << " from " << from;
        }
      }
    }
  }
}

// BuildToCr finds the line's end as it maps the line, reading on past the CR: the same
// size, words (nothing of the bytes after the CR in them) and line feeds as Build of
// the line found by a search, for CRs at every place and any bytes readable after it.
TEST(BracketMap, BuildToCrAgreesWithASearchAndBuild) {
  std::mt19937 random(11);
  for (int i = 0; i < 3000; ++i) {
    std::string memory(1 + random() % 400, 'x');
    for (char& c : memory) {
      const unsigned pick = random() % 12;
      c = pick == 0 ? '[' : pick == 1 ? ']' : pick == 2 ? static_cast<char>(random())
          : pick == 3 ? kLf : pick == 4 && random() % 8 == 0 ? kCr : 'x';
    }
    const std::size_t cr = random() % memory.size();
    memory[cr] = kCr;
    const std::size_t size = memory.find(kCr);
    const std::size_t readable = size + 1 + random() % (memory.size() - size);
    SCOPED_TRACE(testing::PrintToString(memory) + " readable " + std::to_string(readable));
    BracketMap expected;
    expected.Build(std::string_view(memory.data(), size), BracketMap::Marking::kBytes);
    for (const BracketMap::Marking marking : kMarkings) {
      SCOPED_TRACE("marking " + std::to_string(static_cast<int>(marking)));
      BracketMap map;
      // A map built before for a longer line first, as the compiler reuses its map.
      map.Build(std::string(300, '['), marking);
      ASSERT_EQ(size, map.BuildToCr(memory.data(), readable, marking));
      ASSERT_TRUE(SameMap(expected, map));
    }
  }
}

// BuildToLf the same way, for the line ends of CR LF (a bare CR or LF is a byte of the
// line) and of CR LF or LF: CRs and LFs at every place, a CR LF across a word's end.
TEST(BracketMap, BuildToLfAgreesWithASearchAndBuild) {
  std::mt19937 random(13);
  for (int i = 0; i < 4000; ++i) {
    std::string memory(2 + random() % 400, 'x');
    const unsigned ends = 4 + random() % 40;  // how rare CRs and LFs are
    for (char& c : memory) {
      const unsigned pick = random() % ends;
      c = pick == 0 ? '[' : pick == 1 ? ']' : pick == 2 ? kCr : pick == 3 ? kLf : 'x';
    }
    const std::size_t at = 1 + random() % (memory.size() - 1);
    memory[at - 1] = kCr;
    memory[at] = kLf;
    for (const bool bare_lf_ends : {false, true}) {
      std::size_t lf = 0;
      while (!(memory[lf] == kLf && (bare_lf_ends || (lf > 0 && memory[lf - 1] == kCr)))) ++lf;
      const std::size_t size = lf > 0 && memory[lf - 1] == kCr ? lf - 1 : lf;
      const std::size_t readable = lf + 1 + random() % (memory.size() - lf);
      SCOPED_TRACE(testing::PrintToString(memory) + " readable " + std::to_string(readable) +
                   (bare_lf_ends ? " bare LFs end lines" : ""));
      BracketMap expected;
      expected.Build(std::string_view(memory.data(), size), BracketMap::Marking::kBytes);
      for (const BracketMap::Marking marking : kMarkings) {
        SCOPED_TRACE("marking " + std::to_string(static_cast<int>(marking)));
        BracketMap map;
        map.Build(std::string(300, '['), marking);
        std::size_t found = 0;
        ASSERT_EQ(size, map.BuildToLf(memory.data(), readable, bare_lf_ends, &found, marking));
        ASSERT_EQ(lf, found);
        ASSERT_TRUE(SameMap(expected, map));
      }
    }
  }
}

}  // namespace
}  // namespace vorn
