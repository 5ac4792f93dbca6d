#include "compiler/source_review.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "compiler/bracket_scanner.h"
#include "compiler/keyword_translator.h"
#include "text/fast_bytes.h"
#include "text/line_file.h"
#include "diag/keyword_hints.h"
#include "vocab/keyword_table.h"
#include "vocab/packed_keywords.h"

namespace vorn {
namespace {

// The same ids as in the translator. The range from the first to the second must hold just the
// keywords that read one number.
constexpr KeywordId kUpKeyword = 71;
constexpr KeywordId kLeftKeyword = 74;
constexpr KeywordId kGotoXyKeyword = 79;

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Plain comparisons, so bytes from 128 on are no word characters, whether char is signed or not
// and whatever the locale.
bool IsWordChar(char c) {
  return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// What may stand in a list whose end has to be guessed: the first other character ends it.
bool IsListChar(char c) { return IsDigit(c) || c == ',' || c == ' '; }

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Text of spaces alone ends here, since substr would throw on a start of npos.
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string Bracketed(std::string_view text) { return "[" + std::string(text) + "]"; }

std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

int NumbersOf(KeywordId id);

// The keyword of a name of at most 8 characters, in any letter case.
bool FindName(std::string_view name, KeywordId* id) {
  // Must come before the copy, which would otherwise run past the 8 bytes of `upper`.
  if (name.size() > kKeywordNameCapacity) return false;
  char upper[kKeywordNameCapacity];
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  // The packed table is searched with capitals, so the letters are changed before packing; the
  // translator packs first and changes the whole word, and both reach the same slot.
  const PackedKeyword* slot =
      FindPackedKeyword(PackKeywordName(std::string_view(upper, name.size())), name.size());
  if (slot == nullptr) return false;
  *id = slot->id;
  return true;
}

// A warning whose text is made only when it is shown: past the limit it is counted.
template <class MakeText>
void Note(CompilerState& state, WarningKind kind, MakeText make_text) {
  // make_text is called before Note returns or not at all, so callers can pass lambdas that
  // capture their locals by reference.
  if (state.diagnostics->Shows()) {
    Warn(state, kind, make_text());
  } else {
    state.diagnostics->Count();
  }
}


// How many numbers a keyword reads from its argument list.
int NumbersOf(KeywordId id) {
  if (id >= kUpKeyword && id <= kLeftKeyword) return 1;
  return id == kGotoXyKeyword ? 2 : 0;
}

// The argument list as the translator reads it (from the first "(" on, when the token
// holds a ")" as well), with what it drops on the way.
struct ListReading {
  bool present = false;
  // The digits kept, at most three for each number, equal to what SplitKeyword returns for the
  // same token.
  std::string first, second;
  bool second_given = false;  // a "," after the first number
  bool third_given = false;   // a "," within the second number
  bool cut = false;           // a number of more than three digits
  std::string signs;          // "+" and "-" dropped, each once
  std::string others;         // other characters dropped, each once
};

// Follows SplitKeyword step by step, but records what that function drops silently. "UP(-1234)"
// gives first "123", cut set and "-" in signs.
ListReading ReadList(std::string_view token) {
  ListReading list;
  const std::size_t open = token.find(OpenParen);
  if (open == std::string_view::npos || token.find(CloseParen) == std::string_view::npos) {
    return list;
  }
  // Set for an empty list too, so "RED()" is still told that RED takes no numbers.
  list.present = true;
  const auto take = [&list](char c, std::string& number) {
    if (IsDigit(c)) {
      if (number.size() < kArgumentCapacity) {
        number.push_back(c);
      } else {
        list.cut = true;
      }
    } else if (c != ' ') {
      std::string& dropped = c == '-' || c == '+' ? list.signs : list.others;
      if (dropped.find(c) == std::string::npos) dropped.push_back(c);
    }
  };
  const std::size_t size = token.size();
  std::size_t pos = open + 1;
  while (pos < size && token[pos] != CloseParen && token[pos] != ',') take(token[pos++], list.first);
  if (pos < size && token[pos] == CloseParen) ++pos;
  // A comma right after the ")" also starts a second number, as in the translator: "GOTOXY(5),10)"
  // is read as 5 and 10.
  if (pos < size && token[pos] == ',') {
    list.second_given = true;
    for (++pos; pos < size && token[pos] != CloseParen; ++pos) {
      if (token[pos] == ',') {
        // Further commas do not start a new number: "GOTOXY(1,2,3)" gives 1 and 23.
        list.third_given = true;
      } else {
        take(token[pos], list.second);
      }
    }
  }
  return list;
}

// "[UP(5)]", "[GOTOXY(1,2)]", "[RED]": a keyword as the translator reads it.
std::string Reading(KeywordId id, const ListReading& list) {
  // Shows just the numbers the keyword uses, already cut to three digits: "UP(1234,5)" is shown as
  // "[UP(123)]". When GOTOXY has only its second number, the first place stays empty, as in
  // "[GOTOXY(,5)]".
  std::string text = KeywordById(id).name;
  const int numbers = NumbersOf(id);
  if (numbers == 1 && !list.first.empty()) text += "(" + list.first + ")";
  if (numbers == 2 && !list.second.empty()) {
    text += "(" + list.first + "," + list.second + ")";
  } else if (numbers == 2 && !list.first.empty()) {
    text += "(" + list.first + ")";
  }
  return Bracketed(text);
}

std::string CharacterList(std::string_view characters) {
  std::string text;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    // Puts " and " before the last one and commas between the others: 'a', 'b' and 'c'.
    if (i > 0) text += i + 1 == characters.size() ? " and " : ", ";
    text += Quoted(characters.substr(i, 1));
  }
  return text;
}

// Why the reading of a found keyword differs from what was written; empty when it
// does not.
bool IgnoredParts(KeywordId id, std::string_view split_token, const ListReading& list,
                  std::vector<std::string>* reasons) {
  // Called twice for one token: first with null `reasons`, only to learn whether there is anything
  // to say, then with a list when the warning is really shown. Both calls must go through the same
  // conditions, which is why the texts are lambdas given to `add`.
  bool any = false;
  // The texts are made only when asked for: past the warning limit they are not.
  const auto add = [&any, reasons](auto make_text) {
    any = true;
    if (reasons != nullptr) reasons->push_back(make_text());
  };
  const std::string_view name = KeywordById(id).name;
  const int numbers = NumbersOf(id);
  // For a keyword without numbers this one reason covers the whole list; its signs, long numbers
  // and other characters are not listed as well.
  if (list.present && numbers == 0) {
    add([name] { return std::string(name) + " takes no numbers"; });
  } else if (list.present) {
    if (numbers == 1 && list.second_given) {
      add([name] { return std::string(name) + " takes one number; the second is ignored"; });
    }
    if (numbers == 2 && list.third_given) {
      add([name] {
        return std::string(name) + " takes two numbers; a third is joined to the second";
      });
    }
    if (list.cut) add([] { return std::string("a number has at most 3 digits"); });
    if (!list.signs.empty()) {
      add([&list] {
        const bool one = list.signs.size() == 1;
        return (one ? "the sign " : "the signs ") + CharacterList(list.signs) +
               (one ? " is ignored" : " are ignored");
      });
    }
    if (!list.others.empty()) {
      add([&list] {
        return CharacterList(list.others) +
               (list.others.size() == 1 ? " is ignored" : " are ignored");
      });
    }
  }
  // A token longer than a name is read by its first word.
  if (split_token.size() > kKeywordNameCapacity) {
    const std::size_t space = split_token.find(' ');
    // Spaces alone after the word are not reported, since no word was lost.
    if (space != std::string_view::npos &&
        !Trimmed(split_token.substr(space)).empty()) {
      add([split_token, space] {
        return "the words after " + Quoted(split_token.substr(0, space)) + " are ignored";
      });
    }
  }
  return any;
}

// What an INCLUDE directive loses on its way to a file name.
void ReviewInclude(CompilerState& state, std::string_view token, std::string_view split_token,
                   const ListReading& list) {
  std::vector<std::string> reasons;
  if (list.present) reasons.push_back("the part in parentheses is removed from the file name");
  // Works on the token without its list, as the translator does, so the name shown is the one that
  // will be opened: "INCLUDE A(1).TXT" gives A.TXT.
  const std::string file = IncludeNameOf(split_token);
  if (split_token.size() > kKeywordNameCapacity && !file.empty()) {
    const std::size_t end = split_token.find(file) + file.size();
    if (!Trimmed(split_token.substr(end)).empty()) {
      reasons.push_back("the words after the file name are ignored");
    }
  }
  if (reasons.empty()) return;
  Warn(state, WarningKind::kIgnoredPart,
       IgnoredPartText(Bracketed(token), Bracketed("INCLUDE " + file), reasons));
}

// What a token that names no keyword was probably meant to be. Only a word written in
// capitals or one with an argument list counts: "[Quit]" and "[x]" are ordinary text.
struct Hint {
  // Stays at this kind unless HintFor finds a keyword spoiled by its argument list.
  WarningKind kind = WarningKind::kNearKeyword;
  const char* why = "";
  // The keyword meant, as written, or several from the memo of near keywords; then
  // the rest of the token as it should read.
  std::string_view name;
  // Points into the memo of NearNames, whose next call may clear it, so a hint has to be used
  // before another token is reviewed. HintFor sets either this or `name`; the views here point
  // into the token or into constant text.
  const std::vector<std::string>* names = nullptr;
  std::string_view after, list;
  bool close_list = false;  // the list lacks its ")"
};

// "[USERNAME]", "[GOTOXY(5,10)]": the forms a hint suggests.
std::vector<std::string> Meant(const Hint& hint) {
  // The tail is the same for every suggestion. A hint left at its defaults gives no suggestion at
  // all, which ReviewToken relies on inside include files.
  const std::string tail =
      std::string(hint.after) + std::string(hint.list) + (hint.close_list ? ")" : "");
  std::vector<std::string> meant;
  if (hint.names != nullptr) {
    for (const std::string& name : *hint.names) meant.push_back(Bracketed(name + tail));
  } else if (!hint.name.empty()) {
    meant.push_back(Bracketed(Upper(hint.name) + tail));
  }
  return meant;
}

// NearKeywordNames, remembered for the conversion.
const std::vector<std::string>& NearNames(CompilerState& state, std::string_view word) {
  constexpr std::size_t kRemembered = 4096;
  // No word longer than a name and two more letters is near one.
  static const std::vector<std::string> kNone;
  if (word.size() > kKeywordNameCapacity + 2) return kNone;
  // Keyed by the word as written, so two spellings are two entries. Words with no near keyword are
  // remembered as well, with an empty list.
  auto& memo = state.near_keywords;
  const auto found = memo.find(std::string(word));
  if (found != memo.end()) return found->second;
  // Clears before adding, so the returned reference is to a live entry, while references from
  // earlier calls end here.
  if (memo.size() >= kRemembered) memo.clear();
  return memo.emplace(std::string(word), NearKeywordNames(word)).first->second;
}

// Runs only after the translator's lookup has failed, and tries the closest explanation first: the
// text before "(" is a keyword, then its first word is one, then it is merely near one. The order
// matters, because a correct keyword in a bad setting deserves that reason and not a list of
// similar names.
bool HintFor(CompilerState& state, std::string_view token, Hint* hint) {
  const std::size_t open = token.find(OpenParen);
  const bool has_list = open != std::string_view::npos;
  const bool closed = token.find(CloseParen) != std::string_view::npos;
  const std::string_view base = Trimmed(token.substr(0, open));
  if (base.empty()) return false;
  // The word that counts is the one compared with the keywords.
  const auto counts = [has_list](std::string_view word) {
    return has_list || WrittenInCapitals(word);
  };
  const std::string_view list_text = has_list ? token.substr(open) : std::string_view();
  const std::size_t space = base.find(' ');
  const std::string_view first_word = base.substr(0, space);
  if (IsKeywordName(base)) {
    if (!counts(base)) return false;
    hint->name = base;
    // With no ")" in the token the translator sees no list at all, so "GOTOXY(5,10" is one long
    // unknown name. The suggestion adds the ")".
    if (has_list && !closed) {
      hint->kind = WarningKind::kMalformedKeyword;
      hint->why = "its argument list has no ')'";
      hint->list = list_text;
      hint->close_list = true;
    } else if (has_list) {
      const std::size_t close = token.find(CloseParen, open);
      if (close == std::string_view::npos) return false;
      hint->kind = WarningKind::kMalformedKeyword;
      hint->why = "text after the argument list becomes part of the name";
      // Keeps the list only up to its ")": for "UP(5)X" this is 3 characters from position 2,
      // "(5)", and the suggestion is "[UP(5)]".
      hint->list = token.substr(open, close - open + 1);
    } else {
      hint->why = "a keyword has no spaces around it";
    }
    return true;
  }
  const std::string_view rest = token.substr(0, open);
  if (space != std::string_view::npos && IsKeywordName(first_word)) {
    if (!counts(first_word)) return false;
    // "RED X" has 5 characters and is taken whole as a name. " PAUSE now" has 10, but its first
    // space is at the very start, so the word before it is empty.
    hint->why = rest.size() <= kKeywordNameCapacity
                    ? "in a bracket of up to 8 characters, a keyword stands alone"
                    : "a keyword has no space in front of it";
    // Nothing else is set, so the suggestion is the keyword alone: "[RED]" for "[RED X]".
    hint->name = first_word;
    return true;
  }
  // The word the translator took for the name: the first of a longer token.
  const bool by_first_word = space != std::string_view::npos &&
                             rest.size() > kKeywordNameCapacity;
  const std::string_view word = by_first_word ? first_word : base;
  if (!counts(word)) return false;
  const std::vector<std::string>& names = NearNames(state, word);
  if (names.empty()) return false;
  hint->names = &names;
  // Words after a misspelled name stay in the suggestion. In "PAUS now please" only PAUS is
  // compared, and " now please" follows each name suggested.
  hint->after = base.substr(word.size());
  hint->list = list_text;
  hint->close_list = has_list && !closed;
  return true;
}

}  // namespace

void Warn(CompilerState& state, WarningKind kind, std::string text) {
  const std::size_t line =
      state.where_line + CountLineFeeds(state.where_text.substr(
                             0, std::min(state.where_pos, state.where_text.size())));
  state.diagnostics->Report(state.where_file, line, kind, std::move(text));
}

namespace {

// The whole review of a token. Returns false where the outcome depends on more than the
// token and whether an ESC comes before it (an INCLUDE directive, or a token in an
// include file).
bool ReviewTokenFully(CompilerState& state, std::string_view token, bool in_include,
                      bool after_esc) {
  // A token without an argument list is its own split form.
  const bool has_list = token.find(OpenParen) != std::string_view::npos;
  std::string split_copy;
  std::string_view split = token;
  KeywordId id = 0;
  bool found = false;
  if (has_list) {
    split_copy.assign(token);
    std::string first, second;
    found = LookupKeyword(SplitKeyword(split_copy, &first, &second), &id);
    split = split_copy;
  } else {
    const std::string_view name = token.size() <= kKeywordNameCapacity
                                      ? token
                                      : token.substr(0, std::min(token.find(' '), token.size()));
    found = !name.empty() && FindName(name, &id);
  }
  if (found && id == kIncludeKeyword) {
    if (in_include) {
      Warn(state, WarningKind::kDroppedInInclude,
           DroppedInIncludeText(Bracketed(token), "an include file cannot include another",
                                {}));
    } else {
      ReviewInclude(state, token, split, ReadList(token));
    }
    return false;
  }
  if (found) {
    const ListReading list = ReadList(token);
    if (IgnoredParts(id, split, list, nullptr)) {
      Note(state, WarningKind::kIgnoredPart, [&] {
        std::vector<std::string> reasons;
        IgnoredParts(id, split, list, &reasons);
        return IgnoredPartText(Bracketed(token), Reading(id, list), reasons);
      });
    }
    return true;
  }
  Hint hint;
  const bool hinted = HintFor(state, token, &hint);
  if (in_include) {
    Note(state, WarningKind::kDroppedInInclude, [&] {
      return DroppedInIncludeText(
          Bracketed(token),
          "in an include file, a bracketed word that is not a keyword is removed",
          Meant(hint));
    });
  } else if (hinted && !after_esc) {
    Note(state, hint.kind,
         [&] { return NearKeywordText(Bracketed(token), Meant(hint), hint.why); });
  }
  return !in_include;
}

enum : unsigned { kNotReviewed = 0, kQuiet = 1, kOneWarning = 2 };
constexpr std::size_t kReviewedSlots = 512;

// From its first and last 8 bytes when it has that many, and from loads that meet or
// overlap when it is shorter: a byte loop over the tokens that go to review cost about
// half of what a lookup takes.
std::size_t ReviewedSlotOf(std::string_view token) {
  const std::size_t size = token.size();
  std::uint64_t hash = size;
  if (size >= sizeof(std::uint64_t)) {
    std::uint64_t first, last;
    std::memcpy(&first, token.data(), sizeof first);
    std::memcpy(&last, token.data() + size - sizeof last, sizeof last);
    hash ^= first * 0x9E3779B97F4A7C15ull ^ last * 0xC2B2AE3D27D4EB4Full;
  } else if (size >= 4) {
    // Two 4-byte loads that meet or overlap: every byte, without a loop.
    std::uint32_t first, last;
    std::memcpy(&first, token.data(), sizeof first);
    std::memcpy(&last, token.data() + size - sizeof last, sizeof last);
    hash ^= (std::uint64_t{first} << 32 | last) * 0x9E3779B97F4A7C15ull;
  } else if (size != 0) {
    // One to three bytes: the first, the middle and the last.
    const auto byte = [&token](std::size_t i) {
      return std::uint64_t{static_cast<unsigned char>(token[i])};
    };
    hash ^= (byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16) * 0x9E3779B97F4A7C15ull;
  }
  return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> 55) % kReviewedSlots;
}

// The full review of a token outside an include file, and its outcome kept in `slot`
// when the next time can be told from it. Out of line, so that a remembered review
// saves no registers for it.
VORN_NOINLINE void ReviewAndRemember(CompilerState& state, std::string_view token,
                                     bool after_esc, ReviewedToken& slot) {
  const unsigned shift = after_esc ? 2 : 0;
  Diagnostics& diagnostics = *state.diagnostics;
  const std::size_t before = diagnostics.reported();
  if (!ReviewTokenFully(state, token, false, after_esc)) return;
  const std::size_t made = diagnostics.reported() - before;
  if (made > 1) return;
  const unsigned outcome = made == 0 ? kQuiet : kOneWarning;
  slot.outcomes = static_cast<std::uint8_t>((slot.outcomes & ~(3u << shift)) | (outcome << shift));
}

}  // namespace

