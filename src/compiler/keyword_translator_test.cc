/*
 * Checks how bracketed tokens turn into code text, in two ways. Tables with written-out results
 * pin the splitting of a token, its code with and without ANSI, and the handling of INCLUDE. Two
 * sweeps then put one large set of generated tokens through pairs of readings: PlainTranslation, a
 * slow model built on SplitKeyword, is held against TranslateTokenView, and that in turn against
 * the inlined TranslateUsualToken, so the second sweep leans on the first. Each run gets a
 * CompilerState of its own, since an INCLUDE changes the state for the tokens after it.
 */
#include "compiler/keyword_translator.h"

#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace vorn {
namespace {

// A string literal, so that it joins with the literal after it: ESC "[2J" is one string of four
// bytes.
#define ESC "\x1b"

// The length that picks the name is taken after the list is cut out. "INCLUDE A(1).TXT" becomes
// "INCLUDE A.TXT", 13 characters, so the name is its first word; "UP(5)X" becomes "UPX", short
// enough to be a name whole. " PAUSE now" has 10 characters and a space in front, which leaves an
// empty first word.
TEST(SplitKeyword, SplitsNameAndArguments) {
  const struct {
    const char* token;
    const char* name;
    const char* first;
    const char* second;
    const char* left;  // the token without its argument list
  } kCases[] = {
      {"GOTOXY(10,5)", "GOTOXY", "10", "5", "GOTOXY"},
      {"gotoxy(5, 10)", "GOTOXY", "5", "10", "gotoxy"},
      {"GOTOXY(5 ,10)", "GOTOXY", "5", "10", "GOTOXY"},
      {"up(1234)", "UP", "123", "", "up"},
      {"RED(5)", "RED", "5", "", "RED"},
      {"UP(5)X", "UPX", "5", "", "UPX"},
      {"PAUSE now please", "PAUSE", "", "", "PAUSE now please"},
      {"RED X", "RED X", "", "", "RED X"},
      {"USERNAMES", "", "", "", "USERNAMES"},
      // Non-digits in the list are dropped, each argument keeps three digits.
      {"GoToXy(1a2,3b4)", "GOTOXY", "12", "34", "GoToXy"},
      {"GOTOXY(12345,67890)", "GOTOXY", "123", "678", "GOTOXY"},
      // A list without ")" after its "(" ends with the token, as long as the token
      // holds a ")" somewhere.
      {")UP(7", ")UP", "7", "", ")UP"},
      {"GOTOXY(5,10", "", "", "", "GOTOXY(5,10"},
      {"LEFT()", "LEFT", "", "", "LEFT"},
      {"INCLUDE A(1).TXT", "INCLUDE", "1", "", "INCLUDE A.TXT"},
      // Up to 8 characters the whole token is the name, spaces included.
      {" RED", " RED", "", "", " RED"},
      {"12345678", "12345678", "", "", "12345678"},
      {" PAUSE now", "", "", "", " PAUSE now"},
      {"", "", "", "", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.token);
    std::string token = c.token;
    // Filled beforehand, so that a token without a list shows that SplitKeyword clears both
    // arguments.
    std::string first = "x", second = "y";
    // The call also cuts the list out of `token`, which the last check of the loop compares with
    // `left`.
    EXPECT_EQ(c.name, SplitKeyword(token, &first, &second));
    EXPECT_EQ(c.first, first);
    EXPECT_EQ(c.second, second);
    EXPECT_EQ(c.left, token);
  }
}

struct TranslateCase {
  const char* token;
  bool accepted;
  const char* code;
};

// Runs each case on a fresh state. The pending flag must come out as it went in, so an INCLUDE,
// which sets it, has no place in a table run with `include_pending` false.
void ExpectTranslations(const TranslateCase* cases, std::size_t count, bool ansi,
                        bool include_pending) {
  for (std::size_t i = 0; i < count; ++i) {
    const TranslateCase& c = cases[i];
    SCOPED_TRACE(c.token);
    CompilerState state;
    state.AnsiEnabled = ansi;
    state.IncludePending = include_pending;
    // Old text that must be gone afterwards, also for a rejected token, whose code is empty.
    std::string code = "junk";
    EXPECT_EQ(c.accepted, TranslateToken(state, c.token, code));
    EXPECT_EQ(std::string(c.code), code);
    EXPECT_EQ(include_pending, state.IncludePending);
  }
}

// "\x06" and "A" are separate literals because A is a hex digit and would otherwise be read as
// part of the escape. "UP(1234)" has too many digits for TranslateNumbered and goes on to
// SplitKeyword, which keeps 123; "RED(5)" is accepted with its number ignored, as its row has no
// place for one.
TEST(TranslateToken, MainLineWithAnsi) {
  const TranslateCase kCases[] = {
      {"pause", true, "\x01"},
      {"Pause", true, "\x01"},
      {"PAUSE", true, "\x01"},
      {"PAUSE now please", true, "\x01"},
      {"BELL", true, "\x07"},
      {"CLS", true, "\x0c"},
      {"USERNAME", true, "\x06" "A"},
      {"hotkeys", true, "\x06" "2"},
      {"CURFAREA", true, "\x0b" "2"},
      {"CLRSCN", true, ESC "[2J"},
      {"UP", true, ESC "[A"},
      {"GOTOXY", true, ESC "[;H"},
      {"UP(10)", true, ESC "[10A"},
      {"UP(1234)", true, ESC "[123A"},
      {"GOTOXY(10,5)", true, ESC "[10;5H"},
      {"RED(5)", true, ESC "[31m"},
      {"RESET", true, ESC "[0m"},
      {"NORMAL", true, ESC "[m"},
      {"CLREOL", true, ESC "[K"},
      {"MAGENTBK", true, ESC "[45m"},
      // Copied as written: no such name.
      {"UP(5)X", false, ""},
      {"RED X", false, ""},
      {"USERNAMES", false, ""},
      {"HELLO", false, ""},
      {"", false, ""},
      {" RED", false, ""},
  };
  ExpectTranslations(kCases, std::size(kCases), true, false);
}

// Without ANSI a screen keyword is still accepted, with empty code, so it disappears from the
// output, while "HELLO" is rejected and stays as written. Control keywords such as PAUSE keep
// their code.
TEST(TranslateToken, MainLineWithoutAnsi) {
  const TranslateCase kCases[] = {
      {"RED", true, ""},
      {"CLRSCN", true, ""},
      {"GOTOXY(1,2)", true, ""},
      {"RESET", true, ""},
      {"PAUSE", true, "\x01"},
      {"USERNAME", true, "\x06" "A"},
      {"HELLO", false, ""},
      {"", false, ""},
  };
  ExpectTranslations(kCases, std::size(kCases), false, false);
}

// A pending include changes acceptance only: "HELLO" now counts but gives no code, and PAUSE and
// RED give the same code as before.
TEST(TranslateToken, EveryTokenCountsWhileAnIncludeIsPending) {
  const TranslateCase kCases[] = {
      {"HELLO", true, ""},
      {"", true, ""},
      {"RED X", true, ""},
      {"USERNAMES", true, ""},
      {"PAUSE", true, "\x01"},
      {"RED", true, ESC "[31m"},
  };
  ExpectTranslations(kCases, std::size(kCases), true, true);
  const TranslateCase kWithoutAnsi[] = {
      {"HELLO", true, ""},
      {"RED", true, ""},
      {"PAUSE", true, "\x01"},
  };
  ExpectTranslations(kWithoutAnsi, std::size(kWithoutAnsi), false, true);
}

// The list is removed before the file name is read, hence "A.TXT" from "A(1).TXT". "INCLUDE  " has
// 9 characters, one too many for a name, so its first word is looked up and found; skipping the
// spaces then reaches the end of the token and leaves an empty file name.
TEST(TranslateToken, IncludeDirectiveNamesItsFile) {
  const struct {
    const char* token;
    const char* name;
  } kCases[] = {
      {"INCLUDE f", "f"},
      {"include   Menu.Ans   extra", "Menu.Ans"},
      {"INCLUDE A(1).TXT", "A.TXT"},
      // Without a space the name is the token itself, spelled as written.
      {"INCLUDE", "INCLUDE"},
      {"include", "include"},
      // Only spaces after the first one: the empty name, standard input.
      {"INCLUDE  ", ""},
      {"INCLUDE    ", ""},
  };
  for (bool ansi : {true, false}) {
    // With an include already pending, a further INCLUDE still replaces the name noted before.
    for (bool pending : {false, true}) {
      for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.token << " ansi " << ansi << " pending "
                                        << pending);
        CompilerState state;
        state.AnsiEnabled = ansi;
        state.IncludePending = pending;
        state.IncludeName = "old";
        std::string code = "junk";
        EXPECT_TRUE(TranslateToken(state, c.token, code));
        EXPECT_EQ("", code);
        EXPECT_TRUE(state.IncludePending);
        EXPECT_EQ(c.name, state.IncludeName);
      }
    }
  }
}

