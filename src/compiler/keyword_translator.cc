#include "compiler/keyword_translator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "text/fast_bytes.h"
#include "vocab/packed_keywords.h"

namespace vorn {
namespace {

// A token whose name was found: an INCLUDE notes its file (named in the token with its
// argument list removed), any other keyword gives its code text where it yields one.
void Accept(CompilerState& state, KeywordId id, std::string_view split_token,
            std::string_view code_text, std::string_view* code) {
  if (id == kIncludeKeyword) {
    state.IncludePending = true;
    state.IncludeName = IncludeNameOf(split_token);
  } else if (YieldsCode(state, id)) {
    *code = code_text;
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void TakeDigit(char c, std::string* argument) {
  if (IsDigit(c) && argument->size() < kArgumentCapacity) argument->push_back(c);
}

std::size_t DigitsFrom(std::string_view token, std::size_t pos) {
  std::size_t end = pos;
  while (end < token.size() && IsDigit(token[end])) ++end;
  return end - pos;
}

// KeywordCode's text for a keyword with numbers of at most three digits each, put into
// `built` without building a string of its own: a screen keyword's sequence, ESC and
// its row's code with the numbers in their places. Saves vorncom /a 1.1 instructions
// per input byte on its benchmark, where a keyword with numbers comes every 120 bytes.
void BuildNumberedCode(KeywordId id, std::string_view first_argument,
                       std::string_view second_argument, std::string& built) {
  if (id < kFirstScreenKeyword || id == kIncludeKeyword) {
    built = KeywordCode(id, first_argument, second_argument);
    return;
  }
  char text[kNumberedCodeRoom];
  built.assign(text, PutNumberedCode(id, first_argument, second_argument, text));
}

// The common keyword with numbers, NAME(n) or NAME(a,b) with at most three digits each
// and nothing else in the token, without the copies of the general rule below, to the
// same result. Returns false for any other token, which the general rule then reads.
bool TranslateNumbered(CompilerState& state, std::string_view token, std::string_view* code,
                       std::string& built, bool* accepted) {
  const std::size_t open = token.find(OpenParen);
  if (open == std::string_view::npos || open == 0 || open > kKeywordNameCapacity) {
    return false;
  }
  std::size_t pos = open + 1;
  const std::size_t first_size = DigitsFrom(token, pos);
  if (first_size == 0 || first_size > kArgumentCapacity) return false;
  const std::string_view first_argument = token.substr(pos, first_size);
  pos += first_size;
  std::string_view second_argument;
  if (pos < token.size() && token[pos] == ',') {
    ++pos;
    const std::size_t second_size = DigitsFrom(token, pos);
    if (second_size == 0 || second_size > kArgumentCapacity) return false;
    second_argument = token.substr(pos, second_size);
    pos += second_size;
  }
  if (pos + 1 != token.size() || token[pos] != CloseParen) return false;
  char name[kKeywordNameCapacity];
  for (std::size_t i = 0; i < open; ++i) {
    const char c = token[i];
    name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  KeywordId id = 0;
  if (!LookupKeyword(std::string_view(name, open), &id)) {
    state.review_token = true;
    *accepted = state.IncludePending;
    return true;
  }
  if (NumbersRead(id) < (second_argument.empty() ? 1 : 2)) state.review_token = true;
  std::string_view code_text = PlainKeywordCode(id);
  if (YieldsCode(state, id)) {
    BuildNumberedCode(id, first_argument, second_argument, built);
    code_text = built;
  }
  Accept(state, id, token.substr(0, open), code_text, code);
  *accepted = true;
  return true;
}

}  // namespace

namespace {

// A screen keyword's row code cut at its number places (\x01 the first number, \x02
// the second): the parts (up to 4 bytes each) padded to 8, so that each goes in one
// fixed-size copy.
constexpr std::size_t kNumberedPartSize = 4;
struct NumberedLayout {
  char parts[3][8] = {};
  std::uint8_t part_sizes[3] = {};
  std::uint8_t numbers[2] = {};  // which number each place takes: 1 or 2, 0 for none
};

std::vector<NumberedLayout> MakeNumberedLayouts() {
  std::vector<NumberedLayout> layouts(kLastKeyword + 1 - kFirstScreenKeyword);
  for (KeywordId id = kFirstScreenKeyword; id <= kLastKeyword; ++id) {
    if (id == kIncludeKeyword) continue;
    NumberedLayout& layout = layouts[id - kFirstScreenKeyword];
    std::size_t part = 0;
    for (const char* c = KeywordById(id).code; *c != '\0'; ++c) {
      // A row code must fit its layout (the longest has 3 bytes between two places).
      if (*c == '\x01' || *c == '\x02') {
        if (part == 2) std::abort();
        layout.numbers[part++] = *c == '\x01' ? 1 : 2;
      } else {
        if (layout.part_sizes[part] == kNumberedPartSize) std::abort();
        layout.parts[part][layout.part_sizes[part]++] = *c;
      }
    }
  }
  return layouts;
}

}  // namespace

// From the cut row codes instead of a walk over the row's code text with a test of
// each byte: saves vorncom /a about 0.4 instructions per input byte of its benchmark.
std::size_t PutNumberedCode(KeywordId id, std::string_view first_argument,
                            std::string_view second_argument, char* text) {
  // ESC, the longest row code ("[\x01;\x02H") and two numbers of three digits.
  static const std::vector<NumberedLayout> layouts = MakeNumberedLayouts();
  const NumberedLayout& layout = layouts[id - kFirstScreenKeyword];
  std::size_t size = 0;
  text[size++] = kEsc;
  std::memcpy(text + size, layout.parts[0], sizeof layout.parts[0]);
  size += layout.part_sizes[0];
  for (std::size_t place = 0; place < 2 && layout.numbers[place] != 0; ++place) {
    const std::string_view number = layout.numbers[place] == 1 ? first_argument : second_argument;
    for (std::size_t i = 0; i < number.size() && i < kArgumentCapacity; ++i) {
      text[size++] = number[i];
    }
    std::memcpy(text + size, layout.parts[place + 1], sizeof layout.parts[place + 1]);
    size += layout.part_sizes[place + 1];
  }
  return size;
}

std::string SplitKeyword(std::string& token, std::string* first_argument,
                         std::string* second_argument) {
  first_argument->clear();
  second_argument->clear();
  const std::size_t open = token.find(OpenParen);
  if (open != std::string::npos && token.find(CloseParen) != std::string::npos) {
    // Everything from the "(" to the end of the list goes; what follows it stays.
    const std::size_t size = token.size();
    std::size_t pos = open + 1;
    while (pos < size && token[pos] != CloseParen && token[pos] != ',') {
      TakeDigit(token[pos++], first_argument);
    }
    if (pos < size && token[pos] == CloseParen) ++pos;
    if (pos < size && token[pos] == ',') {
      ++pos;
      while (pos < size && token[pos] != CloseParen) TakeDigit(token[pos++], second_argument);
      if (pos < size && token[pos] == CloseParen) ++pos;
    }
    token.erase(open, pos - open);
  }
  std::string name;
  if (token.size() <= kKeywordNameCapacity) {
    name = token;
  } else {
    const std::size_t space = token.find(' ');
    if (space != std::string::npos) name = token.substr(0, space);
  }
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

std::string IncludeNameOf(std::string_view split_token) {
  std::size_t start = split_token.find(' ');
  if (start == std::string_view::npos) {
    start = 0;
  } else {
    while (start < split_token.size() && split_token[start] == ' ') ++start;
  }
  const std::size_t end = split_token.find(' ', start);
  return std::string(split_token.substr(start, end == std::string_view::npos
                                                   ? std::string_view::npos
                                                   : end - start));
}

bool TranslateTokenView(CompilerState& state, std::string_view token, std::string_view* code,
                        std::string& built, std::size_t readable) {
  *code = {};
  const std::size_t size = token.size();
  if (size <= kKeywordNameCapacity) {
    // The common token: a name of at most 8 bytes without an argument list. Its bytes
    // are taken as one word, upper-cased and tested for "(" all at once.
    std::uint64_t packed = 0;
    if (readable >= sizeof packed) {
      std::memcpy(&packed, token.data(), sizeof packed);
    } else {
      char bytes[sizeof packed] = {};
      std::memcpy(bytes, token.data(), size);
      std::memcpy(&packed, bytes, sizeof packed);
    }
    // Bytes past the token are cleared.
    const std::uint64_t all = ~std::uint64_t{0};
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    const std::uint64_t keep = size == 0 ? 0 : all << (8 * (sizeof packed - size));
#else
    const std::uint64_t keep = size == sizeof packed ? all : (std::uint64_t{1} << (8 * size)) - 1;
#endif
    packed &= keep;
    if ((BytesEqual(packed, OpenParen) & keep) == 0) {
      const PackedKeyword* slot =
          size == 0 ? nullptr : FindPackedKeyword(UpperCasedWord(packed), size);
      if (slot == nullptr || slot->id == kIncludeKeyword) state.review_token = true;
      if (slot == nullptr) return state.IncludePending;
      Accept(state, slot->id, token, std::string_view(slot->code, slot->code_size), code);
      return true;
    }
  } else if (token.find(OpenParen) == std::string_view::npos) {
    // Splitting leaves a token without an argument list as it is: longer than a name
    // can be, its name is the part before its first space (a longer part, or none,
    // names nothing).
    state.review_token = true;
    const std::string_view word = token.substr(0, token.find(' '));
    const PackedKeyword* slot =
        word.empty() || word.size() > kKeywordNameCapacity
            ? nullptr
            : FindPackedKeyword(UpperCasedWord(PackKeywordName(word)), word.size());
    if (slot == nullptr) return state.IncludePending;
    Accept(state, slot->id, token, PlainKeywordCode(slot->id), code);
    return true;
  }
  bool accepted = false;
  if (TranslateNumbered(state, token, code, built, &accepted)) return accepted;
  std::string copy(token);
  std::string first_argument, second_argument;
  const std::string name = SplitKeyword(copy, &first_argument, &second_argument);
  KeywordId id = 0;
  if (!LookupKeyword(name, &id)) {
    state.review_token = true;
    return state.IncludePending;
  }
  // Only a list the keyword reads whole, NAME(n) or GOTOXY(a,b), is read as written:
  // then nothing but the name, the digits kept and the list's marks is in the token.
  const bool second = !second_argument.empty();
  const std::size_t plain_size =
      copy.size() + 2 + first_argument.size() + (second ? 1 + second_argument.size() : 0);
  if (token.size() != plain_size || token.back() != CloseParen ||
      NumbersRead(id) < (second ? 2 : 1)) {
    state.review_token = true;
  }
  std::string_view code_text = PlainKeywordCode(id);
  if (YieldsCode(state, id) && !(first_argument.empty() && second_argument.empty())) {
    built = KeywordCode(id, first_argument, second_argument);
    code_text = built;
  }
  Accept(state, id, copy, code_text, code);
  return true;
}

bool TranslateToken(CompilerState& state, std::string_view token, std::string& TokenCode) {
  std::string_view code;
  const bool accepted = TranslateTokenView(state, token, &code, TokenCode, token.size());
  if (code.data() != TokenCode.data()) TokenCode.assign(code.data(), code.size());
  return accepted;
}

}  // namespace vorn