// A token's review outside an include file comes to the same warnings whenever the same
// token comes, with or without an ESC before it: none, or one made by Note. Looked up
// here, the tokens of the compiler's benchmark that go to review cost it about 90
// instructions each instead of about 450.
void ReviewToken(CompilerState& state, std::string_view token, bool in_include,
                 bool after_esc) {
  if (in_include || !state.remember_reviews || token.size() > ReviewedToken::kCapacity) {
    ReviewTokenFully(state, token, in_include, after_esc);
    return;
  }
  std::vector<ReviewedToken>& slots = state.reviewed_tokens;
  if (slots.empty()) slots.resize(kReviewedSlots);
  ReviewedToken& slot = slots[ReviewedSlotOf(token)];
  const unsigned shift = after_esc ? 2 : 0;
  Diagnostics& diagnostics = *state.diagnostics;
  if (slot.size == token.size() && SameBytes(slot.text, token.data(), token.size())) {
    const unsigned outcome = (slot.outcomes >> shift) & 3u;
    if (outcome == kQuiet) return;
    if (outcome == kOneWarning && !diagnostics.Shows()) {
      diagnostics.Count();
      return;
    }
  } else {
    std::memcpy(slot.text, token.data(), token.size());
    slot.size = static_cast<std::uint8_t>(token.size());
    slot.outcomes = 0;
  }
  ReviewAndRemember(state, token, after_esc, slot);
}