// One more space would make it a directive, as the test above shows with "INCLUDE  ".
TEST(TranslateToken, ShortIncludeWithSpaceIsNoKeyword) {
  // "INCLUDE " has 8 characters, so the whole of it, space included, is the name.
  CompilerState state;
  state.IncludeName = "old";
  std::string code;
  EXPECT_FALSE(TranslateToken(state, "INCLUDE ", code));
  EXPECT_FALSE(state.IncludePending);
  EXPECT_EQ("old", state.IncludeName);
}

// The plain form of a translation: split the token, find the name by going through the
// vocabulary's rows, and put the arguments in. The packed lookup must agree with it on
// every token, whatever bytes follow the token in memory.
struct Translation {
  bool accepted = false;
  std::string code;
  // The pending flag after the translation, not whether this token was an INCLUDE: it is also true
  // when it was set beforehand.
  bool include = false;
  std::string include_name;
  // `review_token` is not part of the comparison; the TranslateUsualToken sweep compares it
  // between the two fast readings.
  bool operator==(const Translation& other) const {
    return accepted == other.accepted && code == other.code && include == other.include &&
           include_name == other.include_name;
  }
};

// Used by the test library to show a mismatch. PrintToString escapes control bytes, so that an ESC
// in a code is readable in the message and does not act on the terminal.
std::ostream& operator<<(std::ostream& os, const Translation& t) {
  return os << "{accepted " << t.accepted << ", code " << testing::PrintToString(t.code)
            << ", include " << t.include << " " << testing::PrintToString(t.include_name)
            << "}";
}

