#include "compiler/keyword_translator.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vorn {
namespace {

// Every token is looked up, so the vocabulary's names are indexed once: a name of at
// most 8 bytes packs into one 64-bit word, and a hash of that word picks one slot of a
// table that has no collisions among the names, so a lookup is a single probe. A slot
// holds the packed name and the code text of the keyword used without arguments, so
// the probe and its answer are one 16-byte load of a table that stays in L1. Names are
// unique, so this finds what a search in id order finds.
class KeywordIndex {
 public:
  enum Kind : std::uint8_t { kNone, kControl, kScreen, kInclude };
  struct Slot {
    std::uint64_t packed = ~std::uint64_t{0};  // no name packs to this
    char code[5] = {};                          // the code text; 8 bytes may be read here
    std::uint8_t code_size = 0;
    std::uint8_t size = 0;
    Kind kind = kNone;
  };
  static_assert(sizeof(Slot) == 16, "a slot is one 16-byte load");

  KeywordIndex() {
    // Tries multipliers until one spreads the names over distinct slots; the first
    // one tried is known to do so for the current vocabulary.
    for (std::uint64_t multiplier = 0x9e3779b97f4b6d37ull;; multiplier += 2) {
      multiplier_ = multiplier;
      std::array<bool, kSlots> used{};
      bool distinct = true;
      for (KeywordId id = 1; id <= kLastKeyword && distinct; ++id) {
        bool& slot = used[SlotOf(Pack(KeywordById(id).name))];
        distinct = !slot;
        slot = true;
      }
      if (distinct) break;
    }
    for (KeywordId id = 1; id <= kLastKeyword; ++id) {
      const std::string_view name = KeywordById(id).name;
      Slot& slot = slots_[SlotOf(Pack(name))];
      slot.packed = Pack(name);
      slot.size = static_cast<std::uint8_t>(name.size());
      const std::string code = id == kIncludeKeyword ? std::string() : KeywordCode(id);
      if (code.size() > sizeof slot.code) std::abort();  // a code text must fit its slot
      std::memcpy(slot.code, code.data(), code.size());
      slot.code_size = static_cast<std::uint8_t>(code.size());
      slot.kind = id == kIncludeKeyword      ? kInclude
                  : id < kFirstScreenKeyword ? kControl
                                             : kScreen;
      ids_[SlotOf(slot.packed)] = static_cast<std::uint8_t>(id);
      slot_of_id_[id] = static_cast<std::uint16_t>(SlotOf(slot.packed));
    }
  }

  // The id of the keyword named `name` once upper-cased, or 0.
  KeywordId Find(std::string_view name) const {
    if (name.empty() || name.size() > kKeywordNameCapacity) return 0;
    const std::uint64_t packed = PackUpperCased(name);
    return FindPacked(packed, name.size()) != nullptr ? ids_[SlotOf(packed)] : 0;
  }
  // The slot of a name already packed and upper-cased, or nullptr.
  const Slot* FindPacked(std::uint64_t packed, std::size_t size) const {
    const Slot& slot = slots_[SlotOf(packed)];
    return slot.packed == packed && slot.size == size ? &slot : nullptr;
  }

  // The code text of a keyword used without arguments.
  std::string_view Code(KeywordId id) const {
    const Slot& slot = slots_[slot_of_id_[id]];
    return std::string_view(slot.code, slot.code_size);
  }

  static std::uint64_t Pack(std::string_view name) {
    std::uint64_t packed = 0;
    std::memcpy(&packed, name.data(), name.size());
    return packed;
  }
  static std::uint64_t PackUpperCased(std::string_view name) {
    char bytes[kKeywordNameCapacity] = {};
    std::memcpy(bytes, name.data(), name.size());
    std::uint64_t packed = 0;
    std::memcpy(&packed, bytes, sizeof packed);
    return UpperCased(packed);
  }
  // Letters a to z in the word's bytes become A to Z, all at once: the low seven bits
  // of each byte are compared with the range, and bytes from 128 on are left alone.
  static std::uint64_t UpperCased(std::uint64_t packed) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t low = packed & (kOnes * 0x7F);
    const std::uint64_t from_a = low + kOnes * (0x80 - 'a');
    const std::uint64_t past_z = low + kOnes * (0x80 - 'z' - 1);
    const std::uint64_t lower = from_a & ~past_z & ~packed & (kOnes * 0x80);
    return packed - (lower >> 2);
  }
  // Bytes of the word equal to `c` get their top bit set.
  static std::uint64_t BytesEqual(std::uint64_t packed, char c) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t x = packed ^ (kOnes * static_cast<unsigned char>(c));
    // The exact test: (x | (x & 0x7F.. + 0x7F..)) has bit 7 clear only for zero bytes.
    const std::uint64_t low = x & (kOnes * 0x7F);
    return ~((low + kOnes * 0x7F) | x) & (kOnes * 0x80);
  }

 private:
  static constexpr std::size_t kSlotBits = 9;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

  std::size_t SlotOf(std::uint64_t packed) const {
    return static_cast<std::size_t>((packed * multiplier_) >> (64 - kSlotBits));
  }

  std::uint64_t multiplier_ = 0;
  alignas(64) std::array<Slot, kSlots> slots_{};
  std::array<std::uint8_t, kSlots> ids_{};
  std::array<std::uint16_t, kLastKeyword + 1> slot_of_id_{};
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

bool TranslateTokenView(CompilerState& state, std::string_view token, std::string_view* code,
                        std::string& built, std::size_t readable) {
  *code = {};
  const KeywordIndex& index = Index();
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
    if ((KeywordIndex::BytesEqual(packed, OpenParen) & keep) == 0) {
      const KeywordIndex::Slot* slot =
          size == 0 ? nullptr : index.FindPacked(KeywordIndex::UpperCased(packed), size);
      if (slot == nullptr) return state.IncludePending;
      if (slot->kind == KeywordIndex::kInclude) {
        state.IncludePending = true;
        state.IncludeName = IncludeNameOf(token);
      } else if (slot->kind == KeywordIndex::kControl || state.AnsiEnabled) {
        *code = std::string_view(slot->code, slot->code_size);
      }
      return true;
    }
  } else {
    bool has_open_paren = false;
    for (const char c : token) has_open_paren |= c == OpenParen;
    if (!has_open_paren) {
      // Splitting leaves a token without an argument list as it is: longer than a
      // name can be, its name is the part before its first space (a longer part, or
      // none, names nothing).
      const KeywordId id = index.Find(token.substr(0, token.find(' ')));
      if (id == 0) return state.IncludePending;
      if (id == kIncludeKeyword) {
        state.IncludePending = true;
        state.IncludeName = IncludeNameOf(token);
      } else if (id < kFirstScreenKeyword || state.AnsiEnabled) {
        *code = index.Code(id);
      }
      return true;
    }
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
      *code = index.Code(id);
    } else {
      built = KeywordCode(id, first_argument, second_argument);
      *code = built;
    }
  }
  return true;
}

bool TranslateToken(CompilerState& state, std::string_view token, std::string& TokenCode) {
  std::string_view code;
  const bool accepted = TranslateTokenView(state, token, &code, TokenCode, token.size());
  if (code.data() != TokenCode.data()) TokenCode.assign(code.data(), code.size());
  return accepted;
}

}  // namespace vorn
