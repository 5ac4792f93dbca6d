// The keyword names packed for lookup by one probe, for the loops that look names up on
// every token: the compiler's translator and the warnings about near keywords.
#ifndef VORN_VOCAB_PACKED_KEYWORDS_H_
#define VORN_VOCAB_PACKED_KEYWORDS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "vocab/keyword_table.h"

namespace vorn {

// The names indexed for lookup by one probe: a name of at most 8 bytes packs into one
// word (its bytes in memory order, the rest zero), and a slot holds the packed name with
// the code text of the keyword used without arguments, in one 16-byte load.
struct PackedKeyword {
  std::uint64_t packed;
  char code[5];  // 8 bytes may be read from here
  std::uint8_t code_size;
  std::uint8_t size;
  std::uint8_t id;
};
static_assert(sizeof(PackedKeyword) == 16, "a slot is one 16-byte load");

// `name` (at most 8 bytes) as one word.
std::uint64_t PackKeywordName(std::string_view name);

// The compiler's direction: names by a multiplicative hash that has no collisions among
// them, so that a lookup is a single probe of a table that stays in L1. In this header
// so that the probe is inlined into the loops that make it on every token.
class PackedNameIndex {
 public:
  PackedNameIndex();
  // A copy of `index` whose slots of the screen keywords hold empty code texts, as the
  // compiler writes them without ANSI output.
  static PackedNameIndex WithoutScreenCodes(const PackedNameIndex& index);

  const PackedKeyword* Find(std::uint64_t packed, std::size_t size) const {
    const PackedKeyword& slot = slots_[SlotOf(packed)];
    return slot.packed == packed && slot.size == size ? &slot : nullptr;
  }
  // Find of the word upper-cased, for a word in any letter case. Every name byte is A
  // to Z or has bit 6 clear (digits), which the index checks: clearing bit 5 of the
  // bytes that have bit 6 set then makes a to z A to Z, and turns no other byte into a
  // name byte. Three operations instead of UpperCasedWord's eight save the compiler
  // about 0.9 instructions per input byte of its benchmark (vorncom 16.6 -> 15.7).
  const PackedKeyword* FindAnyCase(std::uint64_t packed, std::size_t size) const {
    return Find(packed & ~((packed >> 1) & 0x2020202020202020ull), size);
  }
  const PackedKeyword& ById(KeywordId id) const { return slots_[slot_of_id_[id]]; }

 private:
  static constexpr std::size_t kSlotBits = 9;
  static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;

  std::size_t SlotOf(std::uint64_t packed) const {
    return static_cast<std::size_t>((packed * multiplier_) >> (64 - kSlotBits));
  }

  std::uint64_t multiplier_ = 0;
  alignas(64) std::array<PackedKeyword, kSlots> slots_;
  std::array<std::uint16_t, kLastKeyword + 1> slot_of_id_{};
};

// Built on first use, so that other tables built before main can look names up.
inline const PackedNameIndex& PackedNames() {
  static const PackedNameIndex index;
  return index;
}

// The index whose slots hold the code texts the compiler writes, with ANSI output or
// without: the inlined token reading takes a slot's text as it is, instead of testing
// the keyword's kind and the output mode on every token: about 0.27 instructions per
// input byte of the compiler's benchmark, 0.43 with ANSI output.
inline const PackedNameIndex& PackedNames(bool ansi) {
  if (ansi) return PackedNames();
  static const PackedNameIndex without_screen_codes =
      PackedNameIndex::WithoutScreenCodes(PackedNames());
  return without_screen_codes;
}

// The keyword of a packed name of `size` bytes, or nullptr.
inline const PackedKeyword* FindPackedKeyword(std::uint64_t packed, std::size_t size) {
  return PackedNames().Find(packed, size);
}

}  // namespace vorn

#endif  // VORN_VOCAB_PACKED_KEYWORDS_H_
