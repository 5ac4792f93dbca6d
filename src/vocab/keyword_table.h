// The keyword vocabulary: the one table that ties every keyword of the source form to
// its code in the compiled form, and the only hand-written copy of it. The compiler
// looks names up here; the parser builds its tables of codes from the rows.
#ifndef VORN_VOCAB_KEYWORD_TABLE_H_
#define VORN_VOCAB_KEYWORD_TABLE_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace vorn {

// 1 to 67: host control codes; 68 to 99: screen-control keywords (99 is INCLUDE).
using KeywordId = int;

constexpr KeywordId kFirstScreenKeyword = 68;
constexpr KeywordId kIncludeKeyword = 99;
constexpr KeywordId kLastKeyword = 99;
constexpr std::size_t kKeywordNameCapacity = 8;

constexpr unsigned char kControlF = 6;
constexpr unsigned char kControlK = 11;
constexpr unsigned char kEsc = 27;

struct KeywordEntry {
  KeywordId id;
  const char* name;
  // Control codes: the code bytes. Screen keywords: the sequence after ESC, with
  // \x01 standing for the first argument and \x02 for the second. Empty for INCLUDE.
  const char* code;
  // The select-graphic-rendition number of a colour or attribute row, else -1.
  int sgr;
};

extern const KeywordEntry ControlKeywordTable[67];
extern const KeywordEntry ScreenKeywordTable[32];

// The row of an id from 1 to 99.
const KeywordEntry& KeywordById(KeywordId id);

// The id of the keyword whose name equals `name` exactly (upper case expected);
// false when there is none. Names are unique, so no search order is needed.
bool LookupKeyword(std::string_view name, KeywordId* id);

// The code text of a keyword used without arguments; empty for INCLUDE.
std::string_view PlainKeywordCode(KeywordId id);

// The code text of a keyword other than INCLUDE: the control bytes, or the escape
// sequence with the argument texts put in character for character.
std::string KeywordCode(KeywordId id, std::string_view first_argument = {},
                        std::string_view second_argument = {});

}  // namespace vorn

#endif  // VORN_VOCAB_KEYWORD_TABLE_H_
