#include "compiler/keyword_translator.h"

namespace vorn {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void TakeDigit(char c, std::string* argument) {
  if (IsDigit(c) && argument->size() < kArgumentCapacity) argument->push_back(c);
}

}  // namespace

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

bool TranslateToken(CompilerState& state, std::string_view token, std::string& TokenCode) {
  std::string copy(token);
  TokenCode.clear();
  std::string first_argument, second_argument;
  const std::string name = SplitKeyword(copy, &first_argument, &second_argument);
  KeywordId id = 0;
  if (!LookupKeyword(name, &id)) return state.IncludePending;
  if (id == kIncludeKeyword) {
    state.IncludePending = true;
    state.IncludeName = IncludeNameOf(copy);
  } else if (id < kFirstScreenKeyword || state.AnsiEnabled) {
    TokenCode = KeywordCode(id, first_argument, second_argument);
  }
  return true;
}

}  // namespace vorn
