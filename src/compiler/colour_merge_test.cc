#include "compiler/colour_merge.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "compiler/colour_merge_plain.h"
#include "gtest/gtest.h"
#include "compiler/keyword_translator.h"
#include "vocab/keyword_table.h"
#include "vocab/packed_keywords.h"

namespace vorn {
namespace {

#define ESC "\x1b"

std::string Merged(std::string line) {
  MergeColourSequences(line);
  return line;
}

TEST(MergeColourSequences, JoinsTouchingPairs) {
  const struct {
    const char* line;
    const char* merged;
  } kCases[] = {
      {ESC "[31m" ESC "[40m", ESC "[31;40m"},
      {"xx" ESC "[31m" ESC "[40m", "xx" ESC "[31;40m"},
      {ESC "[1m" ESC "[31m", ESC "[1;31m"},
      // Only pairs: the third of three stays as it was.
      {ESC "[1m" ESC "[31m" ESC "[44m", ESC "[1;31m" ESC "[44m"},
      {ESC "[1m" ESC "[31m" ESC "[44m" ESC "[5m", ESC "[1;31m" ESC "[44;5m"},
      {ESC "[5m" ESC "[7m" ESC "[1m" ESC "[0m" ESC "[37m" ESC "[44m",
       ESC "[5;7m" ESC "[1;0m" ESC "[37;44m"},
      {ESC "[0m" ESC "[1m" ESC "[33mHello" ESC "[40m" ESC "[37m",
       ESC "[0;1m" ESC "[33mHello" ESC "[40;37m"},
      // The bytes before the "m" are not examined.
      {ESC "[5Am" ESC "[31m", ESC "[5A;31m"},
      {ESC "[xym" ESC "[zm", ESC "[xy;zm"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    EXPECT_EQ(c.merged, Merged(c.line));
  }
}

TEST(MergeColourSequences, LeavesOtherLinesUnchanged) {
  const char* const kLines[] = {
      ESC "[5mText",
      ESC "[31mText" ESC "[40m",
      ESC "[31m " ESC "[40m",
      ESC "[m" ESC "[1m",
      ESC "[1m" ESC "[m",
      ESC "[H" ESC "[31m",
      ESC "[31m" ESC "[H",
      ESC "[2J" ESC "[1m",
      ESC "[10A" ESC "[1m",
      ESC "[1;31m" ESC "[44m",
      ESC "[31m" ESC "[1;44m",
      ESC "[1m" ESC "[3",
      ESC "[1m" ESC,
      ESC,
      ESC "[",
      "",
      "plain text, no escape",
  };
  for (const char* line : kLines) {
    SCOPED_TRACE(testing::PrintToString(std::string(line)));
    EXPECT_EQ(line, Merged(line));
  }
}

TEST(MergeColourSequences, SecondRunChangesNothing) {
  const std::string once = Merged(ESC "[1m" ESC "[31m" ESC "[44m" ESC "[5m" ESC "[0m");
  EXPECT_EQ(ESC "[1;31m" ESC "[44;5m" ESC "[0m", once);
  EXPECT_EQ(once, Merged(once));
}

// A line of the bytes that matter to the merge, with many short sequences in it.
std::string RandomLine(std::mt19937& random) {
  static const char kAlphabet[] = "\x1b\x1b\x1b[[[mmm;;0123456789AHJx";
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> pick(0, sizeof kAlphabet - 2);
  std::uniform_int_distribution<int> sequence(0, 3);
  static const char* const kSequences[] = {ESC "[1m", ESC "[31m", ESC "[m", ESC "[5A"};
  std::string line;
  for (int i = length(random); i > 0; --i) {
    if (sequence(random) == 0) {
      line += kSequences[sequence(random)];
    } else {
      line += kAlphabet[pick(random)];
    }
  }
  return line;
}

TEST(MergeColourSequences, MergingInStagesEqualsOneMerge) {
  std::mt19937 random(20240611);
  for (int round = 0; round < 20000; ++round) {
    const std::string line = RandomLine(random);
    // Cut the line into parts at random places, as the pieces of a line arrive.
    std::vector<std::size_t> cuts;
    std::uniform_int_distribution<std::size_t> cut(0, line.size());
    for (int i = std::uniform_int_distribution<int>(0, 5)(random); i > 0; --i) {
      cuts.push_back(cut(random));
    }
    cuts.push_back(line.size());
    std::sort(cuts.begin(), cuts.end());

    std::string resumed;
    std::size_t resume = 0, start = 0;
    for (const std::size_t end : cuts) {
      resumed += line.substr(start, end - start);
      start = end;
      MergeColourSequences(resumed, resume);
    }
    SCOPED_TRACE(testing::PrintToString(line));
    ASSERT_EQ(Merged(line), resumed);
  }
}

// Merging the grown line again from its start is not the same: an earlier join can
// shift a later first sequence into reach of what is appended. The resume point keeps
// the result of one merge of the whole line.
TEST(MergeColourSequences, StagesResumeInsteadOfStartingOver) {
  const std::string first = ESC "[" ESC "[m" ESC "[1m";
  const std::string second = ESC "[31m";
  const std::string kWhole = ESC "[" ESC "[;1m" ESC "[31m";
  EXPECT_EQ(kWhole, Merged(first + second));

  std::string resumed = first;
  std::size_t resume = 0;
  MergeColourSequences(resumed, resume);
  EXPECT_EQ(ESC "[" ESC "[;1m", resumed);
  resumed += second;
  MergeColourSequences(resumed, resume);
  EXPECT_EQ(kWhole, resumed);

  EXPECT_EQ(ESC "[" ESC "[;1;31m", Merged(Merged(first) + second));
}

TEST(MergeColourSequences, AgreesWithThePlainRule) {
  std::mt19937 random(11);
  // Whole and broken sequences, and plain runs long enough for the vector search to run.
  const char* const kPieces[] = {ESC "[1m", ESC "[31m", ESC "[m", ESC "[123m", ESC "[5Am",
                                 ESC "[1", "m", ESC, "[", ";", "1", "xxxxxxxxxxxxxxxxxxxxx"};
  for (int i = 0; i < 50000; ++i) {
    std::string line;
    for (unsigned pieces = random() % 12; pieces > 0; --pieces) {
      const char* const piece = kPieces[random() % std::size(kPieces)];
      line.append(piece, random() % 4 == 0 ? std::strlen(piece) / 2 + 1 : std::strlen(piece));
    }
    ASSERT_EQ(PlainColourMerge(line), Merged(line)) << testing::PrintToString(line);
    // The resumable form, which the lines with an include take, in one stage.
    std::string resumable = line;
    std::size_t resume = 0;
    MergeColourSequences(resumable, resume);
    ASSERT_EQ(PlainColourMerge(line), resumable) << testing::PrintToString(line);
  }
}

TEST(MergeColourSequences, FindsSequencesInEveryPlaceOfALinesTail) {
  // The last ESC of a line is searched in one load that ends with the line: a pair, a
  // single sequence or a lone ESC at every place of the last 16 bytes or more, after a
  // plain run of every length.
  const char* const kEnds[] = {ESC "[1m" ESC "[31m", ESC "[1m", ESC, ESC "[1m" ESC "[3"};
  for (const char* const end : kEnds) {
    for (std::size_t run = 0; run <= 40; ++run) {
      for (std::size_t after = 0; after <= 20; ++after) {
        const std::string line = std::string(run, 'x') + end + std::string(after, 'y');
        ASSERT_EQ(PlainColourMerge(line), Merged(line)) << testing::PrintToString(line);
      }
    }
  }
}

// Code texts of every shape: the screen keywords' own, and the odd ones a translator
// of the tests may give.
std::vector<std::string> CodeTexts() {
  std::vector<std::string> codes;
  for (KeywordId id = 1; id <= kLastKeyword; ++id) codes.emplace_back(PlainKeywordCode(id));
  const char* const kOdd[] = {
      ESC "[5A", ESC "[12A", ESC "[40;2H", ESC "[1;31m", ESC "[123m", ESC "[m", ESC "[mm",
      ESC "[1mm", ESC "[m1m", ESC, ESC "[", ESC "x", ESC "x1m", "x" ESC "[3m", ESC "[1m" ESC "[2m",
      ESC "[1mx", ESC "[s", ESC "[2J", ESC "[" ESC "m", ESC "[1" ESC "m", "\x06" "A", "",
      ESC "[1;2;3;4;5;6;7;8;9m", ESC "[1;2;3;4;5;6;7;" ESC "m", ESC "[7A", ESC "[7;12H"};
  codes.insert(codes.end(), std::begin(kOdd), std::end(kOdd));
  return codes;
}

TEST(CodeShapeOf, TellsWhatACodeTextCanDoInTheMerge) {
  const struct {
    const char* code;
    CodeShape shape;
  } kCases[] = {
      {"", CodeShape::kNoEscape},
      {"\x06" "A", CodeShape::kNoEscape},
      {ESC "[31m", CodeShape::kColour},
      {ESC "[1m", CodeShape::kColour},
      {ESC "[xym", CodeShape::kColour},
      {ESC "[mm", CodeShape::kShort},
      {ESC "[m1m", CodeShape::kOther},
      {ESC "[1mm", CodeShape::kOther},
      {ESC "[123m", CodeShape::kInert},
      {ESC "[1;31m", CodeShape::kInert},
      {ESC "[40;2H", CodeShape::kInert},
      {ESC "[12A", CodeShape::kInert},
      {ESC "x1m", CodeShape::kInert},
      {ESC "[5A", CodeShape::kShort},
      {ESC "[2J", CodeShape::kShort},
      {ESC "[m", CodeShape::kShort},
      {ESC "[K", CodeShape::kShort},
      {ESC "[", CodeShape::kShort},
      {ESC, CodeShape::kOther},
      {"x" ESC "[3m", CodeShape::kOther},
      {ESC "[1m" ESC "[2m", CodeShape::kOther},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.code)));
    EXPECT_EQ(c.shape, CodeShapeOf(c.code, std::strlen(c.code)));
  }
}