// Takes the token by value because SplitKeyword cuts the list out of it. SplitKeyword and
// IncludeNameOf also serve the translator, so a change in them can move both sides of the
// comparison at once; their own results are held by the tables above.
Translation PlainTranslation(std::string token, bool ansi, bool include_pending) {
  Translation result;
  std::string first, second;
  const std::string name = SplitKeyword(token, &first, &second);
  const KeywordEntry* found = nullptr;
  for (const KeywordEntry& row : ControlKeywordTable) {
    if (name == row.name) found = &row;
  }
  for (const KeywordEntry& row : ScreenKeywordTable) {
    if (name == row.name) found = &row;
  }
  if (found == nullptr) {
    result.accepted = include_pending;
    result.include = include_pending;
    return result;
  }
  result.accepted = true;
  if (found->id == kIncludeKeyword) {
    result.include = true;
    result.include_name = IncludeNameOf(token);
  } else {
    result.include = include_pending;
    // The rule of YieldsCode written out: a control keyword gives its code in either mode, a
    // screen keyword only with ANSI.
    if (found->id < kFirstScreenKeyword || ansi) {
      result.code = KeywordCode(found->id, first, second);
    }
  }
  return result;
}

Translation FastTranslation(const std::string& token, const std::string& after, bool ansi,
                            bool include_pending) {
  // The token with other bytes after it, which the fast path may read but not use.
  const std::string memory = token + after;
  CompilerState state;
  state.AnsiEnabled = ansi;
  state.IncludePending = include_pending;
  std::string built;
  std::string_view code;
  Translation result;
  // The view ends with the token while `readable` covers the bytes after it too. "RED" alone has 3
  // readable bytes and is copied through a zeroed buffer; followed by "RED]xxx..." it is loaded as
  // the word "REDRED]x", of which the mask must keep 3 bytes.
  result.accepted = TranslateTokenView(state, std::string_view(memory.data(), token.size()),
                                       &code, built, memory.size());
  // Copied, because the view may point into `built`, which ends with this function.
  result.code = std::string(code);
  result.include = state.IncludePending;
  result.include_name = state.IncludeName;
  return result;
}

