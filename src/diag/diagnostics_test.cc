/*
 * Tests the edit distance and near-keyword search behind the hints, then how warnings are counted,
 * passed on and formatted. The Diagnostics tests report into a WarningList, so they can look at
 * both the count and the warnings that got through. Expected strings are compared whole, so a
 * change of wording in the lines checked here has to be made in the tests too.
 */
#include "diag/diagnostics.h"

#include <string>
#include <vector>

#include "diag/keyword_hints.h"
#include "gtest/gtest.h"

namespace vorn {
namespace {

TEST(EditDistance, CountsEditsUpToTheLimit) {
  // A distance above the limit is expected as limit + 1, not as its true value: XYZW and ABCD
  // differ in all four letters, but with a limit of 2 the answer is 3.
  const struct {
    const char* a;
    const char* b;
    std::size_t limit;
    std::size_t distance;
  } kCases[] = {
      {"USRNAME", "USERNAME", 2, 1}, {"CLRSRC", "CLRSCN", 2, 2}, {"RED", "RED", 1, 0},
      {"", "UP", 3, 2},              {"HOME", "", 9, 4},          {"QUIT", "QUIET", 1, 1},
      {"ABC", "ABCDEF", 2, 3},       {"KITTEN", "SITTING", 5, 3}, {"XYZW", "ABCD", 2, 3},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    EXPECT_EQ(c.distance, EditDistance(c.a, c.b, c.limit));
    // Swapping the words must not change the distance, as an insertion one way is a deletion the
    // other.
    EXPECT_EQ(c.distance, EditDistance(c.b, c.a, c.limit));
  }
}

// Joins the names found, each with a space after it, so one string comparison checks which names
// come back and in what order. An empty string means none.
std::string Near(const char* word) {
  std::string text;
  for (const std::string& name : NearKeywordNames(word)) text += name + " ";
  return text;
}

TEST(NearKeywordNames, OneEditForShortNamesTwoForLonger) {
  // The lower-case word finds the upper-case name: case does not count as an edit.
  EXPECT_EQ("USERNAME ", Near("usrname"));
  EXPECT_EQ("CLRSCN ", Near("CLRSRC"));
  EXPECT_EQ("QUIET ", Near("QUIT"));       // QUIET has 5 letters: one edit
  EXPECT_EQ("", Near("QUIETT1"));          // two edits from a 5-letter name
  EXPECT_EQ("HOTKEYS ", Near("HOTKY"));    // two edits from a 7-letter name
  EXPECT_EQ("", Near("USERNAME"));         // a keyword is not near itself
  EXPECT_EQ("", Near("P"));                // menu keys: one or two characters
  EXPECT_EQ("", Near("UK"));
  EXPECT_EQ("UP ", Near("UPS"));
  // Dropping the B gives RED and adding a K gives REDBK, one edit each, so neither is preferred.
  EXPECT_EQ("RED REDBK ", Near("REDB"));   // all names at the smallest distance
}

TEST(WrittenInCapitals, NeedsALetterAndNoLowerCase) {
  EXPECT_TRUE(WrittenInCapitals("USRNAME"));
  EXPECT_TRUE(WrittenInCapitals("TIME2"));
  EXPECT_TRUE(WrittenInCapitals("RED X"));
  EXPECT_FALSE(WrittenInCapitals("Quit"));
  EXPECT_FALSE(WrittenInCapitals("x"));
  EXPECT_FALSE(WrittenInCapitals("1"));
  EXPECT_FALSE(WrittenInCapitals(""));
}

TEST(Diagnostics, PassesTheFirstOnAndCountsTheRest) {
  WarningList list;
  Diagnostics diagnostics(list, 2);
  EXPECT_EQ("", diagnostics.NotShownLine("vorncom"));
  diagnostics.Report("a.src", 3, WarningKind::kNearKeyword, "one");
  diagnostics.Report("(standard input)", 1, WarningKind::kByteOrderMark, "two");
  // The limit of 2 is reached but not passed, so there is still nothing to tell.
  EXPECT_EQ("", diagnostics.NotShownLine("vorncom"));
  diagnostics.Report("a.src", 9, WarningKind::kNearKeyword, "three");
  EXPECT_EQ("vorncom: 1 more warning not shown", diagnostics.NotShownLine("vorncom"));
  diagnostics.Report("a.src", 9, WarningKind::kNearKeyword, "four");
  EXPECT_EQ("vorncom: 2 more warnings not shown", diagnostics.NotShownLine("vorncom"));
  ASSERT_EQ(2u, list.warnings().size());
  EXPECT_EQ("a.src:3: warning: one", FormatWarning(list.warnings()[0]));
  EXPECT_EQ(WarningKind::kByteOrderMark, list.warnings()[1].kind);
  EXPECT_EQ("(standard input):1: warning: two", FormatWarning(list.warnings()[1]));
  // All four reports count, though the list holds only two.
  EXPECT_EQ(4u, diagnostics.reported());
}

// A kind passed always reaches the sink past the limit too, and still counts; the
// others past the limit do not, even with no limit at all left.
TEST(Diagnostics, PassesAKindAlwaysWhenAsked) {
  WarningList list;
  Diagnostics diagnostics(list, 0);
  diagnostics.PassAlways(WarningKind::kIncludeNotOpened);
  // Shows() looks at the limit alone, so it is false even though a warning of the kind passed
  // always would still get through.
  EXPECT_FALSE(diagnostics.Shows());
  diagnostics.Report("a.src", 1, WarningKind::kNearKeyword, "one");
  diagnostics.Report("a.src", 2, WarningKind::kIncludeNotOpened, "two");
  // Stands for a warning whose text was never made: it adds to the count without reaching the
  // sink, and makes the total four with the three reports.
  diagnostics.Count();
  diagnostics.Report("a.src", 4, WarningKind::kIgnoredPart, "four");
  ASSERT_EQ(1u, list.warnings().size());
  EXPECT_EQ("a.src:2: warning: two", FormatWarning(list.warnings()[0]));
  EXPECT_EQ(4u, diagnostics.reported());
}

TEST(FormatWarning, ShowsControlBytesAsText) {
  Warning warning;
  warning.file = "a\tb";
  warning.line = 12;
  warning.text = "[\x1b[0m x] is dropped \x7f";
  // ESC turns into "^[", and the "[" after it in the text stays, hence two brackets in a row. The
  // tab in the file name is 9, and 9 ^ 64 is 73, "I".
  EXPECT_EQ("a^Ib:12: warning: [^[[0m x] is dropped ^?", FormatWarning(warning));
  // The length of 5 is given because a plain literal would stop at the NUL, which must show as
  // "^@" with the "x" after it kept.
  EXPECT_EQ("vorncom: cannot create 'out^@x': y",
            IoFailureLine("vorncom", IoVerb::kCreate, std::string("out\0x", 5), "y"));
}

TEST(IoFailureLine, NamesTheFileOrTheStream) {
  EXPECT_EQ("vorncom: cannot write 'out.ans': No space left on device",
            IoFailureLine("vorncom", IoVerb::kWrite, "out.ans", "No space left on device"));
  EXPECT_EQ("vorndec: cannot create 'dir': Is a directory",
            IoFailureLine("vorndec", IoVerb::kCreate, "dir", "Is a directory"));
  // With an empty name the verb picks the stream: writing names standard output, reading standard
  // input, and neither is quoted as a file name is.
  EXPECT_EQ("vorncom: cannot write to standard output: Broken pipe",
            IoFailureLine("vorncom", IoVerb::kWrite, "", "Broken pipe"));
  EXPECT_EQ("vorncom: cannot read standard input: Input/output error",
            IoFailureLine("vorncom", IoVerb::kRead, "", "Input/output error"));
  EXPECT_EQ("vorncom: cannot close 'a b': x", IoFailureLine("vorncom", IoVerb::kClose, "a b", "x"));
}

}  // namespace
}  // namespace vorn