// The code texts MergeAtWrite::PutCode takes: control bytes without ESC, or ESC "[",
// digits and ";", and a final letter.
bool PutCodeTakes(const std::string& code) {
  if (code.empty()) return false;
  if (code.find('\x1b') == std::string::npos) return true;
  if (code.size() < 3 || code.compare(0, 2, ESC "[") != 0) return false;
  for (std::size_t i = 2; i + 1 < code.size(); ++i) {
    if ((code[i] < '0' || code[i] > '9') && code[i] != ';') return false;
  }
  const char last = code.back();
  return (last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z');
}

TEST(MergeAtWrite, TakesTheCodeTextsOfTheUsualPieces) {
  for (KeywordId id = 1; id <= kLastKeyword; ++id) {
    if (id == kIncludeKeyword) continue;
    const PackedKeyword& slot = PackedNames().ById(id);
    EXPECT_TRUE(PutCodeTakes(std::string(slot.code, slot.code_size))) << id;
    if (id >= kFirstScreenKeyword) {
      char numbered[kNumberedCodeRoom];
      for (const char* number : {"0", "27", "123"}) {
        const std::size_t size = PutNumberedCode(id, number, number, numbered);
        EXPECT_TRUE(PutCodeTakes(std::string(numbered, size))) << id;
      }
    }
  }
}

// A line written as the compiler's line writer writes it.
class LineOut {
 public:
  char* data() { return &line_[0]; }
  std::size_t size() const { return line_.size(); }
  void AppendPadded(const char* data, std::size_t size, std::size_t) { line_.append(data, size); }
  void Shrink(std::size_t size) { line_.resize(size); }
  std::string& line() { return line_; }

 private:
  std::string line_;
};

// Lines of plain runs without ESC and code texts, written piece by piece with the merge
// made as they are written, against the plain rule on the whole line as written.
TEST(MergeAtWrite, AgreesWithThePlainRule) {
  std::mt19937 random(29);
  const std::vector<std::string> codes = CodeTexts();
  static const char kPlain[] = "[[mm;;15Ax ";
  for (int round = 0; round < 100000; ++round) {
    LineOut out;
    std::string written;
    MergeAtWrite merge;
    merge.Start();
    // A part of the rounds stops the merge at a random piece and hands the rest of the
    // line to the staged merge, as a line with an include does.
    const int pieces = random() % 14;
    const int handed = round % 3 == 0 ? static_cast<int>(random() % (pieces + 1)) : pieces + 1;
    std::size_t resume = 0;
    for (int piece = 0; piece < pieces; ++piece) {
      std::string plain;
      // Mostly none or a byte or two, where the shapes reach into the plain text.
      const int most = round % 2 == 0 ? 7 : 3;
      for (int n = random() % 4 == 0 || round % 2 != 0 ? random() % most : 0; n > 0; --n) {
        plain += kPlain[random() % (sizeof kPlain - 1)];
      }
      // Half of them from the odd shapes at the end of the list.
      const std::size_t odd = codes.size() - kLastKeyword;
      const std::string& code = codes[random() % 2 == 0 ? random() % codes.size()
                                                        : codes.size() - 1 - random() % odd];
      written += plain + code;
      if (piece == handed) resume = merge.Resume(out.size());
      if (piece >= handed) {
        out.line() += plain + code;
        continue;
      }
      if (random() % 4 == 0 || !PutCodeTakes(code)) {
        // Another piece rule writes the plain run and the code text together.
        merge.Mark(out.size());
        out.line() += plain + code;
        out.Shrink(merge.Wrote(out.data(), out.size()));
      } else {
        out.line() += plain;
        char padded[32] = {};
        code.copy(padded, sizeof padded);
        merge.PutCode(out, padded, code.size());
      }
    }
    if (handed > pieces) {
      out.Shrink(merge.Finish(out.data(), out.size()));
    } else {
      if (handed == pieces) resume = merge.Resume(out.size());
      MergeColourSequences(out.line(), resume);
    }
    ASSERT_EQ(PlainColourMerge(written), out.line()) << testing::PrintToString(written);
  }
}

}  // namespace
}  // namespace vorn
