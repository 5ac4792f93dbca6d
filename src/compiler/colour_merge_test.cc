#include "compiler/colour_merge.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "compiler/colour_merge_plain.h"
#include "gtest/gtest.h"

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

}  // namespace
}  // namespace vorn