// Gives 120 tokens for each name: three spellings, 20 suffixes, each with and without a space in
// front. The random tokens come on top.
std::vector<std::string> TokensToTry() {
  std::vector<std::string> names;
  for (const KeywordEntry& row : ControlKeywordTable) names.push_back(row.name);
  for (const KeywordEntry& row : ScreenKeywordTable) names.push_back(row.name);
  // Near misses: a letter more, a letter less, a name of 9 letters.
  names.insert(names.end(), {"PAUS", "PAUSEX", "USERNAMES", "GOTOXYZ", "INCLUDEX", "", "A"});
  std::vector<std::string> tokens;
  for (const std::string& name : names) {
    std::string lower = name, mixed = name;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] >= 'A' && name[i] <= 'Z') {
        lower[i] = static_cast<char>(name[i] - 'A' + 'a');
        // Lower case at the odd positions: PAUSE becomes "PaUsE".
        if (i % 2 == 1) mixed[i] = lower[i];
      }
    }
    for (const std::string& spelled : {name, lower, mixed}) {
      // After a name of up to 8 bytes, "(5)", "(1,2)", "(12,345)" and "(007)" suit
      // TranslateNumbered; the other lists have too many digits, an empty or odd argument, or text
      // after them, and fall to the general rule. "\xe9" adds a byte outside ASCII.
      for (const char* suffix : {"", "(5)", "(1,2)", "(1234,56789)", "(12,345)", "(007)", "(5,)",
                                 "(,5)", "(5)x", "(5))", "(a1)", "()", "(", ")",
                                 " ", "  x", " file.src", " (3)", "(7) x", "\xe9"}) {
        tokens.push_back(spelled + suffix);
        tokens.push_back(" " + spelled + suffix);
      }
    }
  }
  // Random tokens over the bytes that matter to the rules, of every length up to 12.
  std::mt19937 random(7);
  // Parentheses and spaces stand in it twice, so they come up more often. "\xe1" is 'a' with its
  // top bit set, which upper-casing must not take for a letter. The fixed seed gives the same
  // tokens in each run, so a failure can be repeated.
  const std::string alphabet = "AEIOUPSRNLDCTGHXYZaeiousr()(),  0123456789\xe1\x7f";
  for (int i = 0; i < 8000; ++i) {
    std::string token(random() % 13, ' ');
    for (char& c : token) c = alphabet[random() % alphabet.size()];
    tokens.push_back(token);
  }
  return tokens;
}

TEST(TranslateTokenView, AgreesWithSplittingAndLookingUp) {
  const std::vector<std::string> tokens = TokensToTry();
  for (const std::string& token : tokens) {
    // Bytes that would change the result if they were read as part of the token: "UP" followed by
    // "(1)" must remain a plain UP, and an empty token followed by "RED" must remain empty.
    for (const char* after : {"", "]", "RED]xxxxxxxxxxxxxx", "(1)]......"}) {
      for (const bool ansi : {false, true}) {
        for (const bool pending : {false, true}) {
          SCOPED_TRACE(testing::PrintToString(token) + " then " +
                       testing::PrintToString(std::string(after)) + (ansi ? ", ANSI" : "") +
                       (pending ? ", include pending" : ""));
          // Stops at the first mismatch, as one mistake could otherwise fail for thousands of
          // tokens.
          ASSERT_EQ(PlainTranslation(token, ansi, pending),
                    FastTranslation(token, after, ansi, pending));
        }
      }
    }
  }
}

