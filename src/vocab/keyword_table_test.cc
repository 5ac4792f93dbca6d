/*
 * Checks the keyword table against expected rows spelled out here, in both directions. Names go
 * through LookupKeyword and KeywordCode to their code texts, and codes go back through the
 * parser's Tables() to bracketed names. Further cases cover codes and names that must find
 * nothing. The last test compares the two lookups of the packed index, FindAnyCase and Find, over
 * altered spellings of each name. A keyword added, renamed or recoded in the table needs the same
 * change in the rows here.
 */
#include "vocab/keyword_table.h"

#include <cstdint>
#include <string>

#include "gtest/gtest.h"
#include "parse/line_parser.h"
#include "vocab/packed_keywords.h"

namespace vorn {
namespace {

// A macro rather than a constant, so that it joins the string literals next to it at compile time.
#define ESC "\x1b"

// The host's control codes, written out by hand: id, name, code bytes.
struct ControlRow {
  KeywordId id;
  const char* name;
  const char* code;
};

// The expected bytes do not come from the table under test, so a slip in one of the two shows as a
// difference.
const ControlRow kControlRows[] = {
    {1, "PAUSE", "\x01"},           {2, "ABORTOFF", "\x02"},
    {3, "ABORTON", "\x03"},         {4, "MOREON", "\x04"},
    {5, "MOREOFF", "\x05"},         {6, "BELL", "\x07"},
    {7, "CLS", "\x0c"},             {8, "WAIT", "\x17"},
    {9, "SHELL", "\x18"},

    {10, "USERNAME", "\x06" "A"},   {11, "CITYSTAT", "\x06" "B"},
    {12, "PASSWORD", "\x06" "C"},   {13, "BUSPHONE", "\x06" "D"},
    {14, "HOMPHONE", "\x06" "E"},   {15, "LASTDATE", "\x06" "F"},
    {16, "LASTTIME", "\x06" "G"},   {17, "AFLAGS", "\x06" "H"},
    {18, "BFLAGS", "\x06" "I"},     {19, "CFLAGS", "\x06" "J"},
    {20, "DFLAGS", "\x06" "K"},     {21, "CREDIT", "\x06" "L"},
    {22, "POSTS", "\x06" "M"},      {23, "MESSREAD", "\x06" "N"},
    {24, "SECLVL", "\x06" "O"},     {25, "LOGONS", "\x06" "P"},
    {26, "UPLOADS", "\x06" "Q"},    {27, "UPLDK", "\x06" "R"},
    {28, "DNLOADS", "\x06" "S"},    {29, "DNLDK", "\x06" "T"},
    {30, "ELAPTIME", "\x06" "U"},   {31, "SCNLGTH", "\x06" "V"},
    {32, "FNAME", "\x06" "W"},      {33, "ANSI", "\x06" "X"},
    {34, "MORE", "\x06" "Y"},       {35, "SCNCLR", "\x06" "Z"},
    {36, "FSED", "\x06" "0"},       {37, "QUIET", "\x06" "1"},
    {38, "HOTKEYS", "\x06" "2"},

    {39, "CALLS", "\x0b" "A"},      {40, "LASTCALL", "\x0b" "B"},
    {41, "ACTMESS", "\x0b" "C"},    {42, "LOWMESS", "\x0b" "D"},
    {43, "HIGHMESS", "\x0b" "E"},   {44, "PAGES", "\x0b" "F"},
    {45, "FULLDOW", "\x0b" "G"},    {46, "NOUSERS", "\x0b" "H"},
    {47, "TIME24", "\x0b" "I"},     {48, "DATE", "\x0b" "J"},
    {49, "CONMIN", "\x0b" "K"},     {50, "CONSEC", "\x0b" "L"},
    {51, "MINUSED", "\x0b" "M"},    {52, "SECUSED", "\x0b" "N"},
    {53, "MINREM", "\x0b" "O"},     {54, "SECREM", "\x0b" "P"},
    {55, "TIMELIM", "\x0b" "Q"},    {56, "BAUD", "\x0b" "R"},
    {57, "ABDOW", "\x0b" "S"},      {58, "DNLIMIT", "\x0b" "T"},
    {59, "TILEVENT", "\x0b" "U"},   {60, "TIMEVENT", "\x0b" "V"},
    {61, "LINENO", "\x0b" "W"},     {62, "TERMINAT", "\x0b" "X"},
    {63, "CURMNAME", "\x0b" "Y"},   {64, "CURFNAME", "\x0b" "Z"},
    {65, "CURNMSGS", "\x0b" "0"},   {66, "CURMAREA", "\x0b" "1"},
    {67, "CURFAREA", "\x0b" "2"},
};

// The screen-control keywords: id, name, the sequence written for the arguments "12"
// and "345" (where the keyword takes any), and the SGR number (-1 for none).
struct ScreenRow {
  KeywordId id;
  const char* name;
  const char* sequence;
  int sgr;
};

// The two arguments differ in text and length, so swapping them would show: GOTOXY must give
// 12;345, not 345;12.
const ScreenRow kScreenRows[] = {
    {68, "CLRSCN", ESC "[2J", -1},       {69, "SAVECSR", ESC "[s", -1},
    {70, "RESTCSR", ESC "[u", -1},       {71, "UP", ESC "[12A", -1},
    {72, "DOWN", ESC "[12B", -1},        {73, "RIGHT", ESC "[12C", -1},
    {74, "LEFT", ESC "[12D", -1},        {75, "HOME", ESC "[H", -1},
    {76, "BLINK", ESC "[5m", 5},         {77, "REVERSE", ESC "[7m", 7},
    {78, "NORMAL", ESC "[m", -1},        {79, "GOTOXY", ESC "[12;345H", -1},
    {80, "RED", ESC "[31m", 31},         {81, "YELLOW", ESC "[33m", 33},
    {82, "MAGENTA", ESC "[35m", 35},     {83, "WHITE", ESC "[37m", 37},
    {84, "BLACK", ESC "[30m", 30},       {85, "GREEN", ESC "[32m", 32},
    {86, "BLUE", ESC "[34m", 34},        {87, "CYAN", ESC "[36m", 36},
    {88, "REDBK", ESC "[41m", 41},       {89, "YELLOWBK", ESC "[43m", 43},
    {90, "MAGENTBK", ESC "[45m", 45},    {91, "WHITEBK", ESC "[47m", 47},
    {92, "BLACKBK", ESC "[40m", 40},     {93, "GREENBK", ESC "[42m", 42},
    {94, "BLUEBK", ESC "[44m", 44},      {95, "CYANBK", ESC "[46m", 46},
    {96, "CLREOL", ESC "[K", -1},        {97, "HIGH", ESC "[1m", 1},
    {98, "RESET", ESC "[0m", 0},         {99, "INCLUDE", "", -1},
};

std::string Bracketed(const char* name) { return std::string("[") + name + "]"; }
// Id 0 stands for no keyword and becomes an empty string. It must be caught here, since
// KeywordById takes ids from 1.
std::string NameOf(std::uint8_t id) { return id == 0 ? "" : Bracketed(KeywordById(id).name); }

TEST(KeywordTable, ControlRowsFromNameToCode) {
  // The loops visit only the rows listed here, so the count is what notices a row left out.
  ASSERT_EQ(67u, sizeof kControlRows / sizeof kControlRows[0]);
  for (const ControlRow& row : kControlRows) {
    SCOPED_TRACE(row.name);
    KeywordId id = 0;
    // A failed lookup leaves id at 0, which KeywordCode must not be given, so the test ends here
    // instead of going on.
    ASSERT_TRUE(LookupKeyword(row.name, &id));
    EXPECT_EQ(row.id, id);
    EXPECT_EQ(row.code, KeywordCode(id));
    EXPECT_STREQ(row.name, KeywordById(row.id).name);
  }
}

// The parser's tables, built from the keyword table, read codes back to keywords.
std::string SingleByteKeyword(unsigned char byte) { return NameOf(Tables().single_byte[byte]); }
std::string ControlFKeyword(unsigned char c) { return NameOf(Tables().after_control_f[c]); }
std::string ControlKKeyword(unsigned char c) { return NameOf(Tables().after_control_k[c]); }
// The range is checked before the conversion to an index, since -1 as a size_t would be a huge
// number.
std::string SgrKeyword(int number) {
  return number < 0 || number >= kColourValues ? ""
                                               : NameOf(Tables().colour[static_cast<std::size_t>(number)]);
}

TEST(KeywordTable, ControlRowsFromCodeToKeyword) {
  for (const ControlRow& row : kControlRows) {
    SCOPED_TRACE(row.name);
    const std::string code = row.code;
    // One-byte codes have their own table. In the two-byte codes the first byte picks the table
    // and the second is the index into it: 0x06 then A is looked up under A in the ^F table.
    if (code.size() == 1) {
      EXPECT_EQ(Bracketed(row.name), SingleByteKeyword(static_cast<unsigned char>(code[0])));
      continue;
    }
    const unsigned char character = static_cast<unsigned char>(code[1]);
    const auto lookup = code[0] == '\x06' ? ControlFKeyword : ControlKKeyword;
    EXPECT_EQ(Bracketed(row.name), lookup(character));
    // The decompiler takes a lower-case letter for the same row.
    if (character >= 'A' && character <= 'Z') {
      // Digits have no other case, so codes such as ^F 0 are checked once only.
      EXPECT_EQ(Bracketed(row.name), lookup(character - 'A' + 'a'));
    }
  }
}

TEST(KeywordTable, BytesWithoutAControlRowHaveNoKeyword) {
  // ^F and ^K only have keywords as pairs; ESC belongs to the screen keywords.
  for (const int byte : {0, 6, 8, 9, 10, 11, 13, 25, 26, 27, 31, 32, 65, 127, 255}) {
    // The list takes bytes next to the used ones, such as 8 to 11 between BELL (7) and CLS (12),
    // and 65, the letter A, which means something only after a lead byte.
    SCOPED_TRACE(byte);
    EXPECT_EQ("", SingleByteKeyword(static_cast<unsigned char>(byte)));
  }
  // These are mostly the edges of the used ranges: 3 follows the last digit in use, / and :
  // enclose the digits, @ and [ the capitals, and the backquote and { the small letters.
  for (const int character : {0, 1, 6, int{'3'}, int{'9'}, int{'/'}, int{':'}, int{'@'},
                              int{'['}, int{'`'}, int{'{'}, 200}) {
    SCOPED_TRACE(character);
    EXPECT_EQ("", ControlFKeyword(static_cast<unsigned char>(character)));
    EXPECT_EQ("", ControlKKeyword(static_cast<unsigned char>(character)));
  }
}

TEST(KeywordTable, ScreenRowsFromNameToSequence) {
  ASSERT_EQ(32u, sizeof kScreenRows / sizeof kScreenRows[0]);
  for (const ScreenRow& row : kScreenRows) {
    SCOPED_TRACE(row.name);
    KeywordId id = 0;
    ASSERT_TRUE(LookupKeyword(row.name, &id));
    EXPECT_EQ(row.id, id);
    // Both arguments are passed for every row; a sequence without placeholders ignores them, and
    // INCLUDE gives an empty text.
    EXPECT_EQ(row.sequence, KeywordCode(id, "12", "345"));
  }
}

TEST(KeywordTable, MovesWithoutArgumentAreOneStepSequences) {
  // An omitted argument leaves no digit behind, so UP (71) becomes ESC [ A, which a terminal takes
  // as one step.
  EXPECT_EQ(ESC "[A", KeywordCode(71));
  EXPECT_EQ(ESC "[D", KeywordCode(74));
  // Arguments are copied as text, never turned into numbers.
  EXPECT_EQ(ESC "[007A", KeywordCode(71, "007"));
  // The first argument goes before the semicolon and the second after it.
  EXPECT_EQ(ESC "[10;5H", KeywordCode(79, "10", "5"));
}

TEST(KeywordTable, SgrNumbersToKeyword) {
  for (const ScreenRow& row : kScreenRows) {
    // Only negative numbers are skipped: the 0 of RESET must be read back too.
    if (row.sgr < 0) continue;
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Bracketed(row.name), SgrKeyword(row.sgr));
  }
  // -1 and 65536 try the bounds check of SgrKeyword. The others lie between or beside the numbers
  // in use, such as 29 and 38 around the text colours 30 to 37.
  for (const int number : {-1, 2, 3, 4, 6, 8, 29, 38, 39, 48, 49, 90, 100, 65536}) {
    SCOPED_TRACE(number);
    EXPECT_EQ("", SgrKeyword(number));
  }
}

TEST(KeywordTable, LookupTakesExactUpperCaseNamesOnly) {
  KeywordId id = 0;
  // USERNAMEX has nine bytes and fails on length alone. INCLUDE( has eight, so it is packed and
  // probed, and must fail the comparison; CL does so as the mere beginning of CLS.
  for (const char* name : {"pause", "Pause", "", "PAUSE ", "USERNAMEX", "CLRSCN2", "GOTO",
                           "INCLUDE(", "CL"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(LookupKeyword(name, &id));
  }
  ASSERT_TRUE(LookupKeyword("INCLUDE", &id));
  EXPECT_EQ(99, id);
}

// FindAnyCase must find what Find finds of the word upper-cased, and nothing else: every
// name with each of its bytes (and one past it) replaced by every byte value, and in
// mixed letter case.
TEST(PackedNameIndex, FindsAnyCaseAsTheUpperCasedName) {
  const PackedNameIndex& names = PackedNames();
  // The slots' addresses are compared, so finding nothing in both lookups counts as agreement. A
  // failed ASSERT_EQ leaves only this lambda, not the test around it.
  const auto check = [&names](const std::string& word) {
    std::string upper = word;
    for (char& c : upper) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    ASSERT_EQ(names.Find(PackKeywordName(upper), word.size()),
              names.FindAnyCase(PackKeywordName(word), word.size()))
        << word;
  };
  for (KeywordId id = 1; id <= kLastKeyword; ++id) {
    const std::string name = KeywordById(id).name;
    // The position one past the end lengthens the word, but only while it still fits: PAUSE gets
    // positions 0 to 5, PASSWORD 0 to 7.
    for (std::size_t at = 0; at <= name.size() && at < kKeywordNameCapacity; ++at) {
      for (int byte = 0; byte < 256; ++byte) {
        std::string word = name;
        // The letter A only makes room; the next line overwrites it. With byte 0, PAUSE packs to
        // the same word as before but has size 6, so only the size can reject it.
        if (at == word.size()) word.push_back('A');
        word[at] = static_cast<char>(byte);
        check(word);
      }
    }
    std::string lower = name, mixed = name;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] >= 'A' && name[i] <= 'Z') {
        lower[i] = static_cast<char>(name[i] - 'A' + 'a');
        // Only odd positions change, so PAUSE becomes PaUsE.
        if (i % 2 == 1) mixed[i] = lower[i];
      }
    }
    check(lower);
    check(mixed);
    // The check above would also pass if both lookups found nothing, so this one demands the
    // keyword's own slot.
    ASSERT_EQ(&names.ById(id), names.FindAnyCase(PackKeywordName(lower), name.size()));
  }
}

}  // namespace
}  // namespace vorn