void ReviewPiece(CompilerState& state, std::string_view line, std::size_t pos,
                 std::size_t OpenPos, std::size_t ClosePos, bool in_include, bool unpaired) {
  const std::size_t open = pos + OpenPos;
  WarnAt(state, line, open);
  if (unpaired) {
    ReviewUnpairedBrackets(state, line, pos, open);
    WarnAt(state, line, open);
  }
  if (state.review_token) {
    ReviewToken(state, line.substr(open + 1, ClosePos - OpenPos - 1), in_include,
                open > 0 && line[open - 1] == static_cast<char>(kEsc));
  }
}

void ReviewUnpairedBrackets(CompilerState& state, std::string_view line, std::size_t begin,
                            std::size_t end) {
  for (std::size_t i = begin; i < end; ++i) {
    if (line[i] == OpenBracket && !(i > 0 && line[i - 1] == static_cast<char>(kEsc))) {
      std::size_t j = i + 1;
      while (j < end && IsWordChar(line[j])) ++j;
      const std::string_view word = line.substr(i + 1, j - i - 1);
      const bool list = j < end && line[j] == OpenParen;
      if (word.empty() || !IsKeywordName(word) || !(list || WrittenInCapitals(word))) continue;
      std::size_t k = j;
      std::string list_text;
      if (list) {
        for (++k; k < end && IsListChar(line[k]); ++k) {}
        if (k < end && line[k] == CloseParen) ++k;
        list_text.assign(line.substr(j, k - j));
        if (list_text.back() != CloseParen) list_text += CloseParen;
      }
      WarnAt(state, line, i);
      Note(state, WarningKind::kMalformedKeyword, [&] {
        return UnpairedBracketText(line.substr(i, k - i), CloseBracket,
                                   {Bracketed(Upper(word) + list_text)});
      });
    } else if (line[i] == CloseBracket) {
      std::size_t k = i;
      std::string list_text;
      if (k > begin && line[k - 1] == CloseParen) {
        std::size_t open = k - 1;
        while (open > begin && IsListChar(line[open - 1])) --open;
        if (open > begin && line[open - 1] == OpenParen) {
          k = open - 1;
          list_text.assign(line.substr(k, i - k));
        }
      }
      std::size_t j = k;
      while (j > begin && IsWordChar(line[j - 1])) --j;
      const std::string_view word = line.substr(j, k - j);
      if (word.empty() || (j > 0 && IsWordChar(line[j - 1])) || !IsKeywordName(word) ||
          !(!list_text.empty() || WrittenInCapitals(word))) {
        continue;
      }
      WarnAt(state, line, j);
      Note(state, WarningKind::kMalformedKeyword, [&] {
        return UnpairedBracketText(line.substr(j, i + 1 - j), OpenBracket,
                                   {Bracketed(Upper(word) + list_text)});
      });
    }
  }
}

void ReviewFirstLine(CompilerState& state, std::string_view line, bool ended) {
  // Both are about the file: its first line.
  WarnAt(state, line, 0);
  if (line.substr(0, sizeof kByteOrderMark - 1) == kByteOrderMark) {
    Warn(state, WarningKind::kByteOrderMark, ByteOrderMarkText());
  }
  // By the rule of CR LF only, a line that did not end may hold bare CRs.
  if (!ended && line.find(kLf) != std::string_view::npos &&
      line.find(kCr) == std::string_view::npos) {
    Warn(state, WarningKind::kBareLineFeeds, BareLineFeedsText(state.where_file));
  }
}

}  // namespace vorn