// The scanner tries the inlined reading of the usual tokens first; where it takes a
// token, it must give what the full reading gives (acceptance, code, whether the
// warnings look closer, an include), and leave the state alone where it does not.
TEST(TranslateUsualToken, AgreesWithTheFullReadingWhereItTakesAToken) {
  const std::vector<std::string> tokens = TokensToTry();
  std::size_t taken = 0;
  for (const std::string& token : tokens) {
    for (const char* after : {"", "]", "RED]xxxxxxxxxxxxxx", "(1)]......"}) {
      for (const bool ansi : {false, true}) {
        for (const bool pending : {false, true}) {
          SCOPED_TRACE(testing::PrintToString(token) + " then " +
                       testing::PrintToString(std::string(after)) + (ansi ? ", ANSI" : "") +
                       (pending ? ", include pending" : ""));
          const std::string memory = token + after;
          const std::string_view view(memory.data(), token.size());
          CompilerState usual;
          usual.AnsiEnabled = ansi;
          usual.IncludePending = pending;
          usual.IncludeName = "before";
          // A marker: a token that is not taken must leave the code view untouched as well as the
          // state.
          std::string_view usual_code = "unset";
          bool usual_accepted = false;
          // `usual_code` may view this buffer, so it has to last until the comparison. Its size
          // allows for the 8-byte copies: after ESC, two parts of 4 bytes and two numbers of 3
          // digits, the last copy starts at byte 15 and ends at 23 of the 24.
          char numbered[kNumberedCodeRoom];
          if (!TranslateUsualToken(usual, view, memory.size(), &usual_code, &usual_accepted,
                                   numbered)) {
            EXPECT_EQ("unset", usual_code);
            EXPECT_FALSE(usual.review_token);
            EXPECT_EQ(pending, usual.IncludePending);
            EXPECT_EQ("before", usual.IncludeName);
            continue;
          }
          ++taken;
          CompilerState full;
          full.AnsiEnabled = ansi;
          full.IncludePending = pending;
          full.IncludeName = "before";
          std::string built;
          std::string_view full_code;
          EXPECT_EQ(TranslateTokenView(full, view, &full_code, built, memory.size()),
                    usual_accepted);
          EXPECT_EQ(full_code, usual_code);
          EXPECT_EQ(full.review_token, usual.review_token);
          EXPECT_EQ(full.IncludePending, usual.IncludePending);
          EXPECT_EQ(full.IncludeName, usual.IncludeName);
        }
      }
    }
  }
  // Without this the sweep would also pass if the inlined reading took no token at all.
  EXPECT_NE(0u, taken);
  // It does take the usual tokens, with 8 bytes readable.
  struct Case {
    // The token with the bytes after it; `size` is the token's own length, and the length of the
    // whole string is passed as `readable`.
    const char* memory;
    std::size_t size;
    bool ansi;
    const char* code;
    // The expected `review_token`. It is true for "RED(5)", since RED reads no number, and for a
    // name followed by further words.
    bool review;
  };
  // "]" is taken with a single readable byte because the empty token is settled before the 8 bytes
  // are asked for. In "USERNAME please" the first 8 bytes hold no space, so the byte after them
  // ends the name.
  const Case kTaken[] = {
      {"Cyan]xxxx", 4, true, "\x1b[36m", false},  {"Cyan]xxxx", 4, false, "", false},
      {"pause]xxx", 5, false, "\x01", false},     {"x]xxxxxxx", 1, true, "", true},
      {"]", 0, true, "", true},                   {"UP(5)]xxx", 5, true, "\x1b[5A", false},
      {"gotoxy(40,2)]", 12, true, "\x1b[40;2H", false},
      {"GOTOXY(123,007)]", 15, true, "\x1b[123;007H", false},
      {"RED(5)]xx", 6, true, "\x1b[31m", true},   {"NOPE(5)]x", 7, true, "", true},
      {"USERNAME please]", 15, false, "\x06" "A", true},
      {"not a keyword]", 13, true, "", true},     {"CLS   then more]", 15, true, "\x0c", true},
  };
  for (const Case& c : kTaken) {
    SCOPED_TRACE(c.memory);
    CompilerState state;
    state.AnsiEnabled = c.ansi;
    std::string_view code;
    bool accepted = false;
    char numbered[kNumberedCodeRoom];
    ASSERT_TRUE(TranslateUsualToken(state, std::string_view(c.memory, c.size),
                                    std::strlen(c.memory), &code, &accepted, numbered));
    EXPECT_EQ(c.code, code);
    EXPECT_EQ(c.review, state.review_token);
  }
  // And leaves the rest to the full reading.
  const Case kLeft[] = {
      {"pause]", 5, true, "", false},         {"INCLUDE a]", 9, true, "", false},
      {"INCLUDE]x", 7, true, "", false},      {"UP(1234)]", 8, true, "", false},
      {"(5)]xxxxx", 3, true, "", false},      {"PAUSE(5)]", 8, true, "", false},
      {"PAUSE please(5)]", 15, true, "", false},
  };
  // Only `memory` and `size` of these rows are used. "pause]" has just 6 readable bytes, an
  // INCLUDE needs its file name noted, "UP(1234)" has a fourth digit, "(5)" has no name, PAUSE is
  // a control keyword with a number, and in "PAUSE please(5)" the "(" lies beyond the first 8
  // bytes.
  for (const Case& c : kLeft) {
    SCOPED_TRACE(c.memory);
    CompilerState state;
    std::string_view code;
    bool accepted = false;
    char numbered[kNumberedCodeRoom];
    EXPECT_FALSE(TranslateUsualToken(state, std::string_view(c.memory, c.size),
                                     std::strlen(c.memory), &code, &accepted, numbered));
  }
}

}  // namespace
}  // namespace vorn
