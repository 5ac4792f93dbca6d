// The keyword names packed for lookup by one probe, for the loops that look names up on
// every token: the compiler's translator and the warnings about near keywords.
#ifndef VORN_VOCAB_PACKED_KEYWORDS_H_
#define VORN_VOCAB_PACKED_KEYWORDS_H_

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
// The keyword of a packed name of `size` bytes, or nullptr.
const PackedKeyword* FindPackedKeyword(std::uint64_t packed, std::size_t size);
}  // namespace vorn

#endif  // VORN_VOCAB_PACKED_KEYWORDS_H_
