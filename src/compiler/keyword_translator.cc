#include "compiler/keyword_translator.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace vorn {
namespace {

// Every token is looked up, so the vocabulary's names are indexed once: a name of at
// most 8 bytes packs into one 64-bit word, and a small open-addressed table of those
// words answers in a probe or two. The code texts of keywords without arguments are
// kept ready as well. Names are unique, so this finds what a search in id order finds.
class KeywordIndex {
 public:
  KeywordIndex() {
    for (KeywordId id = 1; id <= kLastKeyword; ++id) {
      const std::string_view name = KeywordById(id).name;
      std::size_t slot = SlotOf(Pack(name));
      while (slots_[slot].id != 0) slot = (slot + 1) % kSlots;
      slots_[slot] = {Pack(name), static_cast<std::uint8_t>(name.size()), id};
      if (id != kIncludeKeyword) code_[id] = KeywordCode(id);
    }
  }

  // The id of the keyword named `name` once upper-cased, or 0.
  KeywordId Find(std::string_view name) const {
    if (name.empty() || name.size() > kKeywordNameCapacity) return 0;
    const std::uint64_t packed = PackUpperCased(name);
    for (std::size_t slot = SlotOf(packed);; slot = (slot + 1) % kSlots) {
      const Slot& entry = slots_[slot];
      if (entry.id == 0) return 0;
      if (entry.packed == packed && entry.size == name.size()) return entry.id;
    }
  }

  // The code text of a keyword used without arguments.
  const std::string& Code(KeywordId id) const { return code_[id]; }

 private:
  static constexpr std::size_t kSlots = 256;
  struct Slot {
    std::uint64_t packed = 0;
    std::uint8_t size = 0;
    KeywordId id = 0;
  };

  static std::uint64_t Pack(std::string_view name) {
    std::uint64_t packed = 0;
    std::memcpy(&packed, name.data(), name.size());
    return packed;
  }
  static std::uint64_t PackUpperCased(std::string_view name) {
    char upper[kKeywordNameCapacity] = {};
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    std::uint64_t packed = 0;
    std::memcpy(&packed, upper, sizeof packed);
    return packed;
  }
  static std::size_t SlotOf(std::uint64_t packed) {
    return static_cast<std::size_t>((packed * 0x9E3779B97F4A7C15ull) >> 56);
  }

  std::array<Slot, kSlots> slots_{};
  std::array<std::string, kLastKeyword + 1> code_;
};

const KeywordIndex& Index() {
  static const KeywordIndex index;
  return index;
}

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
  TokenCode.clear();
  const KeywordIndex& index = Index();
  // Tokens are a few bytes long: a plain loop beats a call to memchr.
  bool has_open_paren = false;
  for (const char c : token) has_open_paren |= c == OpenParen;
  if (!has_open_paren) {
    // Most tokens have no argument list, so splitting leaves them as they are: the
    // name is the whole token, or the part before its first space when it is longer
    // than a name can be (a longer part, or none, names nothing).
    const std::string_view name = token.size() <= kKeywordNameCapacity
                                      ? token
                                      : token.substr(0, token.find(' '));
    const KeywordId id = index.Find(name);
    if (id == 0) return state.IncludePending;
    if (id == kIncludeKeyword) {
      state.IncludePending = true;
      state.IncludeName = IncludeNameOf(token);
    } else if (id < kFirstScreenKeyword || state.AnsiEnabled) {
      TokenCode = index.Code(id);
    }
    return true;
  }
  std::string copy(token);
  std::string first_argument, second_argument;
  const std::string name = SplitKeyword(copy, &first_argument, &second_argument);
  const KeywordId id = index.Find(name);
  if (id == 0) return state.IncludePending;
  if (id == kIncludeKeyword) {
    state.IncludePending = true;
    state.IncludeName = IncludeNameOf(copy);
  } else if (id < kFirstScreenKeyword || state.AnsiEnabled) {
    if (first_argument.empty() && second_argument.empty()) {
      TokenCode = index.Code(id);
    } else {
      TokenCode = KeywordCode(id, first_argument, second_argument);
    }
  }
  return true;
}

}  // namespace vorn
